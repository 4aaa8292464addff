/* The index at scale: the real window with its four tabs and the real loaders
 * over a generated tree, timed from inside the main loop. Prints figures, each
 * the median over several runs; asserts nothing. */
#include "median.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "dialogs.h"
#include "hintor.h"
#include "index/fulltext_stage.h"
#include "status.h"
#include "support.h"
#include "tree.h"

namespace {

constexpr const char *INDEX_BIG_SECTION_TITLE = "General commands (tools and utilities)";
/* A loop iteration shorter than this between two polls is bookkeeping, not work. */
constexpr gint64 INDEX_WORK_US = 200;
/* The loop counts as settled after this long without work. */
constexpr gint64 INDEX_QUIET_US = 150000;
constexpr gint64 INDEX_STALL_BUDGET_US = 50000;
/* Loading is given up on after this long; the run goes on with the rows it has. */
constexpr int INDEX_LOAD_TIMEOUT_MS = 300000;
/* The page-text stage's pages are waited for this long after loading. */
constexpr int INDEX_TEXT_TIMEOUT_MS = 300000;
/* A first run this long is past any warming of caches and counts as a run. */
constexpr double INDEX_LONG_RUN_MS = 20000;
/* The Open page dialog is waited for this long, and the popup of its list
 * given up on after this long. */
constexpr int INDEX_DIALOG_TIMEOUT_MS = 60000;
constexpr gint64 INDEX_POPUP_TIMEOUT_MS = 20000;

struct IndexPattern {
  const char *label;
  const char *text;
};

const IndexPattern INDEX_PATTERNS[] = {
    {"much", "e"},
    {"little", BENCH_RARE_WORD},
    {"nothing", "qj"},
};

double index_ms(gint64 us) {
  return us / 1000.0;
}

/* The main thread's own processor time: on a loaded machine the wall-clock
 * figures wait for processors too. */
gint64 index_thread_cpu_us() {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return gint64(now.tv_sec) * G_USEC_PER_SEC + now.tv_nsec / 1000;
}

/* Watches every main-loop iteration through the poll function: the time from
 * one poll's return to the next poll's start is time in which the loop could
 * not read input, which is what a user feels as a stall. */
struct IndexLoop {
  GPollFunc poll = nullptr;
  gint64 poll_return = 0;
  gint64 last_work_end = 0;
  bool tracking = false;
  gint64 longest = 0;
  int over_budget = 0;
  Hintor *hintor = nullptr;
  gint64 loaded_at = 0;  /* first poll after Hintor.source went back to 0 */
  gint64 loaded_cpu = 0; /* index_thread_cpu_us then */
  gint64 waited = 0;     /* time in the poll function until then */
  long loaded_hwm = 0;   /* VmHWM then, when asked for */
  gint64 first_rows = 0; /* start of the iteration that put the first rows in the store */
  bool hwm_at_load = false;
  gint64 longest_loading = 0;
  gint64 started = 0;
  gint64 trace = 0; /* iterations at least this long are listed on stderr, when not 0 */
};

IndexLoop index_loop;

gint index_poll(GPollFD *fds, guint n, gint timeout) {
  gint64 now = g_get_monotonic_time();
  gint64 busy = index_loop.poll_return != 0 ? now - index_loop.poll_return : 0;
  if (busy >= INDEX_WORK_US)
    index_loop.last_work_end = now;
  if (index_loop.tracking) {
    if (index_loop.trace != 0 && busy >= index_loop.trace)
      fprintf(stderr, "  trace: %8.1f ms: iteration of %7.1f ms (clock %.6f s)\n",
              index_ms(now - index_loop.started), index_ms(busy), now / 1e6);
    index_loop.longest = std::max(index_loop.longest, busy);
    if (busy > INDEX_STALL_BUDGET_US)
      index_loop.over_budget++;
  }
  if (index_loop.hintor != nullptr && index_loop.first_rows == 0 &&
      gtk_tree_model_iter_n_children(GTK_TREE_MODEL(index_loop.hintor->store), nullptr) > 0)
    index_loop.first_rows = index_loop.poll_return;
  if (index_loop.hintor != nullptr && index_loop.loaded_at == 0 && index_loop.hintor->source == 0) {
    index_loop.loaded_at = now;
    index_loop.loaded_cpu = index_thread_cpu_us();
    if (index_loop.hwm_at_load)
      index_loop.loaded_hwm = bench_status_kib("self", "VmHWM");
    index_loop.longest_loading = index_loop.longest;
  }
  gint result = index_loop.poll(fds, n, timeout);
  index_loop.poll_return = g_get_monotonic_time();
  if (index_loop.tracking && index_loop.loaded_at == 0)
    index_loop.waited += index_loop.poll_return - now;
  return result;
}

gboolean index_on_tick(gpointer) {
  return G_SOURCE_CONTINUE;
}

/* A second view of the same: how late a high-priority timer of a few
 * milliseconds fires while the index loads, as input would wait. */
constexpr int INDEX_PROBE_MS = 5;

struct IndexProbe {
  gint64 last = 0;
  gint64 latest = 0; /* the largest lateness seen */
};

gboolean index_on_probe(gpointer data) {
  auto *probe = static_cast<IndexProbe *>(data);
  gint64 now = g_get_monotonic_time();
  probe->latest = std::max(probe->latest, now - probe->last - INDEX_PROBE_MS * 1000);
  probe->last = now;
  return G_SOURCE_CONTINUE;
}

/* Runs the loop until it has had nothing to do for a while; answers the end
 * of the last work done, so the quiet time itself is not counted. */
gint64 index_settle(int timeout_ms = 60000) {
  index_loop.last_work_end = g_get_monotonic_time();
  guint tick = g_timeout_add(10, index_on_tick, nullptr);
  test_run_until([] { return g_get_monotonic_time() - index_loop.last_work_end >= INDEX_QUIET_US; },
                 timeout_ms);
  g_source_remove(tick);
  return index_loop.last_work_end;
}

long index_count_rows(GtkTreeModel *model) {
  long rows = 0;
  GtkTreeIter top;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
       more = gtk_tree_model_iter_next(model, &top))
    rows += 1 + gtk_tree_model_iter_n_children(model, &top);
  return rows;
}

