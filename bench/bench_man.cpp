/* Manual pages from their sources, as the web view gets them: the time from
 * asking the real help window's view for a man: address to the finished
 * load, for ls(1), bash(1) and the largest page of section 1 installed here,
 * beside the parts of that time (reading and formatting without WebKit, the
 * formatting step, and mandoc alone: the program run on the page's file as
 * a shell runs it) and the longest main-loop iteration while a page loads;
 * the page's own cost, in the window (its load less the same document's
 * load from a file) and without WebKit, as a ratio to mandoc alone; then,
 * in a window that indexes this machine's manual roots, from activating the
 * page's row in the Manual tab to the finished load, and what the manual
 * locator's probe costs the main loop. Prints medians over several runs;
 * asserts nothing. */
#include "median.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ghtml_record.h"
#include "hintor.h"
#include "locate/man_scheme.h"
#include "man_address.h"
#include "man_find.h"
#include "man_names.h"
#include "man_page.h"
#include "man_render.h"
#include "man_source.h"
#include "paths.h"

namespace {

constexpr int MAN_BENCH_TIMEOUT_MS = 30000;

double man_bench_ms(gint64 us) {
  return us / 1000.0;
}

/* The longest time the loop spent between two polls, from the poll function. */
struct ManBenchLoop {
  GPollFunc poll = nullptr;
  gint64 poll_return = 0;
  gint64 longest = 0;
};

ManBenchLoop man_bench_loop;

gint man_bench_poll(GPollFD *fds, guint n, gint timeout) {
  gint64 now = g_get_monotonic_time();
  if (man_bench_loop.poll_return != 0)
    man_bench_loop.longest = std::max(man_bench_loop.longest, now - man_bench_loop.poll_return);
  gint result = man_bench_loop.poll(fds, n, timeout);
  man_bench_loop.poll_return = g_get_monotonic_time();
  return result;
}

bool man_bench_run_until(const bool &done, int timeout_ms) {
  gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, TRUE);
  return done;
}

struct ManBenchPage {
  std::string label;
  std::string page, section;
  std::string path; /* its source, as the probe finds it */
  gsize text_bytes = 0;
  std::string document; /* a file holding the page's document, for the floor */
  double goal = 0;      /* the most the page's cost may be, in mandoc's own times; 0: none */
  std::vector<double> view_ms, stall_ms, file_ms, pipeline_ms, render_ms, mandoc_ms;
  std::vector<double> view_commit_ms, file_commit_ms;
  std::vector<double> activate_ms, activate_stall_ms, probe_ms;
};

/* The largest source of section 1 under the probe roots, by its size on disk. */
std::string man_bench_largest(const char *const *roots, std::string &name) {
  std::string best;
  off_t best_size = -1;
  for (const char *const *root = roots; *root != nullptr; root++) {
    std::string dir = std::string(*root) + "/man1";
    GDir *handle = g_dir_open(dir.c_str(), 0, nullptr);
    if (handle == nullptr)
      continue;
    for (const char *entry; (entry = g_dir_read_name(handle)) != nullptr;) {
      struct stat info;
      std::string path = dir + "/" + entry;
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= best_size)
        continue;
      g_autofree char *page = man_page_name(entry, "1");
      if (page == nullptr)
        continue;
      best = path;
      best_size = info.st_size;
      name = page;
    }
    g_dir_close(handle);
  }
  return best;
}

/* The window makes its web view once it is on screen. */
void man_bench_wait_view(GtkWidget *page) {
  while (!ghtml_has_view(page))
    g_main_context_iteration(nullptr, TRUE);
}

/* When a load was committed (its first data reached the web process) and
 * finished. */
struct ManBenchLoad {
  gint64 committed = 0;
  bool finished = false;
};

/* Loads the address as the program asks for a page (an empty page straight
 * in WebKit), so that the page policy lets a file of the benchmark's own in;
 * commit_ms, when given, is the time to the load's commit. */
