/* The Debian package manuals of this machine: what the doc-base reader finds
 * in /usr/share/doc-base and /usr/share/doc, how long the whole reading, the
 * worker-thread scan and one lookup take, and the same over a scratch tree
 * whose glob and policy directory match 100,000 files. Prints figures;
 * asserts nothing. */
#include "median.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <glib.h>

#include "docbase.h"

namespace {

// Pages are named p0 to p99999, so the lookup of "p99999" in bench_print_huge asks for the last
// one written.
constexpr int BENCH_HUGE_FILES = 100000;
// A complete tree under this name is reused as it stands. A new file count or layout therefore
// needs a new name here, or the old tree goes on being measured.
constexpr const char *BENCH_HUGE_TREE = "hintor-bench-docbase-1";

const char *const BENCH_BOOK_ROOTS[] = {
    "/usr/local/share/gtk-doc/html",
    "/usr/local/share/devhelp/books",
    "/usr/share/gtk-doc/html",
    "/usr/share/devhelp/books",
};

/* The index files that the API reference tab finds: <root>/<book>/<book>.devhelp2,
 * else .devhelp. */
std::vector<std::string> bench_book_indexes() {
  std::vector<std::string> found;
  for (const char *root : BENCH_BOOK_ROOTS) {
    GDir *dir = g_dir_open(root, 0, nullptr);
    if (dir == nullptr)
      continue;
    while (const char *name = g_dir_read_name(dir)) {
      // The suffixes are tried in order and the first readable file ends the search, so a book
      // that has both index files is counted once, by its .devhelp2.
      for (const char *suffix : {".devhelp2", ".devhelp"}) {
        std::string path = std::string(root) + "/" + name + "/" + name + suffix;
        if (access(path.c_str(), R_OK) == 0) {
          found.push_back(path);
          break;
        }
      }
    }
    g_dir_close(dir);
  }
  return found;
}

// The clock counts microseconds; dividing by 1000.0 keeps the fraction, so 1,250 becomes 1.25 ms.
double bench_ms_since(gint64 start) {
  return (g_get_monotonic_time() - start) / 1000.0;
}

/* Runs fn with standard error sent to /dev/null, for the repeated runs. */
template <typename Fn> void bench_quietly(Fn fn) {
  // Text still buffered has to reach the real standard error before the descriptor changes. The
  // second flush likewise sends what fn wrote to /dev/null before the saved descriptor comes back.
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  close(null);
  fn();
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}

// What the two callbacks gather during one scan. bench_scan sets the loop but does not clear the
// counts, so each scan needs a fresh BenchScan.
struct BenchScan {
  GMainLoop *loop = nullptr;
  int batches = 0;
  guint packages = 0;
  guint largest = 0;
};

// Takes over the batch: the array is released here once its pages are counted. The largest batch
// is measured in pages, not in packages.
void bench_on_batch(GPtrArray *packages, gpointer data) {
  auto *scan = static_cast<BenchScan *>(data);
  scan->batches++;
  scan->packages += packages->len;
  guint pages = 0;
  for (guint i = 0; i < packages->len; i++)
    pages += static_cast<DocbasePackage *>(g_ptr_array_index(packages, i))->pages->len;
  scan->largest = std::max(scan->largest, pages);
  g_ptr_array_unref(packages);
}

void bench_on_done(gpointer data) {
  g_main_loop_quit(static_cast<BenchScan *>(data)->loop);
}

/* One scan through the main loop: ms from start to done. */
double bench_scan(const DocbaseOptions *options, BenchScan *scan) {
  gint64 start = g_get_monotonic_time();
  scan->loop = g_main_loop_new(nullptr, FALSE);
  // The loop has to exist before the start, because bench_on_done quits it and that quit is what
  // ends the run below. The handle is freed after the clock is read, so cleaning up is not part of
  // the figure.
  DocbaseScan *handle = docbase_scan_start(options, 16, bench_on_batch, bench_on_done, scan);
  g_main_loop_run(scan->loop);
  double ms = bench_ms_since(start);
  docbase_scan_free(handle);
  g_main_loop_unref(scan->loop);
  return ms;
}

void bench_print_machine(const DocbaseOptions *options, int runs) {
  // The count runs up to the null that ends the array, so book_indexes itself must not be null.
  printf("Debian's trees on this machine (doc-base directories, /usr/share/doc, %u books):\n", [&] {
    guint n = 0;
    for (const char *const *b = options->book_indexes; *b != nullptr; b++)
      n++;
    return n;
  }());
  // This reading is outside bench_quietly, so its messages appear once. It also brings the files
  // into the page cache before the timed runs.
  GPtrArray *packages = docbase_read_all(options);
  guint documents = 0, policies = 0, pages = 0;
  for (guint i = 0; i < packages->len; i++) {
    auto *package = static_cast<DocbasePackage *>(g_ptr_array_index(packages, i));
    bool document = package->origin == DOCBASE_ORIGIN_DOCUMENT;
    (document ? documents : policies)++;
    pages += package->pages->len;
    printf("  %-8s %-22s %5u pages  start %-18s %s\n", document ? "doc-base" : "policy",
           package->key, package->pages->len,
           package->start_page != nullptr ? package->start_page : "(none)", package->name);
  }
  printf("  %u doc-base documents, %u policy directories, %u pages\n", documents, policies, pages);
  g_ptr_array_unref(packages);

  std::vector<double> whole, scans, lookups;
  BenchScan scan;
  bench_quietly([&] {
    for (int run = 0; run < runs; run++) {
      gint64 start = g_get_monotonic_time();
      // The packages are released inside the timed span here, whereas bench_print_huge reads the
      // clock before it releases them.
      g_ptr_array_unref(docbase_read_all(options));
      whole.push_back(bench_ms_since(start));
      // Starting afresh keeps runs from adding up; the batch count and largest batch printed below
      // are those of the last run, while the times are medians.
      scan = BenchScan();
      scans.push_back(bench_scan(options, &scan));
      start = g_get_monotonic_time();
      g_free(docbase_lookup(options, "valgrind", nullptr));
      lookups.push_back(bench_ms_since(start));
    }
  });
  printf("  whole reading: %.1f ms; worker scan to done: %.1f ms in %d batches (largest %u "
         "pages); lookup of valgrind's start page: %.2f ms (medians of %d runs)\n",
         bench_median(whole), bench_median(scans), scan.batches, scan.largest,
         bench_median(lookups), runs);
}

bool bench_write(const std::string &path, const std::string &text) {
  FILE *file = fopen(path.c_str(), "w");
  if (file == nullptr)
    return false;
  fputs(text.c_str(), file);
  // Buffered text is written out by fclose, so a full disk may show only here.
  return fclose(file) == 0;
}

/* A scratch tree: one document whose glob matches BENCH_HUGE_FILES pages and
 * one policy directory of as many; made once, kept for later runs. */
bool bench_make_huge(const std::string &root) {
  // The mark is written after everything else has succeeded. A tree left half made by an
  // interrupted run lacks it and is written over next time.
  std::string done = root + "/.complete";
  if (access(done.c_str(), F_OK) == 0)
    return true;
  for (const char *dir :
       {"/doc-base", "/doc", "/doc/big", "/doc/big/html", "/doc/wide", "/doc/wide/html"})
    if (g_mkdir_with_parents((root + dir).c_str(), 0755) != 0)
      return false;
  for (int i = 0; i < BENCH_HUGE_FILES; i++)
    for (const char *dir : {"/doc/big/html/", "/doc/wide/html/"})
      if (!bench_write(root + dir + "p" + std::to_string(i) + ".html", ""))
        return false;
  // The index page lies in the globbed directory as well, so the pattern matches 100,001 files.
  return bench_write(root + "/doc/big/html/index.html", "") &&
         bench_write(root + "/doc-base/big",
                     "Document: big\nTitle: Big\n\nFormat: HTML\nIndex: " + root +
                         "/doc/big/html/index.html\nFiles: " + root + "/doc/big/html/*.html\n") &&
         bench_write(done, "");
}

void bench_print_huge(int runs) {
  std::string root = std::string(g_get_tmp_dir()) + "/" + BENCH_HUGE_TREE;
  if (!bench_make_huge(root)) {
    printf("could not make the scratch tree under %s\n", root.c_str());
    return;
  }
  // The options hold bare pointers into these two strings, which must therefore live until the
  // last call that uses them.
  std::string dirs = root + "/doc-base", doc = root + "/doc";
  const char *const docbase_dirs[] = {dirs.c_str(), nullptr};
  DocbaseOptions options = {docbase_dirs, doc.c_str(), nullptr};
  std::vector<double> whole, scans, lookups;
  guint pages = 0;
  BenchScan scan;
  bench_quietly([&] {
    for (int run = 0; run < runs; run++) {
      gint64 start = g_get_monotonic_time();
      GPtrArray *packages = docbase_read_all(&options);
      whole.push_back(bench_ms_since(start));
      pages = 0;
      for (guint i = 0; i < packages->len; i++)
        pages += static_cast<DocbasePackage *>(g_ptr_array_index(packages, i))->pages->len;
      g_ptr_array_unref(packages);
      scan = BenchScan();
      scans.push_back(bench_scan(&options, &scan));
      start = g_get_monotonic_time();
      g_free(docbase_lookup(&options, "big", "p99999"));
      lookups.push_back(bench_ms_since(start));
    }
  });
  printf("A glob and a policy directory of %d files each (%s): %u pages kept; whole reading "
         "%.1f ms; worker scan %.1f ms in %d batches (largest %u pages); lookup of a page "
         "%.1f ms (medians of %d runs)\n",
         BENCH_HUGE_FILES, root.c_str(), pages, bench_median(whole), bench_median(scans),
         scan.batches, scan.largest, bench_median(lookups), runs);
}

} // namespace

int main(int argc, char **argv) {
  int runs = 5;
  // Stopping one short of the end guarantees a value after "--runs". The last one given wins, and
  // text that is no number gives 0 and so one run, which leaves the medians a value to work on.
  for (int i = 1; i + 1 < argc; i++)
    if (g_strcmp0(argv[i], "--runs") == 0)
      runs = std::max(1, atoi(argv[i + 1]));

  std::vector<std::string> books = bench_book_indexes();
  // These point into the strings of books, so that vector must not change from here on.
  std::vector<const char *> book_pointers;
  for (const std::string &book : books)
    book_pointers.push_back(book.c_str());
  book_pointers.push_back(nullptr);
  // The structure is copied, so putting in the books found here leaves the library's defaults
  // alone.
  DocbaseOptions options = *docbase_options_default();
  options.book_indexes = book_pointers.data();
  bench_print_machine(&options, runs);
  bench_print_huge(runs);
  return 0;
}