struct IndexMapped {
  gint64 at = 0;
  long rows = -1;
  GtkTreeModel *store = nullptr;
};

gboolean index_on_window_mapped(GtkWidget *, GdkEvent *, gpointer data) {
  auto *mapped = static_cast<IndexMapped *>(data);
  if (mapped->at == 0) {
    mapped->at = g_get_monotonic_time();
    mapped->rows = index_count_rows(mapped->store);
  }
  return FALSE;
}

gboolean index_on_mapped(GtkWidget *, GdkEvent *, gpointer at) {
  if (*static_cast<gint64 *>(at) == 0)
    *static_cast<gint64 *>(at) = g_get_monotonic_time();
  return FALSE;
}

/* The Open page dialog, driven from inside its own nested loop. */
struct IndexDialog {
  Hintor *hintor = nullptr;
  gint64 start = 0;
  gint64 dialog_mapped = 0;
  gint64 popup_called = 0;
  gint64 popup_returned = 0;
  gint64 popup_mapped = 0;
  gint64 cancelled = 0; /* Cancel given */
  gint64 returned = 0;  /* hintor_open_dialog returned */
  GtkWidget *dialog = nullptr;
  GtkWidget *combo = nullptr;
  GtkWidget *popup = nullptr;
  guint steps = 0; /* the source of index_dialog_step */
  bool done = false;
  bool closing = false;
};

void index_find_combo(GtkWidget *widget, gpointer data) {
  auto *found = static_cast<GtkWidget **>(data);
  if (*found != nullptr)
    return;
  if (GTK_IS_COMBO_BOX(widget))
    *found = widget;
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), index_find_combo, data);
}

/* The popup of a combo box is a popup window holding its menu (or its list). */
GtkWidget *index_find_popup(GtkWidget *combo) {
  GtkWidget *found = nullptr;
  for (GtkWindow *window : test_toplevels()) {
    if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP ||
        !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(window));
    if ((child != nullptr && GTK_IS_MENU(child) &&
         gtk_menu_get_attach_widget(GTK_MENU(child)) == combo) ||
        gtk_window_get_transient_for(window) == GTK_WINDOW(gtk_widget_get_toplevel(combo)))
      found = GTK_WIDGET(window);
  }
  return found;
}

/* The steps after the dialog is on screen, polled every millisecond: the list
 * popped up, then Cancel once the popup is mapped. */
gboolean index_dialog_step(gpointer data) {
  auto *run = static_cast<IndexDialog *>(data);
  if (run->combo == nullptr || run->dialog_mapped == 0)
    return G_SOURCE_CONTINUE;
  if (run->popup_called == 0) {
    /* Let the dialog take its first draw, as a user's click would come after it. */
    run->popup_called = g_get_monotonic_time();
    gtk_combo_box_popup(GTK_COMBO_BOX(run->combo));
    run->popup_returned = g_get_monotonic_time();
    run->popup = index_find_popup(run->combo);
    if (run->popup != nullptr) {
      g_signal_connect(run->popup, "map-event", G_CALLBACK(index_on_mapped), &run->popup_mapped);
    }
    return G_SOURCE_CONTINUE;
  }
  bool failed = run->popup == nullptr ||
                g_get_monotonic_time() - run->popup_called > INDEX_POPUP_TIMEOUT_MS * 1000;
  if (run->popup_mapped == 0 && !failed)
    return G_SOURCE_CONTINUE;
  gtk_combo_box_popdown(GTK_COMBO_BOX(run->combo));
  run->cancelled = g_get_monotonic_time();
  gtk_dialog_response(GTK_DIALOG(run->dialog), GTK_RESPONSE_CANCEL);
  run->done = true;
  return G_SOURCE_REMOVE;
}

/* Handed the dialog by the answerer: watches for its map and leaves the
 * answer to the steps, which the dialog's own loop runs. */
