/* GNU Info manuals on this machine, without a display: the listing of the
 * Info directories as the Contents tab's worker reads them (first files
 * only), one node read and made a document (coreutils' "ls invocation"),
 * and beside it ls(1) read and formatted from its source by the manual
 * layer (mandoc), both off the main loop as the web view gets them, and
 * the index entries of every manual. Prints figures; checks nothing. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "info_address.h"
#include "info_manual.h"
#include "info_page.h"
#include "info_scan.h"
#include "man_address.h"
#include "man_page.h"
#include "median.h"

namespace {

const char *const BENCH_INFO_DIRS[] = {"/usr/local/share/info", "/usr/share/info", nullptr};
const char *const BENCH_MAN_ROOTS[] = {"/usr/local/share/man", "/usr/share/man", nullptr};

double bench_ms(gint64 start) {
  return double(g_get_monotonic_time() - start) / 1000.0;
}

struct Listed {
  size_t manuals = 0, nodes = 0;
};

void bench_take(InfoListed *listed, gpointer data) {
  auto *count = static_cast<Listed *>(data);
  count->manuals++;
  count->nodes += listed->nodes.size();
}

/* Runs the main loop until the async load answers; its time in ms. */
double bench_man_page(const char *uri) {
  g_autoptr(ManAddress) address = man_address_parse(uri, nullptr);
  if (address == nullptr)
    return -1;
  struct Wait {
    bool done = false;
    bool ok = false;
  } wait;
  gint64 start = g_get_monotonic_time();
  man_page_load_async(
      address, BENCH_MAN_ROOTS, nullptr, nullptr, nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *w = static_cast<Wait *>(data);
        g_autoptr(GBytes) page = man_page_load_finish(result, nullptr);
        w->ok = page != nullptr;
        w->done = true;
      },
      &wait);
  while (!wait.done)
    g_main_context_iteration(nullptr, TRUE);
  return wait.ok ? bench_ms(start) : -1;
}

double bench_info_page(const char *uri) {
  g_autoptr(InfoAddress) address = info_address_parse(uri, nullptr);
  struct Wait {
    bool done = false;
    bool ok = false;
  } wait;
  gint64 start = g_get_monotonic_time();
  info_page_load_async(
      address, BENCH_INFO_DIRS, nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *w = static_cast<Wait *>(data);
        g_autoptr(GBytes) page = info_page_load_finish(result, nullptr);
        w->ok = page != nullptr;
        w->done = true;
      },
      &wait);
  while (!wait.done)
    g_main_context_iteration(nullptr, TRUE);
  return wait.ok ? bench_ms(start) : -1;
}

} // namespace

int main(int argc, char **argv) {
  int runs = 9;
  for (int i = 1; i + 1 < argc; i++)
    if (strcmp(argv[i], "--runs") == 0)
      runs = atoi(argv[i + 1]);
  std::vector<double> listing, node, man;
  Listed listed;
  for (int run = 0; run < runs; run++) {
    listed = Listed{};
    gint64 start = g_get_monotonic_time();
    info_scan_dirs(BENCH_INFO_DIRS, nullptr, bench_take, &listed);
    listing.push_back(bench_ms(start));
    node.push_back(bench_info_page("info:coreutils/ls%20invocation"));
    man.push_back(bench_man_page("man:ls(1)"));
  }
  printf("Info listing of /usr/local/share/info and /usr/share/info: %zu manuals, %zu nodes, "
         "median %.1f ms\n",
         listed.manuals, listed.nodes, bench_median(listing));
  printf("info:coreutils/ls%%20invocation read and made a page: median %.1f ms\n",
         bench_median(node));
  printf("man:ls(1) read and formatted by mandoc, beside it: median %.1f ms\n", bench_median(man));
  return 0;
}
