/* Enter in the Search tab to the frame that shows the hits, in the real
 * window over this machine's documentation and the page-text index that
 * bench_fulltext_stage left in the cache named, set against Xapian's own
 * match of the same query plus one frame. Prints figures; asserts nothing. */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "hintor.h"
#include "index/fulltext_stage.h"
#include "index/search_groups.h"
#include "median.h"
#include "support.h"
#include "xapian_match.h"

namespace {

constexpr int ENTER_BENCH_TIMEOUT_MS = 900000;
constexpr int ENTER_BENCH_ROUNDS = 7;
/* The Search tab asks the searcher for this many hits. */
constexpr unsigned ENTER_BENCH_HITS = 50;

/* Words and phrases of manual pages and package documentation: common,
 * rare, and phrases. */
const char *const ENTER_BENCH_QUERIES[] = {
    "file",
    "directory",
    "memory",
    "signal",
    "socket",
    "locale",
    "unicode",
    "permission",
    "pthread_mutex_lock",
    "zlib",
    "inflate",
    "\"regular expression\"",
    "\"configuration file\"",
    "\"standard output\"",
};

/* The time of the first frame the window paints after now. */
struct EnterFrame {
  gint64 after = 0;   /* paints before this do not count */
  gint64 painted = 0; /* when the first later paint ended, or 0 */
};

void enter_on_after_paint(GdkFrameClock *, EnterFrame *frame) {
  gint64 now = g_get_monotonic_time();
  if (frame->painted == 0 && now > frame->after)
    frame->painted = now;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_text_enter CACHE-DIR (with bench_fulltext_stage's index)\n");
    return 2;
  }
  setenv("XDG_CACHE_HOME", argv[1], 1);
  gtk_init(&argc, &argv);

  Hintor *hintor = hintor_new();
  test_run_until([&] { return hintor->source == 0; }, ENTER_BENCH_TIMEOUT_MS);
  FulltextProgress progress{};
  test_run_until(
      [&] {
        return index_fulltext_get_progress(hintor, &progress) == 0 &&
               progress.state != FULLTEXT_STATE_STARTING &&
               progress.state != FULLTEXT_STATE_RUNNING;
      },
      ENTER_BENCH_TIMEOUT_MS);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  test_run_until([&] { return gtk_widget_get_mapped(hintor->search_entry); });
  test_run_for(500);

  GdkFrameClock *clock = gtk_widget_get_frame_clock(hintor->window);
  gint64 interval = 0, presentation = 0;
  gdk_frame_clock_get_refresh_info(clock, g_get_monotonic_time(), &interval, &presentation);
  double frame_ms = interval > 0 ? interval / 1000.0 : 1000.0 / 60;
  EnterFrame frame;
  gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(enter_on_after_paint), &frame);

  g_autofree char *dir = index_fulltext_dir();
  Xapian::Database db = bench_open_shards(dir);
  Xapian::QueryParser parser = bench_query_parser(db);
  printf("Enter to the hits on screen in the Search tab, this machine's pages (%u documents in "
         "the index; frame %.1f ms), medians of %d rounds:\n",
         db.get_doccount(), frame_ms, ENTER_BENCH_ROUNDS);
  std::vector<double> ratios;
  for (const char *query : ENTER_BENCH_QUERIES) {
    std::vector<double> enters, handlers, matches;
    for (int round = 0; round <= ENTER_BENCH_ROUNDS; round++) {
      gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), query);
      test_run_for(50);
      gint64 start = g_get_monotonic_time();
      g_signal_emit_by_name(hintor->search_entry, "activate");
      gint64 handled = g_get_monotonic_time();
      frame.after = handled;
      frame.painted = 0;
      gtk_widget_queue_draw(hintor->window);
      test_run_until([&] { return frame.painted != 0; }, 10000);
      double match = bench_time_match(db, parser, query, ENTER_BENCH_HITS);
      /* The first round warms the caches. */
      if (round == 0)
        continue;
      enters.push_back((frame.painted - start) / 1000.0);
      handlers.push_back((handled - start) / 1000.0);
      matches.push_back(match);
    }
    double enter = bench_median(enters), match = bench_median(matches);
    double goal = 3 * match + frame_ms;
    ratios.push_back(enter / goal);
    printf("  %-24s Enter to frame %7.2f ms (search and fill %6.2f ms); Xapian alone %6.2f ms; "
           "goal <= %6.2f ms: %.2f of it\n",
           query, enter, bench_median(handlers), match, goal, enter / goal);
  }
  printf("  %-24s %.2f of the goal (3 x Xapian's own match + one frame; goal <= 1)\n", "worst",
         *std::max_element(ratios.begin(), ratios.end()));
  g_signal_handler_disconnect(clock, painted);
  hintor_delete(hintor);
  return 0;
}
