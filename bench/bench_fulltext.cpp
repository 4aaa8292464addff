/* The full-text engine at scale: index build, database size, incremental
 * start and query latency on a generated corpus of HTML pages and on this
 * machine's own HTML documentation, with SQLite FTS5 on the same corpus for
 * comparison. Prints figures; asserts nothing. */
#include "median.h"
#include "xapian_match.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <glib.h>
#include <xapian.h>
#ifdef HINTOR_BENCH_FTS5
#include <sqlite3.h>
#endif

#include "fulltext.h"
#include "fulltext_page.h"

namespace {

/* Raised when the generated corpus changes, so that an old one is made again. */
constexpr int BENCH_CORPUS_VERSION = 1;
// Written after the last page, so a corpus whose making was interrupted has no stamp and is made
// again.
constexpr const char *BENCH_CORPUS_STAMP = ".bench-corpus-complete";
constexpr const char *BENCH_RARE = "zyxquorble";
// Put into pages whose number is a multiple of 100, and used by bench_phrase_from when a page
// yields no phrase of its own.
constexpr const char *BENCH_PHRASE = "list directory contents";
// Includes the words of BENCH_COMMON. bench_synthetic_queries picks ranks up to 39999, so a
// smaller vocabulary would be read past its end.
constexpr size_t BENCH_VOCABULARY = 40000;
// The FTS5 query spells out the same number as LIMIT 20; change both together or the two engines
// no longer do comparable work.
constexpr guint BENCH_HITS = 20;
/* Documents per commit; 0 for the library's default. */
guint bench_batch = 0;
/* Shards of a database made; 0 for the library's default. */
guint bench_shards = 0;

/* The most frequent words of English technical prose, most frequent first;
 * generated words follow them in the ranking. */
const char *const BENCH_COMMON[] = {
    "the",      "of",      "to",        "and",      "a",        "in",       "is",        "it",
    "that",     "for",     "be",        "this",     "with",     "as",       "on",        "are",
    "by",       "not",     "or",        "an",       "if",       "function", "value",     "returns",
    "file",     "can",     "from",      "which",    "used",     "set",      "data",      "type",
    "when",     "default", "will",      "string",   "object",   "list",     "new",       "all",
    "see",      "name",    "use",       "must",     "no",       "user",     "other",     "one",
    "has",      "been",    "pointer",   "example",  "option",   "returned", "directory", "error",
    "number",   "each",    "following", "may",      "program",  "command",  "only",      "signal",
    "widget",   "window",  "buffer",    "called",   "should",   "more",     "case",      "then",
    "also",     "first",   "given",     "there",    "its",      "into",     "such",      "than",
    "system",   "using",   "path",      "line",     "time",     "current",  "created",   "memory",
    "size",     "index",   "text",      "table",    "output",   "input",    "version",   "length",
    "free",     "key",     "contents",  "instance", "property", "class",    "method",    "argument",
    "variable",
};

// Both the entries and their number steer the random draws, so an edit here changes the generated
// words and with them the pages. Raise BENCH_CORPUS_VERSION then, or the queries will be drawn
// from other words than the corpus on disk holds.
const char *const BENCH_SYLLABLES[] = {"ba", "ce", "di", "fo", "gu", "ha", "ke", "li", "mo",
                                       "nu", "pe", "ra", "si", "to", "vu", "we", "ly", "n",
                                       "r",  "s",  "t",  "ga", "co", "mi", "bu", "ti", "ar",
                                       "en", "or", "st", "th", "qu", "ex", "al", "on", "um"};

// GLib's clock counts microseconds; dividing by 1000 gives milliseconds with a fraction. Being
// monotonic, it doesn't jump when the wall clock is set.
double bench_now_ms() {
  return g_get_monotonic_time() / 1000.0;
}

// The high-water mark of the whole process, which Linux gives in KiB. It can't fall, so a
// difference of two readings shows just the growth beyond the earlier peak.
long bench_rss_peak_kib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// User and system time summed over all threads of this process, so it can grow faster than the
// wall clock. Child processes aren't in RUSAGE_SELF: the time mandoc takes is left out.
double bench_cpu_seconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Callback for nftw. remove() deals with files and empty directories alike; a failure returns
// non-zero, which ends the walk and leaves the rest of the tree in place.
int bench_remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

// FTW_DEPTH hands over the contents before their directory, so that the directory is empty when
// its turn comes. FTW_PHYS removes a symbolic link itself instead of following it out of the tree.
// A path that doesn't exist is no error here.
void bench_remove_tree(const std::string &path) {
  nftw(path.c_str(), bench_remove_entry, 32, FTW_DEPTH | FTW_PHYS);
}

long long bench_tree_bytes(const std::string &path) {
  // Static because nftw passes no user pointer and a lambda with captures doesn't convert to a
  // plain function pointer. Two calls must therefore not run at the same time.
  static long long total;
  total = 0;
  nftw(
      path.c_str(),
      [](const char *, const struct stat *info, int type, struct FTW *) {
        // st_blocks counts units of 512 bytes, so this sums the space allocated on disk, not the
        // lengths of the files: one byte in a 4096-byte block adds 4096.
        if (type == FTW_F)
          total += static_cast<long long>(info->st_blocks) * 512;
        return 0;
      },
      32, FTW_PHYS);
  return total;
}

/* Median and 95th percentile of a set of times. */
struct BenchSpread {
  double median;
  double p95;
  double max;
};

BenchSpread bench_spread(std::vector<double> values) {
  // Without values there is no last element to read; -1 marks the missing figures.
  if (values.empty())
    return {-1, -1, -1};
  std::sort(values.begin(), values.end());
  // Nearest rank: 50 values give ceil(47.5) - 1 = 47, the 48th smallest. A single value gives
  // index 0, so the index stays in range.
  size_t p95 = static_cast<size_t>(std::ceil(0.95 * values.size())) - 1;
  return {bench_median(values), values[p95], values.back()};
}

/* ---- The generated corpus ---- */

/* Words ranked by frequency, with the cumulative Zipf weights to draw them. */
struct BenchVocabulary {
  std::vector<std::string> words;
  // Runs parallel to words: entry r is the sum of the weights of ranks 0 to r, here 1, 1.5, 1.833
  // and so on. Its last entry is the total weight.
  std::vector<double> cumulative;

