/* The per-keystroke cost of the Search tab's completion in the real window:
 * a synthetic set of books and manual descriptions is loaded, then queries
 * are typed a character at a time, and each insertion is timed from the
 * edit to the popup's rows refilled (the entry's whole "changed" handling on
 * the main thread), and the groups built on Enter. Prints the median and
 * the worst case of each. */
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "fixture_paths.h"
#include "index/search_groups.h"
#include "median.h"
#include "support.h"

namespace {

constexpr int BENCH_BOOKS = 300;
constexpr int BENCH_KEYWORDS_PER_BOOK = 667; /* about 200,000 in all */
constexpr int BENCH_MANUAL_PAGES = 25000;

const char *const BENCH_WORDS[] = {"widget", "show",  "hash",    "table", "insert", "layout",
                                   "font",   "map",   "context", "list",  "dir",    "buffer",
                                   "signal", "queue", "draw",    "text",  "window", "file"};

std::string bench_word(std::mt19937 &random) {
  return BENCH_WORDS[random() % (sizeof BENCH_WORDS / sizeof BENCH_WORDS[0])];
}

void bench_fill(const TestTree &tree) {
  std::mt19937 random(16);
  for (int b = 0; b < BENCH_BOOKS; b++) {
    std::string name = "book" + std::to_string(b);
    std::string text = "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" "
                       "title=\"" +
                       name + "\" link=\"index.html\" name=\"" + name +
                       "\" version=\"2\"><chapters/><functions>\n";
    for (int k = 0; k < BENCH_KEYWORDS_PER_BOOK; k++) {
      std::string symbol = "b" + std::to_string(b) + "_" + bench_word(random) + "_" +
                           bench_word(random) + "_" + std::to_string(k);
      text += "<keyword type=\"function\" name=\"" + symbol + " ()\" link=\"page.html#" + symbol +
              "\"/>\n";
    }
    text += "</functions></book>\n";
    tree.file("books/" + name + "/" + name + ".devhelp2", text);
  }
  for (int p = 0; p < BENCH_MANUAL_PAGES; p++) {
    std::string page = "cmd" + std::to_string(p);
    tree.file("man/html1/" + page + ".html", "<html><body><h2>NAME</h2><p>" + page + " - " +
                                                 bench_word(random) + " " + bench_word(random) +
                                                 " " + bench_word(random) + "</p></body></html>\n");
  }
}

} // namespace

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  TestTree tree;
  setenv("XDG_CACHE_HOME", tree.path("cache").c_str(), 1);
  bench_fill(tree);
  FixturePaths paths{tree, {"books"}, {"man"}, "doc", {"man"}, {"books"}, "own"};
  Hintor *hintor = hintor_new();
  SearchGroups *groups = search_groups_of(hintor);
  gint64 start = g_get_monotonic_time();
  if (!test_run_until([&] { return symbols_loader_done(groups->loader) != 0; }, 300000)) {
    fprintf(stderr, "bench_search_popup: the symbols did not load\n");
    return 1;
  }
  printf("loaded %zu entries in %.0f ms\n", symbols_index_size(groups->index),
         (g_get_monotonic_time() - start) / 1000.0);
  gtk_window_present(GTK_WINDOW(hintor->window));
  test_run_until([&] { return gtk_window_is_active(GTK_WINDOW(hintor->window)); }, 5000);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  gtk_widget_grab_focus(hintor->search_entry);
  test_run_for(100);
  if (!gtk_widget_has_focus(hintor->search_entry))
    printf("the entry has no keyboard focus: no popup rows are made\n");

  const char *queries[] = {"widget show", "hash_table_insert", "wshow", "list dir",
                           "b17_font",    "context map",       "zzz"};
  /* Without a scope, then with one typed before the query: a book, the
   * manual pages. */
  for (const char *prefix : {"", "book17: ", "man: "}) {
    std::vector<double> times;
    for (const char *query : queries) {
      gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), prefix);
      test_run_for(5);
      for (const char *p = query; *p != '\0'; p++) {
        int position = gtk_entry_get_text_length(GTK_ENTRY(hintor->search_entry));
        gint64 t0 = g_get_monotonic_time();
        gtk_editable_insert_text(GTK_EDITABLE(hintor->search_entry), p, 1, &position);
        times.push_back((g_get_monotonic_time() - t0) / 1000.0);
        test_run_for(5);
      }
    }
    std::string label = prefix[0] == '\0' ? "no scope" : std::string("scope \"") + prefix + "\"";
    double worst = *std::max_element(times.begin(), times.end());
    printf("%s: keystrokes %zu: median %.3f ms, worst %.3f ms (edit to popup rows refilled)\n",
           label.c_str(), times.size(), bench_median(times), worst);

    /* Enter: the groups of up to a hundred hits each, built anew. */
    std::vector<double> runs;
    for (const char *query : queries) {
      gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), (std::string(prefix) + query).c_str());
      gint64 t0 = g_get_monotonic_time();
      search_groups_run(groups);
      runs.push_back((g_get_monotonic_time() - t0) / 1000.0);
    }
    printf("%s: groups on Enter %zu: median %.3f ms, worst %.3f ms\n", label.c_str(), runs.size(),
           bench_median(runs), *std::max_element(runs.begin(), runs.end()));
  }
  hintor_delete(hintor);
  return 0;
}