void index_dialog_answer(IndexDialog *run, GtkDialog *dialog) {
  run->dialog = GTK_WIDGET(dialog);
  index_find_combo(run->dialog, &run->combo);
  g_signal_connect(run->dialog, "map-event", G_CALLBACK(index_on_mapped), &run->dialog_mapped);
  if (gtk_widget_get_mapped(run->dialog) &&
      gdk_window_is_viewable(gtk_widget_get_window(run->dialog)))
    run->dialog_mapped = g_get_monotonic_time();
  run->steps = g_timeout_add_full(G_PRIORITY_HIGH, 1, index_dialog_step, run, nullptr);
}

gboolean index_dialog_open(gpointer data) {
  auto *run = static_cast<IndexDialog *>(data);
  run->start = g_get_monotonic_time();
  hintor_open_dialog(run->hintor);
  run->returned = g_get_monotonic_time();
  run->closing = true;
  return G_SOURCE_REMOVE;
}

struct IndexRun {
  double new_ms = 0;     /* hintor_new itself */
  double mapped_ms = -1; /* hintor_new to the window's MapNotify */
  long rows_when_mapped = -1;
  long rows_after_new = -1;
  double load_ms = -1;     /* hintor_new to Hintor.source back at 0; -1: not within the timeout */
  double load_cpu_ms = -1; /* the main thread's processor time in the same */
  double load_waited_ms = -1; /* its time waiting in poll */
  double loaders_ms = -1;     /* the loaders' first rows to Hintor.source back at 0 */
  long rows_at_timeout = 0;
  double settled_ms = -1; /* hintor_new to the loop quiet after loading */
  /* End of loading to the indexer's first progress: the page-text stage has
   * gathered the store's rows, listed their pages and handed them over; -1
   * when not waited for or not within the timeout. */
  double text_ms = -1;
  long text_hwm = 0;        /* VmHWM then */
  long idle_hwm = 0;        /* VmHWM when the loop was quiet after loading */
  double stall_load_ms = 0; /* longest iteration until Hintor.source was 0 */
  double stall_all_ms = 0;  /* longest iteration until quiet */
  double probe_late_ms = 0; /* largest lateness of the probe timer while loading */
  int stalls_over = 0;
  long rows = 0;
  double search_ms[3] = {-1, -1, -1};
  long search_rows[3] = {0, 0, 0};
  double search_call_ms[3] = {-1, -1, -1}; /* hintor_on_search itself */
  double expand_call_ms = -1;              /* gtk_tree_view_expand_row itself */
  double expand_ms = -1;
  long expanded_rows = -1;
  double dialog_ms = -1;       /* Open called to the popup's MapNotify */
  double dialog_shown_ms = -1; /* Open called to the dialog's MapNotify */
  double popup_call_ms = -1;   /* gtk_combo_box_popup itself */
  double dialog_close_ms = -1; /* Cancel to hintor_open_dialog returned */
  double missing_call_ms = -1; /* a manual page not found: the locator itself */
  double missing_ms = -1;      /* ... to its page shown and the loop idle */
  double walk_ms = 0;
};

GtkWidget *index_notebook_page(Hintor *hintor, int page) {
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), page);
  index_settle();
  return gtk_notebook_get_nth_page(GTK_NOTEBOOK(hintor->notebook), page);
}

void index_run_search(Hintor *hintor, IndexRun &run) {
  index_notebook_page(hintor, 3);
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view));
  for (int i = 0; i < 3; i++) {
    /* Each search starts from the empty view, as after a fresh start. */
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "");
    hintor_on_search(hintor);
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), INDEX_PATTERNS[i].text);
    index_settle();
    gint64 start = g_get_monotonic_time();
    hintor_on_search(hintor);
    run.search_call_ms[i] = index_ms(g_get_monotonic_time() - start);
    gint64 end = index_settle();
    run.search_ms[i] = index_ms(end - start);
    run.search_rows[i] = gtk_tree_model_iter_n_children(model, nullptr);
  }
}

/* perf's control FIFO (perf record -D -1 --control fifo:FIFO), when given:
 * a profile of the expansion alone. */
FILE *index_perf_control = nullptr;

void index_perf_say(const char *command) {
  if (index_perf_control == nullptr)
    return;
  fprintf(index_perf_control, "%s\n", command);
  fflush(index_perf_control);
}

void index_run_expand(Hintor *hintor, IndexRun &run) {
  index_notebook_page(hintor, 2);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->manual_view);
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter top;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
       more = gtk_tree_model_iter_next(model, &top)) {
    g_autofree char *name = nullptr;
    gtk_tree_model_get(model, &top, INDEX_COL_NAME, &name, -1);
    if (name == nullptr || strcmp(name, INDEX_BIG_SECTION_TITLE) != 0)
      continue;
    GtkTreePath *path = gtk_tree_model_get_path(model, &top);
    index_perf_say("enable");
    gint64 start = g_get_monotonic_time();
    gtk_tree_view_expand_row(view, path, FALSE);
    run.expand_call_ms = index_ms(g_get_monotonic_time() - start);
    gint64 end = index_settle();
    index_perf_say("disable");
    run.expand_ms = index_ms(end - start);
    /* The layers' iterators do not outlive changes; find the row again. */
    if (gtk_tree_model_get_iter(model, &top, path))
      run.expanded_rows = gtk_tree_model_iter_n_children(model, &top);
    gtk_tree_view_collapse_row(view, path);
    gtk_tree_path_free(path);
    index_settle();
    break;
  }
}