  BenchVocabulary() {
    // Keeps each word at a single rank; a repeated word would get the weight of two.
    std::unordered_set<std::string> seen;
    for (const char *word : BENCH_COMMON) {
      words.push_back(word);
      seen.insert(word);
    }
    // The fixed seed gives the same words in each run. The corpus on disk is reused between runs,
    // and the queries, drawn from this list, have to fit it.
    std::mt19937 rng(12345);
    const size_t n_syllables = sizeof BENCH_SYLLABLES / sizeof *BENCH_SYLLABLES;
    while (words.size() < BENCH_VOCABULARY) {
      std::string word;
      // Two to five syllables. Short words soon collide with earlier ones, and the loop goes on
      // until enough distinct words are found.
      int length = 2 + static_cast<int>(rng() % 4);
      for (int i = 0; i < length; i++)
        word += BENCH_SYLLABLES[rng() % n_syllables];
      if (word.find(BENCH_RARE) == std::string::npos && seen.insert(word).second)
        words.push_back(word);
    }
    /* Zipf's law with exponent 1, as in natural text. */
    double sum = 0;
    for (size_t rank = 0; rank < words.size(); rank++) {
      // Rank 0 weighs 1, rank 1 a half, rank 2 a third, so the first word is drawn twice as often
      // as the second.
      sum += 1.0 / (rank + 1.0);
      cumulative.push_back(sum);
    }
  }

  // Draws one word with the probability of its weight. It changes nothing in the vocabulary, so
  // threads can share one as long as each brings its own generator.
  const std::string &draw(std::mt19937_64 &rng) const {
    double at = std::uniform_real_distribution<double>(0, cumulative.back())(rng);
    // The first cumulative weight not below the drawn point decides: 1.2 lies above 1 and not
    // above 1.5, which gives rank 1. The binary search keeps a draw cheap with 40000 words, and
    // the std::min below guards the index against running off the end.
    size_t rank = std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin();
    return words[std::min(rank, words.size() - 1)];
  }
};

std::string bench_capitalised(const std::string &word) {
  std::string out = word;
  if (!out.empty())
    out[0] = g_ascii_toupper(out[0]);
  return out;
}

// Describes page i from its number alone, without touching the disk. A hundred consecutive pages
// share a book and the books wrap round after 500: page 12345 is book123/page12345.html.
// bench_make_corpus creates the same 500 directories, so the two numbers must agree.
FulltextOwnedPage bench_synthetic_page(const std::string &root, size_t i) {
  FulltextOwnedPage page;
  char name[64];
  snprintf(name, sizeof name, "book%03zu/page%05zu.html", (i / 100) % 500, i);
  page.path = root + "/" + name;
  page.url = "file://" + page.path;
  snprintf(name, sizeof name, "book%03zu", (i / 100) % 500);
  // Of ten consecutive pages six are "api", two "contents" and two "manual". Manual pages get a
  // section from 1 to 9 and no book, the others a book and no section.
  unsigned kind = i % 10;
  page.kind = kind < 6 ? "api" : kind < 8 ? "contents" : "manual";
  if (page.kind == "manual")
    page.section = std::to_string(1 + i % 9);
  else
    page.book = name;
  return page;
}

/* One page of HTML with the markup of generated documentation: a style, a
 * script, navigation links, headings, paragraphs with inline code and links,
 * lists and now and then a program listing. */
std::string bench_synthetic_html(const BenchVocabulary &vocabulary, size_t i) {
  // Seeded by the page number alone: the same page comes out whichever thread makes it, and
  // bench_synthetic_queries can make it again to take a phrase from it without reading the file.
  std::mt19937_64 rng(0x9e3779b97f4a7c15ull * (i + 1));
  // A log-normal length has many short pages and a few very long ones. The median is e^6.3, about
  // 545 words; the clamp below bounds the tails at 40 and 20000.
  std::lognormal_distribution<double> size(6.3, 0.8);
  size_t words = static_cast<size_t>(std::clamp(size(rng), 40.0, 20000.0));
  std::string title;
  int title_words = 2 + static_cast<int>(rng() % 4);
  for (int w = 0; w < title_words; w++)
    title += (w ? " " : "") + bench_capitalised(vocabulary.draw(rng));

  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                     "</title>\n<style>body { font-family: sans-serif } .note { color: #333 }"
                     "</style>\n<script>var page = " +
                     std::to_string(i) +
                     "; function nav(d) { location.href = d; }</script>\n</head><body>\n"
                     "<div class=\"navigation\"><a href=\"index.html\">Home</a> "
                     "<a href=\"prev.html\">Prev</a> <a href=\"next.html\">Next</a></div>\n<h1>" +
                     title + "</h1>\n";
  // Counts the drawn words of the body, tested between blocks and sentences. A block or sentence
  // once begun is finished, so a page can run somewhat over its length.
  size_t written = 0;
  bool phrase = i % 100 == 0;
  // One page in a thousand, numbers 7, 1007, 2007 and so on, is to hold BENCH_RARE, which makes it
  // a query with few matches.
  bool rare = i % 1000 == 7;
  while (written < words) {
    // One block in twenty is a heading, one a listing and one a list; the other seventeen are
    // paragraphs.
    int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      html +=
          "<h2>" + bench_capitalised(vocabulary.draw(rng)) + " " + vocabulary.draw(rng) + "</h2>\n";
      written += 2;
      continue;
    }
    if (kind == 1) {
      html += "<pre class=\"programlisting\">";
      for (int line = 0; line < 4; line++)
        html += "  " + vocabulary.draw(rng) + " = " + vocabulary.draw(rng) + "_" +
                vocabulary.draw(rng) + " (" + vocabulary.draw(rng) + ");\n";
      html += "</pre>\n";
      // Four lines of four drawn words each.
      written += 16;
      continue;
    }
    bool list = kind == 2;
    html += list ? "<ul>" : "<p>";
    int sentences = 1 + static_cast<int>(rng() % 5);
    for (int s = 0; s < sentences && written < words; s++) {
      // Five to twenty words a sentence.
      int length = 5 + static_cast<int>(rng() % 16);
      html += list ? "<li>" : "";
      // The word count of the page advances together with the word of the sentence, which is what
      // brings the outer loops to their end.
      for (int w = 0; w < length; w++, written++) {
        const std::string &word = vocabulary.draw(rng);
        if (w > 0)
          html += ' ';
        // One word in forty becomes inline code and one a link. Such a word keeps its lower case
        // even at the start of a sentence.
        unsigned markup = rng() % 40;
        if (markup == 0)
          html += "<code class=\"function\">" + word + "()</code>";
        else if (markup == 1)
          html += "<a href=\"" + word + ".html\">" + word + "</a>";
        else
          html += w == 0 ? bench_capitalised(word) : word;
      }
      // Goes into the first sentence of the page's first paragraph or list; clearing the flag
      // keeps it from being inserted again. The added words aren't counted in written.
      if (phrase && s == 0) {
        html += std::string(" to ") + BENCH_PHRASE;
        phrase = false;
      }
      if (rare && s == 0) {
        html += std::string(" ") + BENCH_RARE;
        rare = false;
      }
      html += list ? ".</li>" : ". ";
    }
    html += list ? "</ul>\n" : "</p>\n";
  }
  return html + "<div class=\"footer\">Generated documentation</div>\n</body></html>\n";
}

