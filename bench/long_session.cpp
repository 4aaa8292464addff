/* A long scripted session in the real window: loads pages, opens context
 * menus, runs finds and opens and cancels the Open page dialog, printing the
 * memory of the program (and of WebKit's processes beside it) at the start,
 * along the way and at the end. The figures answer one question: does memory
 * grow with the count? Nothing is timed or checked.
 *
 *   tests/with-display.sh build/bench/bench_long_session [--scale DIVISOR]
 *
 * --scale divides every count, for a quick look. */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtk/gtk.h>

#include "fixture_paths.h"
#include "ghtml_record.h"
#include "hintor.h"
#include "status.h"

namespace {

constexpr int LONG_PACKAGES = 40;
constexpr int LONG_PAGES_EACH = 25;

struct Counts {
  int pages = 1000;
  int menus = 1000;
  int finds = 1000;
  int dialogs = 200;
};

/* Resident memory of one process in KiB; 0 when it is gone. */
long long long_rss_kib(pid_t pid) {
  return std::max(0L, bench_status_kib(std::to_string(pid), "VmRSS"));
}

pid_t long_parent(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos)
    return 0;
  char state = 0;
  int parent = 0;
  sscanf(text.c_str() + close + 1, " %c %d", &state, &parent);
  return parent;
}

/* Resident memory of every process below this one: WebKit's web and network
 * processes, which hold the pages. */
long long long_children_rss_kib() {
  std::vector<pid_t> ours{getpid()};
  long long total = 0;
  for (bool grew = true; grew;) {
    grew = false;
    DIR *proc = opendir("/proc");
    while (const dirent *entry = proc != nullptr ? readdir(proc) : nullptr) {
      pid_t pid = atoi(entry->d_name);
      if (pid <= 0 || std::find(ours.begin(), ours.end(), pid) != ours.end())
        continue;
      if (std::find(ours.begin(), ours.end(), long_parent(pid)) != ours.end()) {
        ours.push_back(pid);
        total += long_rss_kib(pid);
        grew = true;
      }
    }
    if (proc != nullptr)
      closedir(proc);
  }
  return total;
}

void long_report(const std::string &moment) {
  /* Freed heap that the allocator still holds is handed back first, so that
   * only memory in use is counted. */
  while (gtk_events_pending())
    gtk_main_iteration();
  malloc_trim(0);
  printf("%-24s %10.1f MiB %12.1f MiB\n", moment.c_str(), long_rss_kib(getpid()) / 1024.0,
         long_children_rss_kib() / 1024.0);
  fflush(stdout);
}

/* A documentation tree of packages with pages that hold words to find, a
 * link and an image for the context menus. */
void long_tree_fill(const TestTree &tree) {
  for (int p = 0; p < LONG_PACKAGES; p++)
    for (int q = 0; q < LONG_PAGES_EACH; q++) {
      const std::string package = std::to_string(p), page = std::to_string(q);
      const std::string next = std::to_string((q + 1) % LONG_PAGES_EACH);
      tree.file("doc/package" + package + "/page" + page + ".html",
                "<html><head><title>page " + package + "/" + page + "</title></head><body>" +
                    "<h1>Package " + package + ", page " + page + "</h1>" +
                    "<p>Words to look for: needle haystack lantern.</p>" + "<p><a href='page" +
                    next + ".html'>next</a></p></body></html>");
    }
}

struct Session {
  Hintor *hintor;
  GHtml *ghtml;
};

void long_load_page(Session &s, int n) {
  std::string package = "package" + std::to_string(n / LONG_PAGES_EACH % LONG_PACKAGES);
  std::string page = "page" + std::to_string(n % LONG_PAGES_EACH);
  test_until_loaded(s.hintor->view,
                    [&] { hintor_open_contents(s.hintor, package.c_str(), page.c_str()); });
}

/* The handler WebKit calls on a right click, over plain text, a link and a
 * linked image in turn; the menu is then closed without a choice. */