/* A page that is not there: the locator makes the page that says so, with
 * the closest names of the whole index, while the user waits. */
void index_run_missing(Hintor *hintor, IndexRun &run) {
  const std::string page = std::string(BENCH_RARE_WORD) + "x";
  gint64 start = g_get_monotonic_time();
  hintor_open_manual(hintor, "1", page.c_str(), nullptr);
  run.missing_call_ms = index_ms(g_get_monotonic_time() - start);
  run.missing_ms = index_ms(index_settle() - start);
}

void index_run_dialog(Hintor *hintor, IndexRun &run) {
  index_notebook_page(hintor, 1);
  IndexDialog dialog;
  dialog.hintor = hintor;
  {
    /* Looked for every millisecond, ahead of other work: the figures count
     * from the dialog's map. */
    TestDialogDriver driver([&dialog](GtkDialog *shown) { index_dialog_answer(&dialog, shown); }, 1,
                            G_PRIORITY_HIGH);
    g_idle_add(index_dialog_open, &dialog);
    test_run_until([&] { return dialog.closing; }, INDEX_DIALOG_TIMEOUT_MS);
  }
  if (dialog.steps != 0 && !dialog.done)
    g_source_remove(dialog.steps);
  index_settle();
  if (dialog.dialog_mapped != 0)
    run.dialog_shown_ms = index_ms(dialog.dialog_mapped - dialog.start);
  if (dialog.cancelled != 0 && dialog.returned != 0)
    run.dialog_close_ms = index_ms(dialog.returned - dialog.cancelled);
  if (dialog.popup_mapped != 0) {
    run.dialog_ms = index_ms(dialog.popup_mapped - dialog.start);
    run.popup_call_ms = index_ms(dialog.popup_returned - dialog.popup_called);
  }
}

/* Opens the window over the tree and runs the loop until loading has ended
 * and the loop is quiet again, filling the loading figures of run; with
 * text, until the page-text stage has handed its pages to the indexer too,
 * whose threads work on while the loop is quiet. */
Hintor *index_load(const BenchTree &tree, IndexRun &run, bool text = false) {
  gint64 walk_start = g_get_monotonic_time();
  bench_tree_walk(tree);
  run.walk_ms = index_ms(g_get_monotonic_time() - walk_start);

  index_settle();
  index_loop.longest = 0;
  index_loop.over_budget = 0;
  index_loop.loaded_at = 0;
  index_loop.waited = 0;
  index_loop.first_rows = 0;
  IndexMapped mapped;

  gint64 start = g_get_monotonic_time();
  gint64 start_cpu = index_thread_cpu_us();
  index_loop.started = start;
  Hintor *hintor = hintor_new();
  gint64 made = g_get_monotonic_time();
  run.new_ms = index_ms(made - start);
  GtkTreeModel *store = GTK_TREE_MODEL(hintor->store);
  run.rows_after_new = index_count_rows(store);
  mapped.store = store;
  g_signal_connect(hintor->window, "map-event", G_CALLBACK(index_on_window_mapped), &mapped);
  index_loop.hintor = hintor;
  /* The window is not on screen before hintor_new returns, so stalls count from there. */
  index_loop.poll_return = made;
  index_loop.tracking = true;
  IndexProbe probe;
  probe.last = made;
  guint probe_source =
      g_timeout_add_full(G_PRIORITY_HIGH, INDEX_PROBE_MS, index_on_probe, &probe, nullptr);

  test_run_until([&] { return index_loop.loaded_at != 0 && mapped.at != 0; },
                 INDEX_LOAD_TIMEOUT_MS);
  run.rows_at_timeout = index_count_rows(store);
  run.stall_load_ms = index_ms(index_loop.longest_loading);
  g_source_remove(probe_source);
  run.probe_late_ms = index_ms(probe.latest);
  gint64 settled = index_settle();
  run.idle_hwm = bench_status_kib("self", "VmHWM");
  if (text) {
    FulltextProgress progress;
    if (test_run_until([&] { return index_fulltext_get_progress(hintor, &progress) == 0; },
                       INDEX_TEXT_TIMEOUT_MS) &&
        index_loop.loaded_at != 0) {
      settled = g_get_monotonic_time();
      run.text_ms = index_ms(settled - index_loop.loaded_at);
      run.text_hwm = bench_status_kib("self", "VmHWM");
    }
    /* The indexer's threads would take every core for minutes at this
     * size, and what they hold is theirs: it stops as closing the window
     * stops it, and the rest is timed without it. */
    index_fulltext_delete(hintor->fulltext);
    hintor->fulltext = nullptr;
  }
  index_loop.tracking = false;
  run.stall_all_ms = index_ms(index_loop.longest);
  run.stalls_over = index_loop.over_budget;
  index_loop.hintor = nullptr;
  if (mapped.at != 0)
    run.mapped_ms = index_ms(mapped.at - start);
  run.rows_when_mapped = mapped.rows;
  if (index_loop.loaded_at != 0) {
    run.load_ms = index_ms(index_loop.loaded_at - start);
    run.load_cpu_ms = index_ms(index_loop.loaded_cpu - start_cpu);
    run.load_waited_ms = index_ms(index_loop.waited);
    if (index_loop.first_rows != 0)
      run.loaders_ms = index_ms(index_loop.loaded_at - index_loop.first_rows);
  }
  run.settled_ms = index_ms(settled - start);
  run.rows = index_count_rows(store);
  return hintor;
}