/* Makes the corpus once; later runs reuse it. */
std::vector<FulltextOwnedPage> bench_make_corpus(const std::string &root, size_t count,
                                                 const BenchVocabulary &vocabulary,
                                                 double &made_ms) {
  // Filled even when the files are reused, because the descriptions of the pages aren't stored
  // with them.
  std::vector<FulltextOwnedPage> pages;
  for (size_t i = 0; i < count; i++)
    pages.push_back(bench_synthetic_page(root, i));
  std::string stamp = root + "/" + BENCH_CORPUS_STAMP;
  // The number of pages is part of the stamp, so a run with another --pages makes the corpus anew
  // instead of indexing files that are absent.
  std::string expected =
      "version " + std::to_string(BENCH_CORPUS_VERSION) + " pages " + std::to_string(count) + "\n";
  g_autofree char *found = nullptr;
  double start = bench_now_ms();
  if (g_file_get_contents(stamp.c_str(), &found, nullptr, nullptr) && expected == found) {
    // Tells main that nothing was generated, so that it prints no time for it.
    made_ms = -1;
    return pages;
  }
  // Everything below root goes when the stamp doesn't match. A directory given with --corpus must
  // therefore hold nothing but the corpus.
  bench_remove_tree(root);
  // The directories must exist before the threads start, since g_file_set_contents doesn't create
  // the parents of a file.
  for (size_t b = 0; b < 500; b++) {
    char dir[64];
    snprintf(dir, sizeof dir, "/book%03zu", b);
    g_mkdir_with_parents((root + dir).c_str(), 0755);
  }
  // Each increment hands out one page number, so no two threads write the same file. The
  // vocabulary and the page list are just read meanwhile and need no lock.
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  // hardware_concurrency() may answer 0 when the number is unknown; one thread is started even
  // then.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); t++)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < count;) {
        std::string html = bench_synthetic_html(vocabulary, i);
        g_file_set_contents(pages[i].path.c_str(), html.data(), html.size(), nullptr);
      }
    });
  // Joined before the stamp is written, as the stamp vouches for the pages being there.
  for (std::thread &thread : threads)
    thread.join();
  g_file_set_contents(stamp.c_str(), expected.c_str(), -1, nullptr);
  made_ms = bench_now_ms() - start;
  return pages;
}

/* ---- The machine's own pages ---- */

void bench_collect_html(const std::string &root, const std::string &dir,
                        std::unordered_set<std::string> &seen,
                        std::vector<FulltextOwnedPage> &pages) {
  // A directory that can't be opened is passed over, so a root missing on this machine just adds
  // no pages.
  GDir *listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr)
    return;
  for (const char *name; (name = g_dir_read_name(listing)) != nullptr;) {
    std::string path = dir + "/" + name;
    struct stat info;
    // stat follows symbolic links: linked files and directories are taken in, dangling links are
    // skipped.
    if (stat(path.c_str(), &info) != 0)
      continue;
    if (S_ISDIR(info.st_mode)) {
      // A directory is remembered by its resolved path, which ends the recursion when links form a
      // cycle. The "dir:" prefix keeps these entries apart from those of files in the same set.
      g_autofree char *real = realpath(path.c_str(), nullptr);
      if (real != nullptr && seen.insert(std::string("dir:") + real).second)
        bench_collect_html(root, path, seen, pages);
      continue;
    }
    if (!S_ISREG(info.st_mode) ||
        !(g_str_has_suffix(name, ".html") || g_str_has_suffix(name, ".htm")))
      continue;
    // A page reached by several links is indexed once, under its resolved path.
    g_autofree char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr || !seen.insert(real).second)
      continue;
    FulltextOwnedPage page;
    page.path = real;
    page.url = std::string("file://") + real;
    // Taken from the path as walked, since the resolved one may lie outside root. The first
    // component below root is the book: /usr/share/doc/foo/html/index.html gives "foo". A page
    // directly in root gets its own file name.
    std::string relative = path.substr(root.size() + 1);
    page.book = relative.substr(0, relative.find('/'));
    // Of the roots main passes, /usr/share/doc gives "contents"; the gtk-doc and devhelp ones give
    // "api".
    page.kind = root.find("doc") != std::string::npos && root.find("gtk-doc") == std::string::npos
                    ? "contents"
                    : "api";
    pages.push_back(page);
  }
  g_dir_close(listing);
}

/* mandoc's terminal output of a manual page source, as the window is to
 * index manual pages: on the indexer's extraction threads. posix_spawn, not
 * g_spawn_sync: GLib forks, and a fork copies the page tables of the whole
 * process under its memory lock, which serialises the threads' spawns and
 * stalls the main loop for as long as it takes. */
