/* The per-keystroke cost of the Search tab's completion in the real window:
 * a synthetic set of books and manual descriptions is loaded, then queries
 * are typed a character at a time, and each insertion is timed from the
 * edit to the popup's rows refilled (the entry's whole "changed" handling on
 * the main thread), and the groups built on Enter. Then the same queries
 * are typed as real keys through the X server (XTest), and each key is
 * timed from GTK's press event to the popup painted on screen with exactly
 * the rows of the new text. Prints the median and the worst case of each. */
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "fixture_paths.h"
#include "index/search_groups.h"
#include "median.h"
#include "support.h"

namespace {

constexpr int BENCH_BOOKS = 300;
// 300 books of 667 keywords make 200,100 symbols.
constexpr int BENCH_KEYWORDS_PER_BOOK = 667; /* about 200,000 in all */
constexpr int BENCH_MANUAL_PAGES = 25000;

const char *const BENCH_WORDS[] = {"widget", "show",  "hash",    "table", "insert", "layout",
                                   "font",   "map",   "context", "list",  "dir",    "buffer",
                                   "signal", "queue", "draw",    "text",  "window", "file"};

// Takes the raw engine output modulo the table size, so one call advances the generator by one
// draw; changing the word list changes the words drawn.
std::string bench_word(std::mt19937 &random) {
  return BENCH_WORDS[random() % (sizeof BENCH_WORDS / sizeof BENCH_WORDS[0])];
}

void bench_fill(const TestTree &tree) {
  // The fixed seed repeats the same draws in each run, which keeps the timings of two runs
  // comparable.
  std::mt19937 random(16);
  for (int b = 0; b < BENCH_BOOKS; b++) {
    std::string name = "book" + std::to_string(b);
    std::string text = "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" "
                       "title=\"" +
                       name + "\" link=\"index.html\" name=\"" + name +
                       "\" version=\"2\"><chapters/><functions>\n";
    for (int k = 0; k < BENCH_KEYWORDS_PER_BOOK; k++) {
      // The book number and the running k keep symbols unique although words repeat: book 17 with
      // k = 3 may give b17_font_map_3, the kind of name the query "b17_font" is aimed at.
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

/* The popup window attached to the entry, mapped, or NULL. */
GtkWidget *bench_popup_window(GtkWidget *entry) {
  GList *all = gtk_window_list_toplevels();
  GtkWidget *found = nullptr;
  for (GList *l = all; l != nullptr && found == nullptr; l = l->next) {
    GtkWindow *window = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
        gtk_window_get_attached_to(window) == entry && gtk_widget_get_mapped(GTK_WIDGET(window)))
      found = GTK_WIDGET(window);
  }
  g_list_free(all);
  return found;
}

GtkTreeView *bench_tree_in(GtkWidget *widget) {
  if (GTK_IS_TREE_VIEW(widget))
    return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkTreeView *found = nullptr;
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = bench_tree_in(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

/* Times keys from GTK's press event to the popup's first frame painted
 * with the rows of the text: mapped, holding as many rows as the rows
 * store, every one of them in view and no empty row's height below. */
struct BenchKeyWatch {
  GtkWidget *entry;
  GtkTreeModel *rows;
  gint64 key_at = 0;
  gint64 shown_at = 0;
  GdkFrameClock *clock = nullptr;
};

bool bench_popup_settled(BenchKeyWatch *watch) {
  GtkWidget *popup = bench_popup_window(watch->entry);
  GtkTreeView *view = popup != nullptr ? bench_tree_in(popup) : nullptr;
  int n = gtk_tree_model_iter_n_children(watch->rows, nullptr);
  if (view == nullptr || n == 0 ||
      gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr) != n)
    return false;
  g_autoptr(GtkTreePath) first = gtk_tree_path_new_first();
  GdkRectangle row, visible;
  gtk_tree_view_get_background_area(view, first, nullptr, &row);
  gtk_tree_view_get_visible_rect(view, &visible);
  return row.height > 0 && visible.height >= n * row.height &&
         visible.height < (n + 1) * row.height;
}

void bench_on_after_paint(GdkFrameClock *, BenchKeyWatch *watch) {
  if (watch->key_at != 0 && watch->shown_at == 0 && bench_popup_settled(watch))
    watch->shown_at = g_get_monotonic_time();
}

/* Watches the after-paint of the popup's own frame clock, once it has one. */
void bench_watch_clock(BenchKeyWatch *watch) {
  GtkWidget *popup = bench_popup_window(watch->entry);
  GdkWindow *window = popup != nullptr ? gtk_widget_get_window(popup) : nullptr;
  GdkFrameClock *clock = window != nullptr ? gdk_window_get_frame_clock(window) : nullptr;
  if (clock == nullptr || clock == watch->clock)
    return;
  if (watch->clock != nullptr)
    g_signal_handlers_disconnect_by_data(watch->clock, watch);
  watch->clock = clock;
  g_signal_connect(clock, "after-paint", G_CALLBACK(bench_on_after_paint), watch);
}

void bench_on_event(GdkEvent *event, gpointer data) {
  auto *watch = static_cast<BenchKeyWatch *>(data);
  if (event->type == GDK_KEY_PRESS && !event->key.is_modifier && watch->key_at == 0)
    watch->key_at = g_get_monotonic_time();
  gtk_main_do_event(event);
}

/* Presses and releases the key of a character through the X server, with
 * Shift where the character needs it. */
void bench_x_key(Display *display, char c) {
  KeySym sym = c == ' ' ? XK_space : c == '_' ? XK_underscore : KeySym(c);
  KeyCode code = XKeysymToKeycode(display, sym);
  bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
  KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  if (shift)
    XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift)
    XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  XFlush(display);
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

  /* Real keys, each timed to the popup on screen with its rows. */
  Display *display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  BenchKeyWatch watch{hintor->search_entry, GTK_TREE_MODEL(groups->popup)};
  gdk_event_handler_set(bench_on_event, &watch, nullptr);
  std::vector<double> first_keys, next_keys;
  int missed = 0;
  for (const char *query : queries) {
    gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
    test_run_until([&] { return bench_popup_window(hintor->search_entry) == nullptr; }, 2000);
    for (const char *p = query; *p != '\0'; p++) {
      watch.key_at = watch.shown_at = 0;
      std::string expected = std::string(query, size_t(p - query) + 1);
      bench_x_key(display, *p);
      test_run_until([&] {
        bench_watch_clock(&watch);
        return expected == gtk_entry_get_text(GTK_ENTRY(hintor->search_entry));
      });
      if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(groups->popup), nullptr) == 0) {
        test_run_for(20);
        continue; /* no rows: no popup to time */
      }
      bool shown = test_run_until(
          [&] {
            bench_watch_clock(&watch);
            return watch.shown_at != 0;
          },
          2000);
      if (!shown) {
        missed++;
        continue;
      }
      double ms = (watch.shown_at - watch.key_at) / 1000.0;
      (p == query ? first_keys : next_keys).push_back(ms);
      /* The next key comes a while after, as a typist's does. */
      test_run_for(40);
    }
  }
  gdk_event_handler_set([](GdkEvent *event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
  if (watch.clock != nullptr)
    g_signal_handlers_disconnect_by_data(watch.clock, &watch);
  std::vector<double> all_keys = first_keys;
  all_keys.insert(all_keys.end(), next_keys.begin(), next_keys.end());
  if (!all_keys.empty())
    printf("key to popup on screen %zu: median %.1f ms, worst %.1f ms; first key of a query %zu: "
           "median %.1f ms; later keys %zu: median %.1f ms%s\n",
           all_keys.size(), bench_median(all_keys),
           *std::max_element(all_keys.begin(), all_keys.end()), first_keys.size(),
           bench_median(first_keys), next_keys.size(), bench_median(next_keys),
           missed > 0 ? " (some keys never showed their rows)" : "");
  if (missed > 0)
    printf("keys whose popup never showed its rows within 2 s: %d\n", missed);
  hintor_delete(hintor);
  return 0;
}