IndexRun index_run_once(const BenchTree &tree) {
  IndexRun run;
  Hintor *hintor = index_load(tree, run);
  index_run_search(hintor, run);
  index_run_expand(hintor, run);
  index_run_dialog(hintor, run);
  index_run_missing(hintor, run);

  hintor_delete(hintor);
  index_settle();
  return run;
}

/* The Open page dialog's package list over a store holding nothing but
 * packages, many more than the tree has: the window's roots point at an
 * empty directory and the rows are appended directly. */
constexpr int INDEX_MANY_PACKAGES = 50000;

std::vector<IndexRun> index_run_many_packages(FixturePaths &paths, const BenchTree &tree,
                                              int packages, int runs) {
  std::string none = tree.root + "/no-documentation-here";
  paths.set(FixtureRoots{{none}, {none}, none, {none}, {none}, none});
  Hintor *hintor = hintor_new();
  test_run_until([&] { return hintor->source == 0; }, 60000);
  for (int i = 0; i < packages; i++) {
    std::string name = "package" + std::to_string(i);
    GtkTreeIter group;
    index_store_append(hintor->store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, name.c_str(),
                       nullptr, nullptr, nullptr);
    for (int page = 0; page < BENCH_PACKAGE_PAGES; page++)
      index_store_append(hintor->store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr,
                         page == 0 ? "index" : ("page" + std::to_string(page)).c_str(), nullptr,
                         nullptr, nullptr);
  }
  index_settle();
  std::vector<IndexRun> results;
  for (int i = 0; i <= runs; i++) {
    IndexRun run;
    index_run_dialog(hintor, run);
    /* The first popup warms GTK's caches, as any first use does. */
    if (i > 0)
      results.push_back(run);
  }
  hintor_delete(hintor);
  index_settle();
  paths.set(tree.roots);
  return results;
}

void index_print(const char *label, const std::vector<IndexRun> &runs,
                 const std::function<double(const IndexRun &)> &pick, const char *note = "") {
  std::vector<double> values;
  std::string all;
  for (const IndexRun &run : runs) {
    double value = pick(run);
    char text[32];
    snprintf(text, sizeof text, "%s%.1f", all.empty() ? "" : " ", value);
    all += text;
    values.push_back(value);
  }
  double median = bench_median(values);
  if (median < 0)
    printf("  %-46s %10s   (runs: %s) %s\n", label, "n/a", all.c_str(), note);
  else
    printf("  %-46s %10.1f ms (runs: %s) %s\n", label, median, all.c_str(), note);
}

/* Many section directories and nothing else: only the loading is timed. */
void index_many_sections(FixturePaths &paths, int sections, int runs, int budget_s) {
  std::string root = g_get_tmp_dir() + std::string("/") + BENCH_SECTIONS_TREE_NAME + "-" +
                     std::to_string(sections);
  BenchTree tree;
  gint64 made = g_get_monotonic_time();
  if (!bench_sections_make(tree, root, sections)) {
    perror(root.c_str());
    return;
  }
  printf("section directories: %d under the first manual root, one in ten again under the "
         "second, one page each\n  (tree %s, %.1f s to make or check), %ld rows expected\n",
         sections, root.c_str(), (g_get_monotonic_time() - made) / 1e6, tree.rows);
  paths.set(tree.roots);
  bench_tree_walk(tree);
  std::vector<IndexRun> results;
  gint64 budget_end = g_get_monotonic_time() + budget_s * G_USEC_PER_SEC;
  for (int i = 0; static_cast<int>(results.size()) < runs; i++) {
    IndexRun run;
    hintor_delete(index_load(tree, run));
    index_settle();
    fprintf(stderr, "  sections run %d: load %.0f ms, %ld rows\n", i, run.load_ms, run.rows);
    results.push_back(run);
    if (g_get_monotonic_time() > budget_end)
      break;
  }
  printf("  rows in the store after loading: %ld (expected %ld)\n", results.front().rows,
         tree.rows);
  printf("  medians over %zu runs:\n", results.size());
  index_print("hintor_new to end of loading (source 0)", results,
              [](const IndexRun &r) { return r.load_ms; });
  index_print(
      "longest main-loop stall until end of loading", results,
      [](const IndexRun &r) { return r.stall_load_ms; }, "(goal < 50)");
  index_print("longest main-loop stall until idle", results,
              [](const IndexRun &r) { return r.stall_all_ms; });
  index_print("floor: plain directory walk (no GTK)", results,
              [](const IndexRun &r) { return r.walk_ms; });
}