char *bench_mandoc_read(const char *path, gsize max_bytes, gsize *length, gpointer) {
  int out[2];
  // Close-on-exec matters because several threads spawn at once: a child of another thread that
  // inherited the write end would hold this pipe open, and the read below wouldn't see its end.
  // The copy that dup2 makes for standard output stays open in mandoc.
  if (pipe2(out, O_CLOEXEC) != 0)
    return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char *argv[] = {"mandoc", "-Tutf8", path, nullptr};
  pid_t pid = -1;
  // posix_spawnp answers an error number instead of setting errno. When it isn't 0 there is no
  // child: the read loop is skipped and nothing is waited for.
  int failed = posix_spawnp(&pid, "mandoc", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or read() would wait for ever instead of answering 0
  // once mandoc is done.
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; failed == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      break;
    // Text beyond max_bytes is read and thrown away. Stopping early would leave mandoc blocked on
    // a full pipe or end it by a signal.
    if (text.size() < max_bytes)
      text.append(buffer, std::min<size_t>(static_cast<size_t>(n), max_bytes - text.size()));
  }
  close(out[0]);
  if (failed != 0)
    return nullptr;
  // Collects the child so that no zombie stays behind. Its exit status isn't looked at: whatever
  // text arrived is the result.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *length = text.size();
  // One byte more than length is copied, the terminator of the string, so the result can also be
  // used as a C string. It belongs to the caller, who releases it with g_free.
  return static_cast<char *>(g_memdup2(text.data(), text.size() + 1));
}

/* The manual page sources under /usr/share/man/man*, English only. */
std::vector<FulltextOwnedPage> bench_collect_manual() {
  std::vector<FulltextOwnedPage> pages;
  const char *root = "/usr/share/man";
  GDir *sections = g_dir_open(root, 0, nullptr);
  if (sections == nullptr)
    return pages;
  for (const char *name; (name = g_dir_read_name(sections)) != nullptr;) {
    // Takes man1, man3 and the like; directories of translations are named after a language and
    // fall out here. What follows "man" becomes the section.
    if (strncmp(name, "man", 3) != 0 || name[3] == '\0')
      continue;
    std::string dir = std::string(root) + "/" + name;
    GDir *files = g_dir_open(dir.c_str(), 0, nullptr);
    if (files == nullptr)
      continue;
    for (const char *file; (file = g_dir_read_name(files)) != nullptr;) {
      FulltextOwnedPage page;
      page.path = dir + "/" + file;
      std::string base = file;
      // The suffix goes from the title alone; page.path keeps it, as it has to name the real file.
      // "ls.1.gz" becomes "ls.1", then the title "ls(1)" and the address "man:ls(1)".
      if (g_str_has_suffix(file, ".gz"))
        base.resize(base.size() - 3);
      // The last dot separates the section, so a name with dots of its own stays whole:
      // "systemd.unit.5" gives "systemd.unit(5)".
      size_t dot = base.rfind('.');
      page.title =
          dot != std::string::npos ? base.substr(0, dot) + "(" + base.substr(dot + 1) + ")" : base;
      page.url = "man:" + page.title;
      page.kind = "manual";
      page.section = name + 3;
      // Marks a page whose text comes from bench_mandoc_read instead of being parsed as HTML.
      page.format = FULLTEXT_FORMAT_READER;
      pages.push_back(page);
    }
    g_dir_close(files);
  }
  g_dir_close(sections);
  return pages;
}

/* ---- Runs ---- */

struct BenchBuild {
  // Stays -1 until a build is timed; bench_fts5 compares against the figures when this is above 0.
  double ms = -1;
  FulltextProgress progress{};
  double longest_gap_ms = 0; /* the longest the main loop went without turning */
  double cpu_s = 0;
};

gboolean bench_on_tick(gpointer data) {
  // first is the time of the previous tick, second the longest interval so far. Anything that
  // holds up the main loop delays the next tick and so shows as a longer interval.
  auto *state = static_cast<std::pair<double, double> *>(data);
  double now = bench_now_ms();
  state->second = std::max(state->second, now - state->first);
  state->first = now;
  return G_SOURCE_CONTINUE;
}

// Keeps the latest report in the caller's record, whose state ends the wait in bench_index.
void bench_on_progress(const FulltextProgress *progress, gpointer data) {
  *static_cast<FulltextProgress *>(data) = *progress;
}

/* Indexes the pages into dir with the main loop turning, as the window will. */
BenchBuild bench_index(const std::string &dir, const std::vector<FulltextOwnedPage> &pages,
                       guint threads, guint shards = bench_shards) {
  std::vector<FulltextPage> list = fulltext_page_list(pages);
  // The fields are set by position and must follow the order of the struct. The default argument
  // for shards is read at each call, so a --shards parsed by main applies to the builds that don't
  // name a number.
  FulltextOptions options = {nullptr, threads, bench_batch, bench_mandoc_read, nullptr, shards};
  BenchBuild build;
  // Until the first report arrives the wait below sees this zeroed record, so its state has to
  // count as a build under way.
  FulltextProgress last{};
  std::pair<double, double> ticks{bench_now_ms(), 0};
  guint tick = g_timeout_add(1, bench_on_tick, &ticks);
  double cpu = bench_cpu_seconds();
  double start = bench_now_ms();
  FulltextIndexer *indexer = fulltext_indexer_start(dir.c_str(), list.data(), list.size(), &options,
                                                    bench_on_progress, &last);
  // The iteration may block, but the timer wakes it about once a millisecond.
  while (last.state == FULLTEXT_STATE_STARTING || last.state == FULLTEXT_STATE_RUNNING)
    g_main_context_iteration(nullptr, TRUE);
  // Both clocks are read before the indexer is freed, so the clean-up isn't part of the figures.
  build.ms = bench_now_ms() - start;
  build.cpu_s = bench_cpu_seconds() - cpu;
  // The indexer was given the address of last, a local variable, and so has to go before this
  // function returns.
  fulltext_indexer_free(indexer);
  g_source_remove(tick);
  build.progress = last;
  /* The timer fires every millisecond: what is over that is the loop's stall. */
  build.longest_gap_ms = std::max(0.0, ticks.second - 1.0);
  return build;
}