bool man_bench_view_load(GtkWidget *page, const std::string &uri, double &ms, double &stall_ms,
                         double *commit_ms = nullptr) {
  man_bench_wait_view(page);
  WebKitWebView *view = ghtml_record(page)->webview;
  ManBenchLoad load;
  bool &finished = load.finished;
  gulong handler =
      g_signal_connect(view, "load-changed",
                       G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, ManBenchLoad *l) {
                         if (event == WEBKIT_LOAD_COMMITTED)
                           l->committed = g_get_monotonic_time();
                         if (event == WEBKIT_LOAD_FINISHED)
                           l->finished = true;
                       }),
                       &load);
  man_bench_loop.longest = 0;
  man_bench_loop.poll_return = 0;
  gint64 started = g_get_monotonic_time();
  if (g_str_has_prefix(uri.c_str(), "about:"))
    webkit_web_view_load_uri(view, uri.c_str());
  else
    ghtml_load_url(page, uri.c_str());
  bool ok = man_bench_run_until(finished, MAN_BENCH_TIMEOUT_MS);
  ms = man_bench_ms(g_get_monotonic_time() - started);
  stall_ms = man_bench_ms(man_bench_loop.longest);
  if (commit_ms != nullptr)
    *commit_ms = ok && load.committed != 0 ? man_bench_ms(load.committed - started) : -1;
  g_signal_handler_disconnect(view, handler);
  return ok;
}

/* Loads the page without WebKit; saves its document to keep when asked. */
double man_bench_pipeline(const std::string &uri, const char *const *roots,
                          std::string *keep = nullptr) {
  g_autoptr(ManAddress) address = man_address_parse(uri.c_str(), nullptr);
  struct {
    bool done = false;
    bool ok = false;
    gint64 ended = 0; /* the document in hand, before it is saved */
    std::string *keep;
  } state;
  state.keep = keep;
  gint64 started = g_get_monotonic_time();
  man_page_load_async(
      address, roots, nullptr, nullptr, nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *s = static_cast<decltype(state) *>(data);
        g_autoptr(GBytes) document = man_page_load_finish(result, nullptr);
        s->ended = g_get_monotonic_time();
        s->ok = document != nullptr;
        if (s->ok && s->keep != nullptr)
          s->ok = g_file_set_contents(
              s->keep->c_str(), static_cast<const char *>(g_bytes_get_data(document, nullptr)),
              gssize(g_bytes_get_size(document)), nullptr);
        s->done = true;
      },
      &state);
  man_bench_run_until(state.done, MAN_BENCH_TIMEOUT_MS);
  return state.ok ? man_bench_ms(state.ended - started) : -1;
}

extern "C" char **environ;

/* mandoc alone, as a shell runs it on the page's file (it reads compressed
 * files itself): from its start to its end, its output read as it comes. */
double man_bench_mandoc_alone(const std::string &path) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {"mandoc",
                        "-T",
                        "html",
                        "-W",
                        "warning",
                        "-O",
                        "fragment,toc,man=" MAN_ADDRESS_MANDOC_FORMAT,
                        path.c_str(),
                        nullptr};
  gint64 started = g_get_monotonic_time();
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "mandoc", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[64 * 1024];
  while (spawned == 0 && read(out[0], buffer, sizeof buffer) > 0) {
  }
  close(out[0]);
  int status = 0;
  if (spawned == 0)
    waitpid(pid, &status, 0);
  gint64 ended = g_get_monotonic_time();
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 4
             ? man_bench_ms(ended - started)
             : -1;
}

/* The formatting step of the program (man_render_async): mandoc bounded,
 * its output read back and its addresses made links. */