/* Loading/floor ratio of the runs' medians, with its goal beside it. */
void index_print_ratio(const std::vector<IndexRun> &runs, double goal) {
  std::vector<double> loads, walks, loaders;
  for (const IndexRun &run : runs) {
    loads.push_back(run.load_ms);
    walks.push_back(run.walk_ms);
    loaders.push_back(run.loaders_ms);
  }
  index_print(
      "the loaders' first rows to end of loading", runs,
      [](const IndexRun &r) { return r.loaders_ms; }, "(the window built before: not loading)");
  if (bench_median(loaders) >= 0)
    printf("  %-46s %10.1f x  (goal <= %g)\n", "ratio loaders' first rows to end / floor",
           bench_median(loaders) / std::max(0.001, bench_median(walks)), goal);
  if (bench_median(loads) >= 0)
    printf("  %-46s %10.1f x  (goal <= %g)\n", "ratio end of loading / floor",
           bench_median(loads) / std::max(0.001, bench_median(walks)), goal);
  else
    printf("  %-46s %10s    (goal <= %g)\n", "ratio end of loading / floor", "n/a", goal);
}

/* Loading alone over a tree of another size: its ratio to the walk, its
 * stalls and, for the large tree, the memory of its one window and the
 * expansion of its big section. */
void index_other_size(FixturePaths &paths, const char *what, const std::string &root, int scale,
                      BenchGrowth growth, int runs, double goal, bool large) {
  BenchTree tree;
  gint64 made = g_get_monotonic_time();
  if (!bench_tree_make(tree, root, scale, growth)) {
    perror(root.c_str());
    return;
  }
  printf("%s: tree %s (%.1f s to make or check), %ld rows expected\n", what, root.c_str(),
         (g_get_monotonic_time() - made) / 1e6, tree.rows);
  fflush(stdout);
  paths.set(tree.roots);
  bench_tree_walk(tree);
  std::vector<IndexRun> results;
  long hwm = 0, hwm_loaded = 0, hwm_idle = 0;
  if (large) {
    /* A first window over no documentation at all: what a process sets up
     * once (the web view's first start) is not loading. */
    std::string none = tree.root + "/no-documentation-here";
    paths.set(FixtureRoots{{none}, {none}, none, {none}, {none}, none});
    Hintor *first = hintor_new();
    test_run_until([&] { return first->source == 0 && gtk_widget_get_mapped(first->window); },
                   60000);
    index_settle();
    hintor_delete(first);
    index_settle();
    paths.set(tree.roots);
  }
  for (int i = 0; static_cast<int>(results.size()) < runs; i++) {
    IndexRun run;
    index_loop.hwm_at_load = i == 0;
    Hintor *hintor = index_load(tree, run, large);
    if (i == 0) {
      hwm = run.text_hwm > 0 ? run.text_hwm : bench_status_kib("self", "VmHWM");
      hwm_loaded = index_loop.loaded_hwm;
      hwm_idle = run.idle_hwm;
    }
    if (large)
      index_run_expand(hintor, run);
    hintor_delete(hintor);
    index_settle();
    fprintf(stderr, "  %s run %d: load %.0f ms, %ld rows\n", what, i, run.load_ms, run.rows);
    /* A small tree's first run warms the caches. */
    if (large || i > 0 || runs == 1)
      results.push_back(run);
  }
  printf("  rows in the store after loading: %ld (expected %ld)\n", results.front().rows,
         tree.rows);
  printf("  medians over %zu runs:\n", results.size());
  index_print("hintor_new to end of loading (source 0)", results,
              [](const IndexRun &r) { return r.load_ms; });
  index_print("  main thread's processor time in it", results,
              [](const IndexRun &r) { return r.load_cpu_ms; });
  index_print("  main loop waiting in poll in it", results,
              [](const IndexRun &r) { return r.load_waited_ms; });
  index_print("floor: plain directory walk (no GTK)", results,
              [](const IndexRun &r) { return r.walk_ms; });
  index_print_ratio(results, goal);
  index_print(
      "longest main-loop stall until end of loading", results,
      [](const IndexRun &r) { return r.stall_load_ms; }, "(goal <= 50)");
  if (large)
    index_print("end of loading to page text handed over", results,
                [](const IndexRun &r) { return r.text_ms; });
  index_print(
      "longest main-loop stall until idle", results,
      [](const IndexRun &r) { return r.stall_all_ms; }, "(goal <= 50)");
  std::vector<double> over;
  for (const IndexRun &run : results)
    over.push_back(run.stalls_over);
  printf("  %-46s %10.0f    (median count; goal 0)\n", "main-loop iterations over 50 ms until idle",
         bench_median(over));
  if (!large)
    return;
  char label[64], note[64];
  snprintf(label, sizeof label, "expand the %ld-page section (Manual tab)",
           results.front().expanded_rows);
  snprintf(note, sizeof note, "(goal <= 100; %ld pages)", results.front().expanded_rows);
  index_print(
      label, results, [](const IndexRun &r) { return r.expand_ms; }, note);
  index_print("  of which gtk_tree_view_expand_row itself", results,
              [](const IndexRun &r) { return r.expand_call_ms; });
  printf("  %-46s %10.1f MB\n", "peak memory (VmHWM) when idle after loading",
         hwm_idle * 1024 / 1e6);
  printf("  %-46s %10.1f MB (goal <= 600)\n", "peak memory (VmHWM) to page text handed over",
         hwm * 1024 / 1e6);
  printf("  %-46s %10.1f MB\n", "  of which by the end of loading", hwm_loaded * 1024 / 1e6);
}