std::vector<double> bench_time_queries(FulltextSearcher *searcher,
                                       const std::vector<std::string> &queries, int rounds,
                                       double &hits) {
  std::vector<double> times;
  long total = 0;
  for (const std::string &query : queries) /* warm-up */
    fulltext_results_free(fulltext_searcher_search(searcher, query.c_str(), BENCH_HITS));
  for (int round = 0; round < rounds; round++)
    for (const std::string &query : queries) {
      double start = bench_now_ms();
      FulltextResults *results = fulltext_searcher_search(searcher, query.c_str(), BENCH_HITS);
      // The clock stops before the results are read and freed; the time is that of the search call
      // alone.
      times.push_back(bench_now_ms() - start);
      total += results->estimated;
      fulltext_results_free(results);
    }
  // The mean of the estimated matches per timed search; with no rounds or no queries there is
  // nothing to divide by.
  hits = times.empty() ? 0 : static_cast<double>(total) / times.size();
  return times;
}

/* Xapian's match alone (parse, BM25, the top 20 documents), without reading
 * records or making snippets: what the search costs below the library. */
std::vector<double> bench_time_matches(const std::string &dir,
                                       const std::vector<std::string> &queries, int rounds) {
  Xapian::Database db = bench_open_shards(dir);
  Xapian::QueryParser parser = bench_query_parser(db);
  std::vector<double> times;
  // Round 0 warms the caches and isn't recorded: 3 rounds make four passes and three times per
  // query, as many as bench_time_queries returns.
  for (int round = 0; round <= rounds; round++)
    for (const std::string &query : queries) {
      double ms = bench_time_match(db, parser, query, BENCH_HITS);
      if (round > 0)
        times.push_back(ms);
    }
  return times;
}

void bench_print_queries(const char *label, FulltextSearcher *searcher, const std::string &dir,
                         const std::vector<std::string> &queries, int rounds) {
  // Filled through the reference by bench_time_queries, so that call must come before the
  // printing.
  double hits = 0;
  BenchSpread full = bench_spread(bench_time_queries(searcher, queries, rounds, hits));
  BenchSpread match = bench_spread(bench_time_matches(dir, queries, rounds));
  printf("  %-22s %4zu queries: median %6.2f ms, p95 %6.2f ms, max %6.2f ms (goal p95 < 20);"
         " Xapian match alone %5.2f / %5.2f ms; ~%.0f matches\n",
         label, queries.size(), full.median, full.p95, full.max, match.median, match.p95, hits);
}

struct BenchQueries {
  std::vector<std::string> common;
  std::vector<std::string> rare;
  std::vector<std::string> phrases;     /* runs of two or three words taken from pages */
  std::vector<std::string> top_phrases; /* two of the thirty most frequent words: the worst case */
};

/* Two or three words that follow each other in the text of a page. */
std::string bench_phrase_from(const std::string &html, size_t seed) {
  // The phrase is taken from the text the library extracts, so that it can follow words as the
  // index has them and not the markup.
  FulltextText text;
  fulltext_text_from_html(html.data(), html.size(), &text);
  std::vector<std::string> words;
  std::string word;
  // The loop also visits the terminating NUL, so a word that ends the text is stored before the
  // break.
  for (const char *c = text.body;; c++) {
    if (*c != '\0' && g_ascii_isalpha(*c)) {
      word += g_ascii_tolower(*c);
      continue;
    }
    if (!word.empty())
      words.push_back(word);
    word.clear();
    if (*c == '\0')
      break;
    // An empty entry marks the break: "a list, then" becomes "a", "list", "", "then". A space adds
    // none, so words around it stay neighbours.
    if (*c != ' ')
      words.push_back(""); /* punctuation ends a phrase */
  }
  fulltext_text_clear(&text);
  // Even seeds ask for two words, odd ones for three.
  size_t length = 2 + seed % 2;
  for (size_t tries = 0; tries < words.size() && words.size() > length; tries++) {
    // Starts at a place given by the seed and moves on by one at each try, wrapping round. With 10
    // words and seed 5 the length is 3 and the start 155 % 7 = 1, so words 1 to 3 are tried. The
    // loop's condition keeps the divisor above 0 and the last word in range.
    size_t at = (seed * 31 + tries) % (words.size() - length);
    std::string phrase;
    bool whole = true;
    for (size_t w = 0; w < length; w++) {
      // A run that holds an empty entry crosses punctuation and is rejected.
      whole = whole && !words[at + w].empty();
      phrase += (w ? " " : "") + words[at + w];
    }
    if (whole)
      return "\"" + phrase + "\"";
  }
  // Reached when the text is too short or has no unbroken run.
  return "\"" + std::string(BENCH_PHRASE) + "\"";
}

BenchQueries bench_synthetic_queries(const BenchVocabulary &vocabulary, size_t count,
                                     size_t pages) {
  BenchQueries queries;
  // A fixed seed, so that figures of different runs are for the same queries.
  std::mt19937 rng(99);
  for (size_t i = 0; i < count; i++) {
    /* One or two of the fifty most frequent words. */
    std::string query = vocabulary.words[rng() % 50];
    if (i % 2)
      query += " " + vocabulary.words[rng() % 50];
    queries.common.push_back(query);
    /* Words near the end of the ranking: a few dozen pages each. */
    queries.rare.push_back(i == 0 ? std::string(BENCH_RARE)
                                  : vocabulary.words[30000 + rng() % 10000]);
    // The stride spreads the queries over the corpus: with 50000 pages, query 7 takes page 55433 %
    // 50000 = 5433. std::max avoids a division by zero when there are no pages.
    size_t page = (i * 7919) % std::max<size_t>(pages, 1);
    queries.phrases.push_back(i == 0
                                  ? "\"" + std::string(BENCH_PHRASE) + "\""
                                  : bench_phrase_from(bench_synthetic_html(vocabulary, page), i));
    queries.top_phrases.push_back("\"" + vocabulary.words[rng() % 30] + " " +
                                  vocabulary.words[rng() % 30] + "\"");
  }
  return queries;
}