void long_context_menu(Session &s, int n) {
  static const guint CONTEXTS[] = {
      WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT,
      WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
      WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK |
          WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE,
  };
  std::string link = "file:///tmp/link" + std::to_string(n) + ".html";
  auto *hit = WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                                                  CONTEXTS[n % 3], "link-uri", link.c_str(),
                                                  "image-uri", "file:///tmp/image.png", nullptr));
  ghtml_on_context_menu(s.ghtml->webview, nullptr, nullptr, hit, s.hintor->view);
  g_object_unref(hit);
  test_run_until([] { return !test_mapped_menus().empty(); }, 5000);
  for (GtkWidget *menu : test_mapped_menus())
    gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  test_run_until([] { return test_mapped_menus().empty(); }, 5000);
}

/* A find from the find bar, as Enter in its entry does; every other text is
 * on the page, and the others bring up the "not found" dialog. */
void long_find(Session &s, int n) {
  static const char *const TEXTS[] = {"needle", "absent words", "LANTERN", "zzzz"};
  /* The "not found" dialog, closed with Cancel. */
  TestDialogDriver answerer(GTK_RESPONSE_CANCEL);
  gtk_entry_set_text(GTK_ENTRY(s.hintor->find_entry), TEXTS[n % 4]);
  hintor_on_find(s.hintor);
  /* The answer, and a miss's dialog, come from the main loop. */
  while (hintor_find_bar_searching(s.hintor))
    g_main_context_iteration(nullptr, TRUE);
}

/* The Open page dialog, opened and cancelled. */
void long_dialog(Session &s, int) {
  TestDialogDriver answerer(GTK_RESPONSE_CANCEL);
  hintor_open_dialog(s.hintor);
}

void long_phase(Session &s, const char *name, int count,
                const std::function<void(Session &, int)> &step) {
  for (int n = 0; n < count; n++) {
    step(s, n);
    if ((n + 1) % (count / 4 > 0 ? count / 4 : 1) == 0 || n + 1 == count)
      long_report(std::string(name) + " " + std::to_string(n + 1));
  }
}

} // namespace

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  Counts counts;
  if (argc == 3 && strcmp(argv[1], "--scale") == 0 && atoi(argv[2]) > 0) {
    int scale = atoi(argv[2]);
    counts = {counts.pages / scale, counts.menus / scale, counts.finds / scale,
              counts.dialogs / scale};
  } else if (argc != 1) {
    fprintf(stderr, "usage: bench_long_session [--scale DIVISOR]\n");
    return 1;
  }

  TestTree tree;
  long_tree_fill(tree);
  FixturePaths paths({{}, {}, tree.path("doc"), {}, {}, tree.root()});

  Session s{hintor_new(), nullptr};
  s.ghtml = ghtml_record(s.hintor->view);
  test_run_until([&] { return s.hintor->source == 0; }, 30000);
  hintor_find_bar_show(s.hintor);

  printf("long session: %d pages, %d context menus, %d finds, %d Open page dialogs\n", counts.pages,
         counts.menus, counts.finds, counts.dialogs);
  printf("%-24s %14s %16s\n", "after", "program RSS", "WebKit RSS");
  /* A few of each first, so that what is made once (caches, the find bar,
   * the first dialog) is in the starting figure. */
  for (int n = 0; n < 20; n++) {
    long_load_page(s, n);
    long_context_menu(s, n);
    long_find(s, n);
    if (n < 5)
      long_dialog(s, n);
  }
  long_report("start");
  long_phase(s, "pages", counts.pages, long_load_page);
  long_phase(s, "context menus", counts.menus, long_context_menu);
  long_phase(s, "finds", counts.finds, long_find);
  long_phase(s, "dialogs", counts.dialogs, long_dialog);
  long_report("end");

  hintor_delete(s.hintor);
  return 0;
}