/* About 10,000 rows: the benchmark's tree divided by this. */
constexpr int INDEX_SMALL_SCALE = 13;

} // namespace

int main(int argc, char **argv) {
  std::string root;
  int runs = 5;
  int scale = 1;
  int budget_s = 900;
  int sections = BENCH_MANY_SECTIONS;
  bool million = false, loading = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--million") == 0)
      million = true;
    else if (strcmp(argv[i], "--loading") == 0)
      loading = true;
    else if (strcmp(argv[i], "--tree") == 0 && i + 1 < argc)
      root = argv[++i];
    else if (strcmp(argv[i], "--sections") == 0 && i + 1 < argc)
      sections = std::max(0, atoi(argv[++i]));
    else if (strcmp(argv[i], "--budget") == 0 && i + 1 < argc)
      budget_s = std::max(1, atoi(argv[++i]));
    else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      scale = std::max(1, atoi(argv[++i]));
    else if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, atoi(argv[++i]));
    else if (strcmp(argv[i], "--perf-control") == 0 && i + 1 < argc)
      index_perf_control = fopen(argv[++i], "w");
    else {
      fprintf(stderr,
              "usage: %s [--tree DIR] [--runs N] [--scale DIVISOR] [--budget SECONDS] "
              "[--sections COUNT] [--million] [--loading] [--perf-control FIFO]\n",
              argv[0]);
      return 1;
    }
  }
  if (million && !root.empty())
    root += "-million";
  if (root.empty())
    root = g_get_tmp_dir() + std::string("/") + (million ? BENCH_MILLION_NAME : BENCH_TREE_NAME) +
           (scale > 1 ? "-" + std::to_string(scale) : std::string());
  if (million || loading) {
    /* A process of its own, so that its memory is that of its one window;
     * --loading times the loading of the tree alone, for a profile. */
    FixturePaths paths{FixtureRoots{}};
    gtk_init(&argc, &argv);
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    if (const char *trace = g_getenv("HINTOR_BENCH_TRACE_MS"))
      index_loop.trace = static_cast<gint64>(g_ascii_strtod(trace, nullptr) * 1000);
    index_loop.poll = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, index_poll);
    if (million)
      index_other_size(paths, "about a million rows", root, scale, BENCH_MILLION, 1, 3, true);
    else
      index_other_size(paths, "loading alone", root, scale, {}, runs, 3, true);
    return 0;
  }

  BenchTree tree;
  gint64 made = g_get_monotonic_time();
  if (!bench_tree_make(tree, root, scale)) {
    perror(root.c_str());
    return 1;
  }
  printf("index benchmark: tree %s (%.1f s to make or check), %ld rows expected%s\n", root.c_str(),
         (g_get_monotonic_time() - made) / 1e6, tree.rows,
         scale > 1 ? " (reduced: not the benchmark tree)" : "");
  FixturePaths paths(tree.roots);

  gtk_init(&argc, &argv);
  /* A blinking cursor would count as work while the loop settles. */
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  if (const char *trace = g_getenv("HINTOR_BENCH_TRACE_MS"))
    index_loop.trace = static_cast<gint64>(g_ascii_strtod(trace, nullptr) * 1000);
  index_loop.poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, index_poll);
  long rss_before = bench_status_kib("self", "VmRSS");

  /* Warm the page cache and the icon theme so that every run sees the same. */
  long entries = bench_tree_walk(tree);
  std::vector<IndexRun> results;
  long hwm_first = 0;
  /* A slow index makes each run long: past the budget, fewer runs are taken,
   * and a first run that took long enough to be past any warming counts too. */
  gint64 budget_end = g_get_monotonic_time() + budget_s * G_USEC_PER_SEC;
  for (int i = 0; static_cast<int>(results.size()) < runs; i++) {
    IndexRun run = index_run_once(tree);
    bool warm_up = i == 0 && run.load_ms >= 0 && run.load_ms < INDEX_LONG_RUN_MS;
    if (!warm_up)
      results.push_back(run);
    fprintf(stderr, "  run %d%s: load %.0f ms, %ld rows\n", i, warm_up ? " (warm-up)" : "",
            run.load_ms, run.rows);
    if (i == 0)
      hwm_first = bench_status_kib("self", "VmHWM");
    if (!results.empty() && g_get_monotonic_time() > budget_end)
      break;
  }

  const IndexRun &first = results.front();
  printf("rows in the store after loading: %ld (expected %ld); directory entries walked: %ld\n",
         first.rows, tree.rows, entries);
  printf("rows in the store when hintor_new returned: %ld; when the window was mapped: %ld\n",
         first.rows_after_new, first.rows_when_mapped);
  printf("medians over %zu runs%s:\n", results.size(),
         results.size() < static_cast<size_t>(runs) ? " (fewer: past the time budget)" : "");
  index_print("hintor_new itself", results, [](const IndexRun &r) { return r.new_ms; });
  index_print("hintor_new to window mapped", results,
              [](const IndexRun &r) { return r.mapped_ms; });
  index_print("hintor_new to end of loading (source 0)", results,
              [](const IndexRun &r) { return r.load_ms; });
  index_print("  main thread's processor time in it", results,
              [](const IndexRun &r) { return r.load_cpu_ms; });
  index_print("  main loop waiting in poll in it", results,
              [](const IndexRun &r) { return r.load_waited_ms; });
  for (const IndexRun &run : results)
    if (run.load_ms < 0) {
      printf("    (a run did not end loading within %d s: %ld rows by then)\n",
             INDEX_LOAD_TIMEOUT_MS / 1000, run.rows_at_timeout);
      break;
    }
  index_print("hintor_new to main loop idle (views sized)", results,
              [](const IndexRun &r) { return r.settled_ms; });
  index_print(
      "longest main-loop stall until end of loading", results,
      [](const IndexRun &r) { return r.stall_load_ms; }, "(goal < 50)");
  index_print("  cross-check: 5 ms high-priority timer, latest", results,
              [](const IndexRun &r) { return r.probe_late_ms; });
  index_print("longest main-loop stall until idle", results,
              [](const IndexRun &r) { return r.stall_all_ms; });
  std::vector<double> over;
  for (const IndexRun &run : results)
    over.push_back(run.stalls_over);
  printf("  %-46s %10.0f    (median count)\n", "main-loop iterations over 50 ms until idle",
         bench_median(over));
  for (int i = 0; i < 3; i++) {
    char label[64];
    snprintf(label, sizeof label, "search refilter, matches %s (\"%s\")", INDEX_PATTERNS[i].label,
             INDEX_PATTERNS[i].text);
    char note[64];
    snprintf(note, sizeof note, "(goal < 100; %ld top rows shown)", first.search_rows[i]);
    index_print(
        label, results, [i](const IndexRun &r) { return r.search_ms[i]; }, note);
    index_print("  of which hintor_on_search itself", results,
                [i](const IndexRun &r) { return r.search_call_ms[i]; });
  }
  char note[64];
  snprintf(note, sizeof note, "(goal < 200; %ld pages)", first.expanded_rows);
  index_print(
      "expand the 20,000-page section (Manual tab)", results,
      [](const IndexRun &r) { return r.expand_ms; }, note);
  index_print("  of which gtk_tree_view_expand_row itself", results,
              [](const IndexRun &r) { return r.expand_call_ms; });
  index_print("File > Open to dialog mapped", results,
              [](const IndexRun &r) { return r.dialog_shown_ms; });
  index_print(
      "File > Open to package list popped up", results,
      [](const IndexRun &r) { return r.dialog_ms; }, "(goal < 200)");
  index_print("  of which gtk_combo_box_popup itself", results,
              [](const IndexRun &r) { return r.popup_call_ms; });
  index_print("Cancel to the dialog gone (Open returned)", results,
              [](const IndexRun &r) { return r.dialog_close_ms; });
  index_print(
      "missing manual page: the locator with its offer", results,
      [](const IndexRun &r) { return r.missing_call_ms; }, "(goal < 50)");
  index_print("  to its page shown and the loop idle", results,
              [](const IndexRun &r) { return r.missing_ms; });
  index_print("floor: plain directory walk (no GTK)", results,
              [](const IndexRun &r) { return r.walk_ms; });
  index_print_ratio(results, 3);
  printf("  %-46s %10ld KiB\n", "RSS after gtk_init, before the first window", rss_before);
  printf("  %-46s %10ld KiB\n", "peak memory (VmHWM) after one window", hwm_first);
  printf("  %-46s %10ld KiB\n", "peak memory (VmHWM) after all runs",
         bench_status_kib("self", "VmHWM"));

  index_other_size(paths, "about 10,000 rows", root + "-small", scale * INDEX_SMALL_SCALE, {},
                   std::max(3, runs), 5, false);
  sections /= scale;
  if (sections > 0)
    index_many_sections(paths, sections, runs, budget_s);
  /* Last, so that its big store counts in no memory figure above. */
  std::vector<IndexRun> many = index_run_many_packages(paths, tree, INDEX_MANY_PACKAGES / scale,
                                                       static_cast<int>(results.size()));
  snprintf(note, sizeof note, "(goal < 300; %d packages of %d pages)", INDEX_MANY_PACKAGES / scale,
           BENCH_PACKAGE_PAGES);
  index_print(
      "File > Open to package list popped up, many", many,
      [](const IndexRun &r) { return r.dialog_ms; }, note);
  index_print("  of which gtk_combo_box_popup itself", many,
              [](const IndexRun &r) { return r.popup_call_ms; });
  index_print("  of which File > Open to dialog mapped", many,
              [](const IndexRun &r) { return r.dialog_shown_ms; });
  return 0;
}