/* Rare words of a real database: terms in one to three documents. */
std::vector<std::string> bench_rare_terms(const std::string &dir, size_t count) {
  std::vector<std::string> terms;
  Xapian::Database db = bench_open_shards(dir);
  std::vector<std::string> all;
  for (Xapian::TermIterator t = db.allterms_begin("a"); t != db.allterms_end("z"); ++t) {
    const std::string &term = *t;
    // Keeps plain words of five letters or more; terms with capitals, digits or other characters
    // are left out.
    if (t.get_termfreq() <= 3 && term.size() > 4 &&
        std::all_of(term.begin(), term.end(), [](char c) { return g_ascii_islower(c); }))
      all.push_back(term);
  }
  // Strides through the candidates instead of taking neighbours. With fewer candidates than count,
  // terms repeat; with none, the answer is empty.
  for (size_t i = 0; i < count && !all.empty(); i++)
    terms.push_back(all[(i * 7919) % all.size()]);
  return terms;
}

void bench_report_build(const char *label, const BenchBuild &build, size_t pages,
                        long long source_bytes) {
  // The cores figure is CPU time over wall time: 40 CPU seconds in 10 s of wall time print as 4.0.
  // The sources count as they lie on disk, so compressed manual pages enter with their compressed
  // size.
  double seconds = build.ms / 1000.0;
  printf(
      "  %-22s %10.1f s for %zu pages: %.0f pages/s, %.1f MB/s of sources, CPU %.1f s (%.1f cores);"
      " main loop's longest stall %.1f ms\n",
      label, seconds, pages, pages / seconds, source_bytes / 1e6 / seconds, build.cpu_s,
      build.cpu_s / seconds, build.longest_gap_ms);
}

/* ---- SQLite FTS5 on the same pages, for comparison ---- */

#ifdef HINTOR_BENCH_FTS5
struct Fts5Row {
  std::string url, title, body;
};

/* FTS5 on the text of the pages; with the figures of hintor's full build of
 * the same pages (hintor, when not NULL) beside its own. */