double man_bench_render(const ManSource *source) {
  struct {
    bool done = false;
    bool ok = false;
  } state;
  gint64 started = g_get_monotonic_time();
  man_render_async(
      nullptr, source->text, "bench", nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *s = static_cast<decltype(state) *>(data);
        ManRendered *rendered = man_render_finish(result, nullptr);
        s->ok = rendered != nullptr;
        man_rendered_free(rendered);
        s->done = true;
      },
      &state);
  man_bench_run_until(state.done, MAN_BENCH_TIMEOUT_MS);
  return state.ok ? man_bench_ms(g_get_monotonic_time() - started) : -1;
}

/* The Manual tab's path of the page's row from the root that holds its source. */
GtkTreePath *man_bench_row(Hintor *hintor, const ManBenchPage &page) {
  g_autofree char *section_dir = g_path_get_dirname(page.path.c_str());
  g_autofree char *root = g_path_get_dirname(section_dir);
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->manual_view));
  GtkTreeIter group, row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group))
    for (gboolean child = gtk_tree_model_iter_children(model, &row, &group); child;
         child = gtk_tree_model_iter_next(model, &row)) {
      g_autofree char *name = nullptr, *section = nullptr, *man_dir = nullptr;
      gtk_tree_model_get(model, &row, INDEX_COL_NAME, &name, INDEX_COL_SECTION, &section,
                         INDEX_COL_MAN_DIR, &man_dir, -1);
      if (name != nullptr && page.page == name && section != nullptr && page.section == section &&
          man_dir != nullptr && strcmp(man_dir, root) == 0)
        return gtk_tree_model_get_path(model, &row);
    }
  return nullptr;
}

bool man_bench_activate(Hintor *hintor, WebKitWebView *view, GtkTreePath *path, double &ms,
                        double &stall_ms) {
  bool finished = false;
  gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *f) {
        if (event == WEBKIT_LOAD_FINISHED)
          *f = true;
      }),
      &finished);
  man_bench_loop.longest = 0;
  man_bench_loop.poll_return = 0;
  GtkTreeView *tab = GTK_TREE_VIEW(hintor->manual_view);
  gint64 started = g_get_monotonic_time();
  gtk_tree_view_row_activated(tab, path, gtk_tree_view_get_column(tab, 0));
  bool ok = man_bench_run_until(finished, MAN_BENCH_TIMEOUT_MS);
  ms = man_bench_ms(g_get_monotonic_time() - started);
  stall_ms = man_bench_ms(man_bench_loop.longest);
  g_signal_handler_disconnect(view, handler);
  return ok;
}

/* The manual locator with no root, as the command line calls it: only the
 * call itself, which probes on the main loop. */
double man_bench_probe(Hintor *hintor, const char *section, const char *page) {
  gint64 started = g_get_monotonic_time();
  hintor_open_manual(hintor, section, page, nullptr);
  return man_bench_ms(g_get_monotonic_time() - started);
}

void man_bench_print(const char *what, const std::vector<double> &values) {
  std::vector<double> kept;
  for (double v : values)
    if (v >= 0)
      kept.push_back(v);
  if (kept.empty()) {
    printf("    %-34s failed\n", what);
    return;
  }
  printf("    %-34s %8.1f ms  (min %.1f, max %.1f)\n", what, bench_median(kept),
         *std::min_element(kept.begin(), kept.end()), *std::max_element(kept.begin(), kept.end()));
}

/* The ratio of two figures' medians, with its goal beside it when there is one. */
void man_bench_ratio(const char *what, const std::vector<double> &values,
                     const std::vector<double> &base, double goal) {
  double value = bench_median(values), unit = bench_median(base);
  char note[32] = "";
  if (goal > 0)
    snprintf(note, sizeof note, "  (goal <= %.1f)", goal);
  if (value < 0 || unit <= 0)
    printf("    %-34s %8s x%s\n", what, "n/a", note);
  else
    printf("    %-34s %8.2f x%s\n", what, value / unit, note);
}

} // namespace

