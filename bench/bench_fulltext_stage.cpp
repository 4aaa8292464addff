/* Page text indexing of this machine's own documentation in the real window:
 * the time from the end of loading to a complete database, its pages and
 * size, a second start with nothing changed, and the longest main-loop
 * iteration while the indexing runs. Prints figures; asserts nothing. */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

#include <gtk/gtk.h>

#include "hintor.h"
#include "index/fulltext_stage.h"
#include "support.h"

namespace {

constexpr int STAGE_BENCH_TIMEOUT_MS = 900000;
constexpr gint64 STAGE_BENCH_BUDGET_US = 50000;

/* Every main-loop iteration, measured from one poll's return to the next
 * poll's start: the time the loop could not read input. */
struct StageLoop {
  GPollFunc poll = nullptr;
  gint64 poll_return = 0;
  bool tracking = false;
  gint64 longest = 0;
  int over_budget = 0;
  gint64 since = 0;         /* the end of loading */
  Hintor *hintor = nullptr; /* whose progress the slow iterations are listed with */
};

StageLoop stage_loop;

gint stage_poll(GPollFD *fds, guint n, gint timeout) {
  gint64 now = g_get_monotonic_time();
  if (stage_loop.tracking && stage_loop.poll_return != 0) {
    gint64 busy = now - stage_loop.poll_return;
    stage_loop.longest = std::max(stage_loop.longest, busy);
    if (busy > STAGE_BENCH_BUDGET_US) {
      stage_loop.over_budget++;
      FulltextProgress progress{};
      index_fulltext_get_progress(stage_loop.hintor, &progress);
      printf("  iteration of %.1f ms at %.0f ms, indexer state %d, %u of %u done\n", busy / 1000.0,
             (now - stage_loop.since) / 1000.0, progress.state, progress.done, progress.total);
    }
  }
  gint result = stage_loop.poll(fds, n, timeout);
  stage_loop.poll_return = g_get_monotonic_time();
  return result;
}

gboolean stage_on_tick(gpointer) {
  return G_SOURCE_CONTINUE;
}

long long stage_bytes = 0;
int stage_add_size(const char *, const struct stat *st, int type, struct FTW *) {
  if (type == FTW_F)
    stage_bytes += st->st_size;
  return 0;
}

long long stage_tree_bytes(const std::string &dir) {
  stage_bytes = 0;
  nftw(dir.c_str(), stage_add_size, 32, FTW_PHYS);
  return stage_bytes;
}

struct StageRun {
  double load_ms = 0;  /* window made to loaders done */
  double index_ms = 0; /* loaders done to the indexer's final state */
  FulltextProgress progress{};
  double longest_ms = 0; /* longest iteration from loaders done to the end */
  int over_budget = 0;
};

StageRun stage_run() {
  StageRun run;
  guint tick = g_timeout_add(10, stage_on_tick, nullptr);
  gint64 start = g_get_monotonic_time();
  Hintor *hintor = hintor_new();
  test_run_until([&] { return hintor->source == 0; }, STAGE_BENCH_TIMEOUT_MS);
  gint64 loaded = g_get_monotonic_time();
  run.load_ms = (loaded - start) / 1000.0;
  stage_loop.longest = 0;
  stage_loop.over_budget = 0;
  stage_loop.since = loaded;
  stage_loop.hintor = hintor;
  stage_loop.tracking = true;
  test_run_until(
      [&] {
        return index_fulltext_get_progress(hintor, &run.progress) == 0 &&
               run.progress.state != FULLTEXT_STATE_STARTING &&
               run.progress.state != FULLTEXT_STATE_RUNNING;
      },
      STAGE_BENCH_TIMEOUT_MS);
  stage_loop.tracking = false;
  run.index_ms = (g_get_monotonic_time() - loaded) / 1000.0;
  run.longest_ms = stage_loop.longest / 1000.0;
  run.over_budget = stage_loop.over_budget;
  hintor_delete(hintor);
  g_source_remove(tick);
  return run;
}

void stage_print(const char *label, const StageRun &run) {
  printf("%s: loaders %.0f ms, then indexing %.0f ms (state %d): %u pages indexed, %u unchanged, "
         "%u removed; longest main-loop iteration meanwhile %.1f ms, %d over 50 ms\n",
         label, run.load_ms, run.index_ms, run.progress.state, run.progress.total,
         run.progress.unchanged, run.progress.removed, run.longest_ms, run.over_budget);
}

} // namespace

int main(int argc, char **argv) {
  /* A scratch cache of its own, unless one is named: the user's stays as it is. */
  std::string cache = argc > 1 ? argv[1] : "";
  if (cache.empty()) {
    g_autofree char *dir = g_dir_make_tmp("hintor-bench-cache-XXXXXX", nullptr);
    cache = dir;
  }
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  gtk_init(&argc, &argv);
  stage_loop.poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, stage_poll);

  printf("page text indexing of this machine's pages in the real window (%u cores), cache %s\n",
         g_get_num_processors(), cache.c_str());
  StageRun first = stage_run();
  g_autofree char *db = index_fulltext_dir();
  stage_print("first start", first);
  printf("database: %.1f MB\n", stage_tree_bytes(db) / 1e6);
  StageRun second = stage_run();
  stage_print("second start, nothing changed", second);
  return 0;
}