void bench_fts5(const std::string &path, const std::vector<FulltextOwnedPage> &pages,
                const BenchQueries &queries, int rounds, const BenchBuild *hintor) {
  // A database left by an earlier run already has the table, and creating it again would fail.
  unlink(path.c_str());
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    printf("  SQLite FTS5: cannot open %s\n", path.c_str());
    return;
  }
  // Both settings reduce the syncing to disk. With the write-ahead log, new content may still be
  // outside the main file, which is why it is checkpointed before the size is read.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
               nullptr);
  if (sqlite3_exec(db,
                   "CREATE VIRTUAL TABLE pages USING fts5(url UNINDEXED, title, body, "
                   "tokenize = 'porter unicode61')",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection and has to be printed before closing it.
    printf("  SQLite FTS5: not available (%s)\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  /* The text first, extracted on every core as the indexer does and kept
   * in memory; then SQLite indexes it on one thread, which alone is timed. */
  double extract_start = bench_now_ms();
  // Sized in advance: each thread writes just the rows it drew, so no lock is needed and the rows
  // keep the order of the pages.
  std::vector<Fts5Row> rows(pages.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); t++)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < pages.size();) {
        FulltextText text;
        if (pages[i].format == FULLTEXT_FORMAT_READER) {
          gsize length = 0;
          g_autofree char *data =
              bench_mandoc_read(pages[i].path.c_str(), FULLTEXT_MAX_READ_BYTES, &length, nullptr);
          // When mandoc couldn't be run there is no data; length 0 then makes it an empty text,
          // and the page still gets a row.
          fulltext_text_from_plain(data, data != nullptr ? length : 0, &text);
        } else {
          fulltext_text_from_file(pages[i].path.c_str(), FULLTEXT_FORMAT_HTML, &text);
        }
        // The strings are copied into the row before the extracted text is cleared.
        rows[i] = {pages[i].url, text.title != nullptr ? text.title : "",
                   text.body != nullptr ? text.body : ""};
        fulltext_text_clear(&text);
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  double extract_seconds = (bench_now_ms() - extract_start) / 1000.0;

  double cpu = bench_cpu_seconds();
  double start = bench_now_ms();
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO pages (url, title, body) VALUES (?, ?, ?)", -1, &insert,
                     nullptr);
  // One transaction spans many rows; otherwise each insert would be committed by itself, and the
  // commits would weigh on the time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  size_t written = 0;
  for (const Fts5Row &row : rows) {
    // SQLITE_STATIC makes SQLite use the strings without copying them. The rows aren't changed
    // during the loop, so the pointers hold until the next bind.
    sqlite3_bind_text(insert, 1, row.url.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, row.title.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, row.body.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(insert) == SQLITE_DONE)
      written++;
    sqlite3_reset(insert);
    // A new transaction begins after each 2000 rows written, which bounds how much one commit
    // carries.
    if (written % 2000 == 0)
      sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  // Moves the log into the main file and empties it. It is inside the timed part, and without it
  // the size printed below could miss content.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  double seconds = (bench_now_ms() - start) / 1000.0;
  double cpu_seconds = bench_cpu_seconds() - cpu;
  // Gives the extracted text back before the queries are timed.
  rows.clear();
  rows.shrink_to_fit();
  struct stat info;
  stat(path.c_str(), &info);
  printf("  %-22s %10.1f s for %zu pages of extracted text, one thread (CPU %.1f s; the "
         "extraction before it, not counted, %.1f s on every core); database %.0f MB (text kept "
         "whole, for snippets)\n",
         "SQLite FTS5 build", seconds, written, cpu_seconds, extract_seconds, info.st_size / 1e6);
  if (hintor != nullptr && hintor->ms > 0) {
    // A build of 30 s against 20 s for SQLite prints as 1.50.
    double wall = hintor->ms / 1000.0;
    printf("  %-22s %10.2f x FTS5 on one thread (goal <= 2.0); cores busy %.1f of %u "
           "(CPU-s / wall-s, goal near %u)\n",
           "full build", wall / seconds, hintor->cpu_s / wall, g_get_num_processors(),
           g_get_num_processors());
  }

  sqlite3_stmt *search = nullptr;
  // Column 2 is the body, shortened to at most 24 tokens. The weights of bm25 follow the columns:
  // url 0, title 5, body 1. Better matches have lower values, so the ascending order puts the best
  // first.
  sqlite3_prepare_v2(db,
                     "SELECT url, title, snippet(pages, 2, '<b>', '</b>', '…', 24) FROM pages "
                     "WHERE pages MATCH ? ORDER BY bm25(pages, 0.0, 5.0, 1.0) LIMIT 20",
                     -1, &search, nullptr);
  const std::pair<const char *, const std::vector<std::string> *> sets[] = {
      {"FTS5 common words", &queries.common},
      {"FTS5 rare words", &queries.rare},
      {"FTS5 phrases", &queries.phrases},
      {"FTS5 top-word phrases", &queries.top_phrases}};
  for (const auto &set : sets) {
    // The real corpora have no top-word phrases; an empty set would print figures of -1.
    if (set.second->empty())
      continue;
    std::vector<double> times;
    for (int round = 0; round <= rounds; round++)
      for (const std::string &query : *set.second) {
        double t0 = bench_now_ms();
        sqlite3_bind_text(search, 1, query.c_str(), -1, SQLITE_STATIC);
        // The rows are stepped through to the end though nothing is read from them, so that the
        // work of fetching all the hits is in the time.
        while (sqlite3_step(search) == SQLITE_ROW) {
        }
        sqlite3_reset(search);
        if (round > 0)
          times.push_back(bench_now_ms() - t0);
      }
    BenchSpread spread = bench_spread(times);
    printf("  %-22s %4zu queries: median %6.2f ms, p95 %6.2f ms, max %6.2f ms\n", set.first,
           set.second->size(), spread.median, spread.p95, spread.max);
  }
  // sqlite3_close refuses a connection that still has statements, so this comes first.
  sqlite3_finalize(search);
  sqlite3_close(db);
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  unlink((path + "-shm").c_str());
}
#endif

/* The whole sequence on one set of pages; answers the full build's figures. */
BenchBuild bench_corpus(const char *name, const std::vector<FulltextOwnedPage> &pages,
                        const std::string &db, const BenchQueries &queries, guint threads,
                        int rounds, size_t single) {
  long long source = 0;
  for (const FulltextOwnedPage &page : pages) {
    struct stat info;
    if (stat(page.path.c_str(), &info) == 0)
      source += info.st_size;
  }
  printf("%s: %zu pages, %.0f MB of sources\n", name, pages.size(), source / 1e6);
  // Makes the first build a full one. The five builds after it rely on finding its database, so it
  // must stay in place between them.
  bench_remove_tree(db);
  // The peak covers the whole process so far. bench_real has built the same pages once before, so
  // its figure shows just what goes beyond that.
  long rss_before = bench_rss_peak_kib();
  BenchBuild full = bench_index(db, pages, threads);
  bench_report_build("full build, all cores", full, full.progress.done, source);
  printf("  %-22s %10.0f MB (%.1f KB a page), peak memory %+ld MiB\n", "database size",
         bench_tree_bytes(db) / 1e6, bench_tree_bytes(db) / 1e3 / std::max<size_t>(pages.size(), 1),
         (bench_rss_peak_kib() - rss_before) / 1024);
  if (full.progress.state != FULLTEXT_STATE_DONE)
    printf("  (the build ended in state %d)\n", full.progress.state);

  std::vector<double> again;
  FulltextProgress unchanged{};
  // The pages haven't changed since the full build, so these runs time the check for changes. The
  // counts printed are those of the last run.
  for (int run = 0; run < 5; run++) {
    BenchBuild incremental = bench_index(db, pages, threads);
    again.push_back(incremental.ms);
    unchanged = incremental.progress;
  }
  printf("  %-22s %10.1f ms median of 5 (goal < 1000): %u unchanged, %u indexed\n",
         "incremental, no change", bench_median(again), unchanged.unchanged, unchanged.total);

  FulltextSearcher *searcher = fulltext_searcher_new(db.c_str());
  // Started after the searcher is made, so that call isn't counted. This search has to come before
  // the query sets, which would warm the caches for it.
  double open_start = bench_now_ms();
  fulltext_results_free(fulltext_searcher_search(searcher, "function", BENCH_HITS));
  printf("  %-22s %10.1f ms (first search after opening, snippets included)\n", "first query",
         bench_now_ms() - open_start);
  bench_print_queries("common words", searcher, db, queries.common, rounds);
  bench_print_queries("rare words", searcher, db, queries.rare, rounds);
  bench_print_queries("phrases", searcher, db, queries.phrases, rounds);
  if (!queries.top_phrases.empty())
    bench_print_queries("phrases of top words", searcher, db, queries.top_phrases, rounds);
  fulltext_searcher_free(searcher);

  if (single > 0) {
    // The first pages of the corpus, or all of them if there are fewer than asked for.
    std::vector<FulltextOwnedPage> part(pages.begin(),
                                        pages.begin() + std::min(single, pages.size()));
    long long part_source = 0;
    for (const FulltextOwnedPage &page : part) {
      struct stat info;
      if (stat(page.path.c_str(), &info) == 0)
        part_source += info.st_size;
    }
    // A directory of its own, since the shard count differs from that of the main database.
    std::string single_db = db + "-single";
    bench_remove_tree(single_db);
    BenchBuild one = bench_index(single_db, part, threads, 1);
    bench_report_build("one shard, one writer", one, one.progress.done, part_source);
    bench_remove_tree(single_db);
  }
  return full;
}

/* The sequence on pages of this machine, with queries of its kind of text;
 * rare words are terms of one to three pages of a first build. */
void bench_real(const char *name, const std::vector<FulltextOwnedPage> &pages,
                const std::string &db, const std::vector<const char *> &common,
                const std::vector<const char *> &phrases, guint threads, int rounds, bool fts5) {
  BenchQueries queries;
  for (size_t i = 0; i < 50; i++) {
    size_t n = common.size();
    // The first queries are the single words, the later ones pairs: with ten words, i = 12 joins
    // word 2 and word 37 % 10 = 7. The list repeats itself in tens after that. Neither common nor
    // phrases may be empty, as their sizes are divisors.
    queries.common.push_back(std::string(common[i % n]) +
                             (i >= n ? std::string(" ") + common[(i * 3 + 1) % n] : ""));
    queries.phrases.push_back(phrases[i % phrases.size()]);
  }
  bench_remove_tree(db);
  // Serves to find the rare terms; its figures are dropped, and bench_corpus removes the database
  // and builds it again.
  bench_index(db, pages, threads);
  queries.rare = bench_rare_terms(db, 50);
  // The last argument, 0, leaves out the run with one shard.
  BenchBuild full = bench_corpus(name, pages, db, queries, threads, rounds, 0);
  bench_remove_tree(db);
#ifdef HINTOR_BENCH_FTS5
  if (fts5)
    bench_fts5(db + "-fts5.sqlite", pages, queries, rounds, &full);
#else
  (void)fts5;
  (void)full;
#endif
}

} // namespace