int main(int argc, char **argv) {
  int runs = 7;
  for (int i = 1; i + 1 < argc; i++)
    if (strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, atoi(argv[++i]));
  gtk_init(&argc, &argv);

  /* The window indexes nothing, so that only the pages' work is timed; the
   * pages come from the machine's own manual roots. */
  HintorPaths paths = *paths_get();
  const char *const *machine_roots = paths.manual_roots;
  const char *none[] = {nullptr};
  paths.gtkdoc_roots = none;
  paths.manual_roots = none;
  paths.doc_root = "/nonexistent";
  paths_override(&paths);
  const char *const *roots = paths.manual_probe;

  std::vector<ManBenchPage> pages = {{"ls(1)", "ls", "1"}, {"bash(1)", "bash", "1"}};
  pages[0].goal = 3;
  pages[1].goal = 1.5;
  std::string largest_name;
  std::string largest = man_bench_largest(roots, largest_name);
  if (largest_name == "bash")
    pages.back().label = "bash(1), the largest page of section 1 here";
  else if (!largest.empty())
    pages.push_back({"largest of section 1: " + largest_name + "(1)", largest_name, "1"});

  printf("manual pages from their sources, %d runs each (mandoc %s)\n", runs,
         man_render_config(nullptr)->program);
  std::vector<ManBenchPage *> present;
  for (ManBenchPage &page : pages) {
    g_autofree char *path =
        man_source_find(page.section.c_str(), page.page.c_str(), nullptr, roots, nullptr);
    if (path == nullptr) {
      printf("  %s: not installed here\n", page.label.c_str());
      continue;
    }
    page.path = path;
    g_autoptr(ManSource) source = man_source_read(path, nullptr, nullptr);
    if (source == nullptr) {
      printf("  %s: %s cannot be read\n", page.label.c_str(), path);
      continue;
    }
    page.text_bytes = g_bytes_get_size(source->text);
    page.document = std::string(g_get_tmp_dir()) + "/hintor-bench-man-" + page.page + ".html";
    present.push_back(&page);
  }

  Hintor *hintor = hintor_new();
  man_scheme_register();
  man_bench_loop.poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, man_bench_poll);
  /* A first load starts WebKit's processes; it is not a page's figure. */
  double warm = 0, warm_stall = 0;
  man_bench_view_load(hintor->view, "about:blank", warm, warm_stall);

  for (int run = 0; run < runs; run++)
    for (ManBenchPage *page : present) {
      g_autofree char *uri = man_address_build(page->page.c_str(), page->section.c_str(), nullptr);
      double ms = -1, stall = -1, commit = -1;
      if (!man_bench_view_load(hintor->view, uri, ms, stall, &commit))
        ms = -1;
      page->view_ms.push_back(ms);
      page->view_commit_ms.push_back(commit);
      page->stall_ms.push_back(stall);
      page->pipeline_ms.push_back(man_bench_pipeline(uri, roots, &page->document));
      /* The same document from a file: what WebKit alone takes to show it. */
      g_autofree char *file_uri = g_filename_to_uri(page->document.c_str(), nullptr, nullptr);
      double file_ms = -1, file_stall = -1, file_commit = -1;
      if (!man_bench_view_load(hintor->view, file_uri, file_ms, file_stall, &file_commit))
        file_ms = -1;
      page->file_ms.push_back(file_ms);
      page->file_commit_ms.push_back(file_commit);
      g_autoptr(ManSource) source = man_source_read(page->path.c_str(), nullptr, nullptr);
      page->render_ms.push_back(source != nullptr ? man_bench_render(source) : -1);
      page->mandoc_ms.push_back(man_bench_mandoc_alone(page->path));
    }

  /* A window over this machine's manual roots, its rows activated. */
  paths.manual_roots = machine_roots;
  paths_override(&paths);
  gint64 index_started = g_get_monotonic_time();
  Hintor *indexed = hintor_new();
  gint64 index_end = index_started + gint64(MAN_BENCH_TIMEOUT_MS) * 4000;
  while (indexed->source != 0 && g_get_monotonic_time() < index_end)
    g_main_context_iteration(nullptr, TRUE);
  double index_ms = man_bench_ms(g_get_monotonic_time() - index_started);
  man_bench_wait_view(indexed->view);
  WebKitWebView *indexed_view = ghtml_record(indexed->view)->webview;
  double warm_indexed = 0;
  man_bench_view_load(indexed->view, "about:blank", warm_indexed, warm_stall);
  for (int run = 0; run < runs; run++)
    for (ManBenchPage *page : present) {
      g_autoptr(GtkTreePath) path = man_bench_row(indexed, *page);
      double ms = -1, stall = -1;
      if (path == nullptr || !man_bench_activate(indexed, indexed_view, path, ms, stall))
        ms = -1;
      page->activate_ms.push_back(ms);
      page->activate_stall_ms.push_back(stall);
      page->probe_ms.push_back(man_bench_probe(indexed, page->section.c_str(), page->page.c_str()));
      man_bench_view_load(indexed->view, "about:blank", warm_indexed, warm_stall);
    }
  std::vector<double> missing_probe;
  for (int run = 0; run < runs; run++)
    missing_probe.push_back(man_bench_probe(indexed, "1", "hintor-bench-no-such-page"));
  long indexed_rows = 0;
  GtkTreeIter top;
  GtkTreeModel *store = GTK_TREE_MODEL(indexed->store);
  for (gboolean more = gtk_tree_model_get_iter_first(store, &top); more;
       more = gtk_tree_model_iter_next(store, &top))
    indexed_rows += 1 + gtk_tree_model_iter_n_children(store, &top);
  g_main_context_set_poll_func(nullptr, man_bench_loop.poll);

  for (ManBenchPage *page : present) {
    struct stat info;
    lstat(page->path.c_str(), &info);
    printf("  %s: %s, %ld bytes on disk, %lu bytes of text\n", page->label.c_str(),
           page->path.c_str(), long(info.st_size), static_cast<unsigned long>(page->text_bytes));
    man_bench_print("request to finished load", page->view_ms);
    man_bench_print("same document from a file:// URL", page->file_ms);
    man_bench_print("read, format, build (no WebKit)", page->pipeline_ms);
    man_bench_print("formatting step (mandoc, links)", page->render_ms);
    man_bench_print("mandoc alone", page->mandoc_ms);
    /* The page's own cost in the window: the time to its load's commit, when
     * the document reached the web process, less that of the same document
     * from a file, run by run; what WebKit does with it after is the same. */
    std::vector<double> own_ms;
    for (size_t run = 0; run < page->view_commit_ms.size(); run++)
      own_ms.push_back(page->view_commit_ms[run] >= 0 && page->file_commit_ms[run] >= 0
                           ? std::max(0.0, page->view_commit_ms[run] - page->file_commit_ms[run])
                           : -1);
    man_bench_print("request to commit", page->view_commit_ms);
    man_bench_print("  same document from a file", page->file_commit_ms);
    man_bench_print("in the window, less the file", own_ms);
    man_bench_ratio("ratio window (less file) / mandoc", own_ms, page->mandoc_ms, page->goal);
    man_bench_ratio("ratio no WebKit / mandoc alone", page->pipeline_ms, page->mandoc_ms,
                    page->goal);
    man_bench_print("longest main-loop iteration", page->stall_ms);
    man_bench_print("Manual tab row activated to load", page->activate_ms);
    man_bench_print("  longest main-loop iteration", page->activate_stall_ms);
    man_bench_print("hintor_open_manual, no root (call)", page->probe_ms);
  }
  printf("  this machine's manual roots: %ld rows indexed in %.0f ms (window made to loading "
         "done)\n",
         indexed_rows, index_ms);
  man_bench_print("hintor_open_manual of a missing page", missing_probe);
  hintor_delete(indexed);
  for (ManBenchPage *page : present)
    g_unlink(page->document.c_str());
  hintor_delete(hintor);
  paths_override(nullptr);
  return 0;
}