int main(int argc, char **argv) {
  size_t count = 50000;
  guint threads = 0;
  int rounds = 3;
  size_t query_count = 100;
  // Pages for the run with one shard; 0 leaves that run out.
  size_t single = 5000;
  bool synthetic = true, real = true, fts5 = true, manual = false;
  const char *tmp = g_getenv("TMPDIR");
  // The version in the name gives a changed corpus a directory of its own. An empty TMPDIR counts
  // as unset.
  std::string corpus = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                       "/hintor-bench-fulltext-" + std::to_string(BENCH_CORPUS_VERSION);
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // An option that needs a value but stands last matches none of the branches and ends in the
    // usage text with status 1.
    bool more = i + 1 < argc;
    if (arg == "--pages" && more)
      count = strtoul(argv[++i], nullptr, 10);
    else if (arg == "--corpus" && more)
      corpus = argv[++i];
    else if (arg == "--threads" && more)
      threads = static_cast<guint>(strtoul(argv[++i], nullptr, 10));
    else if (arg == "--shards" && more)
      bench_shards = static_cast<guint>(strtoul(argv[++i], nullptr, 10));
    else if (arg == "--batch" && more)
      bench_batch = static_cast<guint>(strtoul(argv[++i], nullptr, 10));
    else if (arg == "--rounds" && more)
      rounds = atoi(argv[++i]);
    else if (arg == "--single" && more)
      single = strtoul(argv[++i], nullptr, 10);
    else if (arg == "--no-synthetic")
      synthetic = false;
    else if (arg == "--no-real")
      real = false;
    else if (arg == "--no-fts5")
      fts5 = false;
    else if (arg == "--man")
      manual = true;
    else {
      fprintf(stderr,
              "usage: %s [--pages N] [--corpus DIR] [--threads N] [--shards N] [--batch N] "
              "[--rounds N] [--single N]\n"
              "       [--no-synthetic] [--no-real] [--no-fts5] [--man]\n",
              argv[0]);
      return 1;
    }
  }
  // Line buffering lets each figure appear when it is ready, even when the output goes to a file
  // or a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  g_autofree char *load = nullptr;
  // Where the file can't be read, load stays NULL and a question mark is printed.
  g_file_get_contents("/proc/loadavg", &load, nullptr, nullptr);
  printf("full-text benchmark on %u CPUs (Xapian %s), load average %.14s\n", g_get_num_processors(),
         Xapian::version_string(), load != nullptr ? load : "?");
  printf("(the indexer runs at the lowest priority: other work on the machine slows it)\n");
  // Beside the corpus and not inside it, so the database can be removed while the pages stay for
  // the next run.
  std::string work = corpus + "-db";

  if (synthetic) {
    // The same vocabulary makes the pages and the queries, so the words asked for come from the
    // ranking the pages were drawn from.
    BenchVocabulary vocabulary;
    double made_ms = 0;
    std::vector<FulltextOwnedPage> pages = bench_make_corpus(corpus, count, vocabulary, made_ms);
    if (made_ms >= 0)
      printf("generated corpus %s in %.1f s\n", corpus.c_str(), made_ms / 1000);
    BenchQueries queries = bench_synthetic_queries(vocabulary, query_count, pages.size());
    BenchBuild full =
        bench_corpus("synthetic corpus", pages, work, queries, threads, rounds, single);
#ifdef HINTOR_BENCH_FTS5
    if (fts5)
      bench_fts5(corpus + "-fts5.sqlite", pages, queries, rounds, &full);
#else
    (void)full;
#endif
    bench_remove_tree(work);
  }

  if (real) {
    std::vector<FulltextOwnedPage> pages;
    // Shared by the three roots: a page that one root links to in another is taken once, with the
    // book and kind of the root that reached it first.
    std::unordered_set<std::string> seen;
    for (const char *root :
         {"/usr/share/doc", "/usr/share/gtk-doc/html", "/usr/share/devhelp/books"})
      bench_collect_html(root, root, seen, pages);
    bench_real("this machine's HTML pages (/usr/share/doc, gtk-doc, devhelp)", pages,
               work + "-real",
               {"function", "the", "file", "returns", "gtk", "value", "string", "default", "window",
                "error"},
               {"\"return value\"", "\"see also\"", "\"for example\"", "\"the default\"",
                "\"if the\"", "\"this function\"", "\"free software\"", "\"is set\"",
                "\"command line\"", "\"signal handler\""},
               threads, rounds, fts5);
  }
  if (manual)
    bench_real("this machine's manual pages through mandoc -Tutf8 (/usr/share/man/man*)",
               bench_collect_manual(), work + "-man",
               {"file", "the", "option", "command", "directory", "default", "user", "output",
                "error", "system"},
               {"\"list directory contents\"", "\"exit status\"", "\"see also\"",
                "\"standard output\"", "\"regular expression\"", "\"configuration file\"",
                "\"if the\"", "\"the default\"", "\"command line\"", "\"environment variable\""},
               threads, rounds, fts5);
  return 0;
}
