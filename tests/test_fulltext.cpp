/* The full-text engine on corpora made by the tests: extraction, queries,
 * ranking, incremental runs, damaged databases, a second reader, a writer
 * killed mid-way, hostile pages and a cache that cannot be written. */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <xapian.h>

#include "capture.h"
#include "fulltext.h"
#include "fulltext_page.h"
#include "support.h"

namespace {

// Title and body go into the markup as they are, with no escaping, so a test that wants a literal
// sign in the page must pass an entity, as the corpus does with "a &lt; b &amp; c".
std::string html_page(const std::string &title, const std::string &body) {
  return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><p>" + body +
         "</p></body></html>\n";
}

/* Writes an HTML page into the tree and answers its record. */
FulltextOwnedPage html_page(const TestTree &tree, const std::string &name, const std::string &title,
                            const std::string &body, const std::string &kind = "contents",
                            const std::string &book = "", const std::string &section = "") {
  // The title field of the record stays empty, so a title that a search answers for such a page
  // has to come from the page's own title element. The URL is built from the path, which lets
  // tests compare hits with entries[i].url.
  std::string path = tree.file("pages/" + name, html_page(title, body));
  return {path, "file://" + path, "", kind, book, section, FULLTEXT_FORMAT_HTML};
}

// Any state other than these two counts as an end, so busy, cancelled and unavailable runs also
// stop the waiting loops. A new intermediate state would have to be added here, or waits would
// stop too early.
bool is_final(FulltextState state) {
  return state != FULLTEXT_STATE_STARTING && state != FULLTEXT_STATE_RUNNING;
}

/* Everything the progress function saw. */
struct ProgressLog {
  std::vector<FulltextProgress> calls;
  // Set when the log is built, so a ProgressLog has to be created on the thread that turns the
  // main loop; built elsewhere, it would report correct calls as coming from the wrong thread.
  GThread *main_thread = g_thread_self();
  bool off_main_thread = false;
  int finals = 0;
  bool finished() const { return !calls.empty() && is_final(calls.back().state); }
};

void on_progress(const FulltextProgress *progress, gpointer data) {
  auto *log = static_cast<ProgressLog *>(data);
  // The struct is copied, not its address, so earlier calls keep their own numbers and can later
  // be compared with one another.
  log->calls.push_back(*progress);
  if (g_thread_self() != log->main_thread)
    log->off_main_thread = true;
  // Counted apart from finished(), which looks at the last call only: a run that reported its end
  // twice would still look finished, and only this count shows it.
  if (is_final(progress->state))
    log->finals++;
}

/* Runs an indexer to its end with the main loop turning, as the window does. */
FulltextProgress index_and_wait(const std::string &dir,
                                const std::vector<FulltextOwnedPage> &entries,
                                const FulltextOptions *options = nullptr,
                                ProgressLog *log_out = nullptr) {
  // The log and the page list are locals that the running indexer is handed, so the indexer is
  // freed before this function returns and they go out of scope.
  ProgressLog log;
  std::vector<FulltextPage> pages = fulltext_page_list(entries);
  FulltextIndexer *indexer =
      fulltext_indexer_start(dir.c_str(), pages.data(), pages.size(), options, on_progress, &log);
  // A non-fatal check, since ASSERT cannot be used in a function that returns a value. After a
  // timeout the indexer is still freed and the caller gets the last progress seen.
  EXPECT_TRUE(test_run_until([&] { return log.finished(); }, 120000));
  fulltext_indexer_free(indexer);
  if (log_out != nullptr)
    *log_out = log;
  // Calling back() on an empty vector is undefined. The stand-by answer is a state that is not
  // final, so a caller that expects DONE, or any other end, fails on it.
  if (log.calls.empty())
    return FulltextProgress{FULLTEXT_STATE_STARTING, 0, 0, 0, 0, 0};
  return log.calls.back();
}

/* Polls done() while the main loop turns, for states that no main-loop event
 * announces (another process's commits, the indexer's counters). */
bool poll_until(const std::function<bool()> &done, int timeout_ms = 60000) {
  // The monotonic clock counts microseconds, so 60000 ms becomes 60,000,000. The 64-bit constant
  // makes the multiplication 64-bit; in a 32-bit int it would overflow from about 2,147 seconds
  // on.
  gint64 end = g_get_monotonic_time() + timeout_ms * G_GINT64_CONSTANT(1000);
  // The condition is tested before the clock, so done() runs at least once even with a timeout of
  // 0, and a state reached during the last sleep still counts as success.
  while (!done()) {
    if (g_get_monotonic_time() > end)
      return false;
    // Dispatches whatever is pending on the default context without blocking; a blocking iteration
    // could sleep past the change being polled for, since no event announces it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

// The URLs keep the order of the hits, which the ranking test relies on. Nothing is reopened here,
// so a test that passes a searcher made earlier also checks that the searcher itself notices later
// commits.
std::vector<std::string> search_urls(FulltextSearcher *searcher, const std::string &query,
                                     guint max_hits = 50) {
  FulltextResults *results = fulltext_searcher_search(searcher, query.c_str(), max_hits);
  std::vector<std::string> urls;
  for (guint i = 0; i < results->n_hits; i++)
    urls.push_back(results->hits[i].url);
  // The strings were copied into the vector above, so they outlive the results they came from.
  fulltext_results_free(results);
  return urls;
}

// Makes a new searcher for one query and frees it, so the answer reflects the database as it is at
// this moment and no reader stays open between two indexing runs.
std::vector<std::string> search_urls(const std::string &dir, const std::string &query) {
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  std::vector<std::string> urls = search_urls(searcher, query);
  fulltext_searcher_free(searcher);
  return urls;
}

// Drops the order and any repeats, for checks that care only about which pages were found.
std::set<std::string> as_set(const std::vector<std::string> &urls) {
  return std::set<std::string>(urls.begin(), urls.end());
}

/* The documents of every shard of the database in dir. */
Xapian::doccount doc_count(const std::string &dir) {
  Xapian::doccount count = 0;
  // Counts shard0, shard1 and so on up to the first directory that is missing, so a gap hides the
  // shards after it and a database not yet made counts as 0.
  for (int i = 0;; i++) {
    std::string shard = dir + "/shard" + std::to_string(i);
    if (!g_file_test(shard.c_str(), G_FILE_TEST_IS_DIR))
      return count;
    // Opened with Xapian directly and read-only, so the count does not depend on the searcher
    // under test. A shard that cannot be opened throws, which fails the test.
    count += Xapian::Database(shard).get_doccount();
  }
}

/* A read function that holds back pages whose path has "slow" in it until
 * the gate opens, so that a test can hold an indexer mid-way. */
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  // Stays true once released, so a gate opened before a run lets its reads straight through, and
  // later runs can use the same gate again.
  bool open = false;
  void release() {
    // The flag changes under the mutex, so a reader cannot test it, miss the notification and then
    // sleep for good. All waiters are woken, since several indexer threads may be held at once.
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

// The unnamed size argument is ignored and the whole file is read. The buffer comes from
// g_file_get_contents and is handed to the caller; a file that cannot be read gives NULL.
char *gate_read(const char *path, gsize, gsize *length, gpointer data) {
  auto *gate = static_cast<Gate *>(data);
  // The search covers the whole path, not just the file name. reader_pages puts its prefix into
  // the name, which is how a test chooses the pages to hold.
  if (strstr(path, "slow") != nullptr) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // The predicate lets a reader pass at once when the gate is already open, and sends it back to
    // waiting after a spurious wake-up.
    gate->opened.wait(lock, [&] { return gate->open; });
  }
  char *contents = nullptr;
  if (!g_file_get_contents(path, &contents, length, nullptr))
    return nullptr;
  return contents;
}

/* A read function that takes its time, so that a run lasts a while. */
char *slow_read(const char *path, gsize, gsize *length, gpointer) {
  // Two milliseconds a page: with one thread, the 1500 pages of the killed-writer test take at
  // least three seconds, enough to see some commits and still catch the writer at work.
  g_usleep(2000);
  char *contents = nullptr;
  if (!g_file_get_contents(path, &contents, length, nullptr))
    return nullptr;
  return contents;
}

/* Plain-text pages read through a reader function, named for the gate. */
std::vector<FulltextOwnedPage> reader_pages(const TestTree &tree, const std::string &prefix,
                                            int count, const std::string &words) {
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < count; i++) {
    std::string name = prefix + std::to_string(i) + ".txt";
    // Each page shares the given words and has one word of its own, "page" and its number, so a
    // test can count all pages with one query and find a single one with another, such as
    // page1499.
    std::string path = tree.file("pages/" + name, words + " page" + std::to_string(i) + " number " +
                                                      std::to_string(i) + "\n");
    // The reader format sends the page through the read function in the options, where a gate or a
    // delay can act on it. The listed title is the file name.
    entries.push_back({path, "file://" + path, name, "manual", "", "1", FULLTEXT_FORMAT_READER});
  }
  return entries;
}

/* ---- Extraction ---- */

struct ExtractCase {
  const char *name;
  bool html;
  std::string input;
  const char *title;                 /* expected title, or NULL for any */
  // Looked for as plain substrings of the body, not as whole words, so an entry can span words to
  // check the spacing between them, as "foobar baz" does for inline and block elements.
  std::vector<const char *> has;     /* the body holds each */
  std::vector<const char *> has_not; /* the body holds none */
  bool skipped;
};

// The accented letter takes two bytes, so a cut made at a byte count can fall inside a character.
// The loop overshoots the size asked for by less than one paragraph, plus the closing tags.
std::string big_html(size_t bytes) {
  std::string page = "<html><head><title>Big</title></head><body>";
  while (page.size() < bytes)
    page += "<p>caf\xc3\xa9 lorem ipsum dolor sit amet</p>\n";
  return page + "</body></html>";
}

TEST(FulltextExtract, Cases) {
  // The multiplier is odd, so the low byte runs through all 256 values before it repeats: 0, 239,
  // 222 and so on. The 4096 bytes therefore hold NULs, control characters and invalid UTF-8
  // sequences.
  std::string junk;
  for (int i = 0; i < 4096; i++)
    junk += static_cast<char>((i * 7919) % 256);
  // A title element is kept out of the body, while a heading used as title stays in it. Latin-1
  // input writes é as the byte E9 and must come back as C3 A9. The NUL case passes its length, 3 +
  // 3 + 6 = 12, because a string built from the bare literal would end at the first NUL.
  const ExtractCase cases[] = {
      {"scripts and styles dropped",
       true,
       "<html><head><title>T</title><style>.hiddenstyle{}</style>"
       "<script>var hiddenscript = 1;</script></head>"
       "<body><p>visible text</p><script type='text/javascript'>if (a < b) hiddentoo();</script>"
       "</body></html>",
       "T",
       {"visible text"},
       {"hiddenstyle", "hiddenscript", "hiddentoo"},
       false},
      {"title from the title element",
       true,
       html_page(" The   Title ", "body words"),
       "The Title",
       {"body words"},
       {"The Title"},
       false},
      {"title from the first heading",
       true,
       "<html><body><h1>Heading <em>One</em></h1><h2>Two</h2><p>text</p></body></html>",
       "Heading One",
       {"Heading One", "Two", "text"},
       {},
       false},
      {"inline elements join, blocks separate",
       true,
       "<p>foo<b>bar</b></p><p>baz</p><ul><li>one</li><li>two</li></ul>",
       "",
       {"foobar baz", "one two"},
       {"bazone"},
       false},
      {"entities",
       true,
       "<p>&lt;tag&gt; &amp; caf&eacute; &#x263A;</p>",
       "",
       {"<tag> & caf\xc3\xa9 \xe2\x98\xba"},
       {},
       false},
      {"charset named in meta",
       true,
       "<html><head><meta charset=\"iso-8859-1\"><title>caf\xe9</title></head>"
       "<body><p>na\xefve</p></body></html>",
       "caf\xc3\xa9",
       {"na\xc3\xafve"},
       {},
       false},
      {"not UTF-8 and no charset",
       true,
       "<html><body><p>caf\xe9 na\xefve</p></body></html>",
       "",
       {"caf", "na"},
       {},
       false},
      {"binary junk", true, junk, "", {}, {}, true},
      {"unclosed script",
       true,
       "<p>shown</p><script>never closed hiddenforever",
       "",
       {"shown"},
       {"hiddenforever"},
       false},
      {"empty", true, "", "", {}, {}, false},
      {"plain overstrikes",
       false,
       "N\bNA\bAM\bME\bE\n     _\bl_\bs \xe2\x80\x90 list",
       "",
       {"NAME ls \xe2\x80\x90 list"},
       {"\b"},
       false},
      {"plain ISO-8859-1",
       false,
       "na\xefve caf\xe9\n",
       "",
       {"na\xc3\xafve caf\xc3\xa9"},
       {},
       false},
      {"plain with NUL bytes", false, std::string("ELF\0\0\0binary", 12), "", {}, {}, true},
      {"plain control characters",
       false,
       "one\x01two\tthree\r\nfour",
       "",
       {"one two three four"},
       {},
       false},
  };
  for (const ExtractCase &c : cases) {
    SCOPED_TRACE(c.name);
    FulltextText text;
    if (c.html)
      EXPECT_EQ(fulltext_text_from_html(c.input.data(), c.input.size(), &text), 0);
    else
      EXPECT_EQ(fulltext_text_from_plain(c.input.data(), c.input.size(), &text), 0);
    // Both strings must exist even for empty or skipped input, where they are "". The checks are
    // fatal because the lines below read through the pointers.
    ASSERT_NE(text.title, nullptr);
    ASSERT_NE(text.body, nullptr);
    EXPECT_TRUE(g_utf8_validate(text.title, -1, nullptr));
    EXPECT_TRUE(g_utf8_validate(text.body, -1, nullptr));
    EXPECT_EQ(bool(text.skipped), c.skipped);
    if (c.title != nullptr) {
      EXPECT_STREQ(text.title, c.title);
    }
    std::string body = text.body;
    for (const char *word : c.has)
      EXPECT_NE(body.find(word), std::string::npos) << word << " in: " << body;
    for (const char *word : c.has_not)
      EXPECT_EQ(body.find(word), std::string::npos) << word << " in: " << body;
    if (c.skipped) {
      EXPECT_EQ(body, "");
    }
    fulltext_text_clear(&text);
    // Clearing also resets the pointer, so the structure holds no dangling address after its
    // strings are freed.
    EXPECT_EQ(text.body, nullptr);
  }
}

TEST(FulltextExtract, LargePagesAreCutAtCharacterBoundaries) {
  // Three times the limit, so that the cut is sure to happen whatever the markup takes away from
  // the text.
  std::string page = big_html(3 * FULLTEXT_MAX_TEXT_BYTES);
  FulltextText text;
  fulltext_text_from_html(page.data(), page.size(), &text);
  EXPECT_LE(strlen(text.body), FULLTEXT_MAX_TEXT_BYTES);
  // The lower bound catches a cut that throws away far more than it needs: up to 99 bytes may be
  // lost in finding a good place to stop. The UTF-8 check below fails if the cut splits a
  // character.
  EXPECT_GT(strlen(text.body), FULLTEXT_MAX_TEXT_BYTES - 100);
  EXPECT_TRUE(g_utf8_validate(text.body, -1, nullptr));
  EXPECT_STREQ(text.title, "Big");
  fulltext_text_clear(&text);

  // The same limit for plain text. Each repeat is six bytes, 2 + 1 + 2 + 1, with two-byte letters
  // at two places in it.
  std::string plain;
  while (plain.size() < 3 * FULLTEXT_MAX_TEXT_BYTES)
    plain += "\xc3\xa9t\xc3\xa9 ";
  fulltext_text_from_plain(plain.data(), plain.size(), &text);
  EXPECT_LE(strlen(text.body), FULLTEXT_MAX_TEXT_BYTES);
  EXPECT_TRUE(g_utf8_validate(text.body, -1, nullptr));
  EXPECT_NE(std::string(text.body).find("\xc3\xa9t\xc3\xa9"), std::string::npos);
  fulltext_text_clear(&text);
}

TEST(FulltextExtract, FilesThatAreNotRegularAreNotRead) {
  TestTree tree;
  std::string fifo = tree.path("pipe.html");
  // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here,
  // so an extractor that opened it plainly would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string dir = tree.dir("dir.html");
  for (const std::string &path : {fifo, dir, tree.path("missing.html")}) {
    SCOPED_TRACE(path);
    FulltextText text;
    EXPECT_EQ(fulltext_text_from_file(path.c_str(), FULLTEXT_FORMAT_HTML, &text), -1);
    // A failed read still leaves an empty body rather than NULL, and the text is cleared just as
    // after a success.
    EXPECT_STREQ(text.body, "");
    fulltext_text_clear(&text);
  }
}

/* ---- Queries ---- */

class FulltextCorpus : public testing::Test {
protected:
  void SetUp() override {
    // The pages are chosen to overlap: four hold some form of "list", three hold "directory", and
    // kinds, books and sections differ, so that each operator or filter in the query table has a
    // page to leave out.
    pages_ = {
        html_page(tree_, "ls.html", "ls",
                  "ls - list directory contents. The ls command lists information about "
                  "the FILEs; a &lt; b &amp; c.",
                  "manual", "", "1"),
        html_page(tree_, "opendir.html", "opendir",
                  "open a directory stream. Read the contents of the stream into a list later.",
                  "manual", "", "3"),
        html_page(tree_, "gtkwindow.html", "GtkWindow",
                  "Toplevel which can contain other widgets. Listing of window properties.", "api",
                  "gtk3"),
        html_page(tree_, "glist.html", "Doubly-Linked Lists",
                  "linked lists containing integer values or pointers to data.", "api", "glib"),
        html_page(tree_, "bash.html", "Bash Reference Manual",
                  "shell variables and the directory stack.", "contents", "bash"),
    };
    dir_ = tree_.path("cache/hintor/fulltext");
    FulltextProgress progress = index_and_wait(dir_, pages_);
    // The searcher is made only after a complete run, so the tests of this fixture start from all
    // five pages committed.
    ASSERT_EQ(progress.state, FULLTEXT_STATE_DONE);
    searcher_ = fulltext_searcher_new(dir_.c_str());
  }
  void TearDown() override { fulltext_searcher_free(searcher_); }

  // Has to build the same string as html_page, since the tests compare it with the URL stored in
  // the record.
  std::string url(const std::string &name) const { return "file://" + tree_.path("pages/" + name); }

  TestTree tree_;
  std::vector<FulltextOwnedPage> pages_;
  std::string dir_;
  // TearDown runs even when SetUp stops at its ASSERT, before the searcher is made; without the
  // initializer it would then pass on an indeterminate pointer.
  FulltextSearcher *searcher_ = nullptr;
};

TEST_F(FulltextCorpus, QueriesFindThePagesTheyShould) {
  // "listing" and "list" find the same four pages, because words are compared by their stem. Words
  // and filters side by side must all match: "list section:1" leaves only ls.html of those four.
  // "book:GTK3" finds the book listed as "gtk3", so case does not matter there. An unknown book
  // gives nothing rather than being dropped from the query.
  static const struct {
    const char *query;
    std::vector<const char *> pages;
  } cases[] = {
      {"\"list directory contents\"", {"ls.html"}},
      {"listing", {"ls.html", "opendir.html", "gtkwindow.html", "glist.html"}},
      {"list", {"ls.html", "opendir.html", "gtkwindow.html", "glist.html"}},
      {"directory book:bash", {"bash.html"}},
      {"list section:1", {"ls.html"}},
      {"list section:3", {"opendir.html"}},
      {"kind:api list", {"gtkwindow.html", "glist.html"}},
      {"book:GTK3 window", {"gtkwindow.html"}},
      {"kind:manual", {"ls.html", "opendir.html"}},
      {"directory NOT stream", {"ls.html", "bash.html"}},
      {"stream OR shell", {"opendir.html", "bash.html"}},
      {"directory AND contents", {"ls.html", "opendir.html"}},
      {"direct*", {"ls.html", "opendir.html", "bash.html"}},
      {"title:lists", {"glist.html"}},
      {"\"directory stack\"", {"bash.html"}},
      {"nosuchword", {}},
      {"book:nosuchbook list", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    std::set<std::string> expected;
    for (const char *page : c.pages)
      expected.insert(url(page));
    // Compared as sets, so the order of the hits is not checked here; the ranking test does that.
    EXPECT_EQ(as_set(search_urls(searcher_, c.query)), expected);
  }
}

TEST_F(FulltextCorpus, HitsCarryTheirRecordAndASnippet) {
  FulltextResults *results = fulltext_searcher_search(searcher_, "\"list directory\"", 10);
  ASSERT_EQ(results->n_hits, 1u);
  const FulltextHit &hit = results->hits[0];
  EXPECT_EQ(hit.url, url("ls.html"));
  EXPECT_STREQ(hit.title, "ls");
  EXPECT_STREQ(hit.kind, "manual");
  EXPECT_STREQ(hit.book, "");
  EXPECT_STREQ(hit.section, "1");
  // The snippet is markup. The page's entities were decoded at extraction, so "a < b & c" has to
  // be escaped again here, while the <b> around the match stays a real tag. The match field
  // further down is the bare text without either.
  std::string snippet = hit.snippet;
  EXPECT_NE(snippet.find("<b>list directory</b>"), std::string::npos) << snippet;
  EXPECT_NE(snippet.find("&lt; b &amp; c"), std::string::npos) << snippet;
  EXPECT_STREQ(hit.match, "list directory");
  EXPECT_GT(hit.weight, 0);
  fulltext_results_free(results);

  /* A stemmed query highlights the word as the page writes it. */
  results = fulltext_searcher_search(searcher_, "window kind:api", 10);
  ASSERT_EQ(results->n_hits, 1u);
  EXPECT_STREQ(results->hits[0].match, "window");
  EXPECT_STREQ(results->hits[0].book, "gtk3");
  fulltext_results_free(results);

  // The limit of 2 caps the hits handed back, not the estimate: four pages of the corpus match
  // "list", so the estimate must be at least 4.
  results = fulltext_searcher_search(searcher_, "list", 2);
  EXPECT_EQ(results->n_hits, 2u);
  EXPECT_GE(results->estimated, 4u);
  fulltext_results_free(results);
}

TEST_F(FulltextCorpus, BadQueriesGiveNothingAndNoCrash) {
  // Both words occur in the corpus, so an empty answer means that the query was turned down as a
  // whole. Each repeat is 15 bytes, so the loop stops at 10005.
  std::string long_query;
  while (long_query.size() < 10000)
    long_query += "list directory ";
  // A malformed query gives no hits at all, not those of its good part: "list AND" does not fall
  // back to "list", which alone would find four pages. The last entry strings twelve wildcards
  // together.
  const std::string cases[] = {long_query,
                               std::string(10000, '('),
                               std::string(10000, '"'),
                               "AND",
                               "list AND",
                               "NOT list",
                               "list OR",
                               "(((",
                               ")",
                               "\"",
                               "*",
                               "   ",
                               "",
                               "book:",
                               "list NEAR",
                               "\xff\xfe not UTF-8 list",
                               "a* b* c* d* e* f* g* h* i* j* k* l*"};
  for (const std::string &query : cases) {
    // Only the first 40 bytes go into the trace, so that a failure does not print a query of
    // 10000.
    SCOPED_TRACE(query.substr(0, 40));
    EXPECT_EQ(search_urls(searcher_, query), std::vector<std::string>());
  }
  EXPECT_EQ(search_urls(searcher_, "list", 0), std::vector<std::string>());
  // A null query still gives a results object, empty but not null, which has to be freed like any
  // other.
  FulltextResults *none = fulltext_searcher_search(searcher_, nullptr, 10);
  EXPECT_EQ(none->n_hits, 0u);
  fulltext_results_free(none);
}

TEST(FulltextSnippets, MatchesFarIntoAPageAreShown) {
  TestTree tree;
  // The filler holds "list" itself, so a snippet for the phrase must not settle on a lone "list"
  // near the top. At 37 bytes a repeat, 163 of them put the wanted sentence 6031 bytes into the
  // text.
  std::string filler;
  while (filler.size() < 6000)
    filler += "alpha beta gamma list delta epsilon. ";
  std::vector<FulltextOwnedPage> entries = {
      html_page(tree, "long.html", "Long",
                filler + "Here ls will list directory contents and a farword. " + filler)};
  std::string dir = tree.path("db");
  ASSERT_EQ(index_and_wait(dir, entries).state, FULLTEXT_STATE_DONE);
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  // "farwords" is not in the page; it matches through its stem, and the highlight has to show the
  // word the page has.
  static const struct {
    const char *query;
    const char *highlight;
  } cases[] = {{"\"list directory contents\"", "<b>list directory contents</b>"},
               {"farword", "<b>farword</b>"},
               {"farwords", "<b>farword</b>"},
               {"gamma", "<b>gamma</b>"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    FulltextResults *results = fulltext_searcher_search(searcher, c.query, 5);
    ASSERT_EQ(results->n_hits, 1u);
    std::string snippet = results->hits[0].snippet;
    EXPECT_NE(snippet.find(c.highlight), std::string::npos) << snippet;
    // The bound leaves room for markup and escapes on top of the text, but fails if a snippet
    // grows with the page, which is over 12000 bytes long.
    EXPECT_LT(snippet.size(), 2u * FULLTEXT_SNIPPET_BYTES);
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
}

TEST(FulltextRanking, TitleHitRanksAboveBodyHit) {
  TestTree tree;
  // Both pages carry the same filler twice, so they are nearly equal in length, and each has
  // "frobnicate" once. What sets them apart is that one has it in the title.
  std::string filler = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  std::vector<FulltextOwnedPage> entries = {
      html_page(tree, "body.html", "Other things", filler + " frobnicate " + filler),
      html_page(tree, "title.html", "Frobnicate widgets", filler + " widgets " + filler),
  };
  std::string dir = tree.path("db");
  ASSERT_EQ(index_and_wait(dir, entries).state, FULLTEXT_STATE_DONE);
  std::vector<std::string> urls = search_urls(dir, "frobnicate");
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], entries[1].url);
  EXPECT_EQ(urls[1], entries[0].url);
}

TEST(FulltextLanguage, TheUsersLanguageIsStemmedToo) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries = {
      html_page(tree, "fr.html", "Aide", "les chevaux sauvages")};
  std::string dir = tree.path("db");
  ASSERT_EQ(index_and_wait(dir, entries).state, FULLTEXT_STATE_DONE);
  // Without the French stemmer "cheval" and "chevaux" stay different terms. The same query finds
  // the page after the second run, which shows that the language option changed the terms.
  EXPECT_TRUE(search_urls(dir, "cheval").empty()) << "English alone does not know it";

  /* Another language empties the database and builds it again, silently. */
  FulltextOptions options = {"fr", 0, 0, nullptr, nullptr};
  // Started before the run, so that any message about the rebuild is caught: a change of language
  // is not damage and must not be reported as such.
  StderrCapture capture;
  FulltextProgress progress = index_and_wait(dir, entries, &options);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  // The file on disk is the same as before, yet it counts as work to do, because its stored terms
  // belong to the other language.
  EXPECT_EQ(progress.total, 1u);
  EXPECT_EQ(search_urls(dir, "cheval"), std::vector<std::string>{entries[0].url});
  EXPECT_EQ(search_urls(dir, "\"chevaux sauvages\""), std::vector<std::string>{entries[0].url});
  EXPECT_EQ(doc_count(dir), 1u);
}

/* The shards of the database in dir. */
int shard_count(const std::string &dir) {
  // Counts up from shard0 and stops at the first gap, like doc_count, but does not open the
  // shards.
  int count = 0;
  while (g_file_test((dir + "/shard" + std::to_string(count)).c_str(), G_FILE_TEST_IS_DIR))
    count++;
  return count;
}

TEST(FulltextLanguage, ADatabaseBuiltAgainForAnotherLanguageTakesTheShardsAskedFor) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < 12; i++)
    entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html", "Page",
                                "les chevaux sauvages " + std::to_string(i)));
  std::string dir = tree.path("db");
  // The last field is the number of shards asked for. The tests set it where they later look at
  // particular shards, so the layout does not depend on the default.
  FulltextOptions two = {nullptr, 0, 0, nullptr, nullptr, 2};
  ASSERT_EQ(index_and_wait(dir, entries, &two).state, FULLTEXT_STATE_DONE);
  ASSERT_EQ(shard_count(dir), 2);

  /* Kept as it was made while its terms stay good... */
  FulltextOptions three = {nullptr, 0, 0, nullptr, nullptr, 3};
  // Rewrites p0 with a longer text, so the next run has exactly one page to index and really
  // writes to the database, yet must keep the two shards it finds.
  html_page(tree, "p0.html", "Page", "les chevaux sauvages changed");
  FulltextProgress progress = index_and_wait(dir, entries, &three);
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(progress.total, 1u);
  EXPECT_EQ(shard_count(dir), 2);

  /* ...and made again of as many shards as asked for when they are not. */
  FulltextOptions french = {"fr", 0, 0, nullptr, nullptr, 3};
  progress = index_and_wait(dir, entries, &french);
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(progress.total, entries.size());
  EXPECT_EQ(shard_count(dir), 3);
  EXPECT_EQ(doc_count(dir), entries.size());
  EXPECT_EQ(search_urls(dir, "cheval").size(), entries.size());

  // One shard is asked for, but the language is the same, so all 12 pages stay unchanged and the
  // three shards remain. The shard count alone never starts a rebuild in these runs.
  FulltextOptions fewer = {"fr", 0, 0, nullptr, nullptr, 1};
  progress = index_and_wait(dir, entries, &fewer);
  EXPECT_EQ(progress.unchanged, entries.size());
  EXPECT_EQ(shard_count(dir), 3);
}

TEST(FulltextLanguage, TheDefaultLanguageIsTheUsersFirstWithAStemmer) {
  // The variable is a colon-separated list in order of preference, and the region is dropped:
  // "zh_CN:pt_BR" passes over Chinese, which has no stemmer, and gives "pt". English gives NULL,
  // which the tests also pass as the plain default.
  static const struct {
    const char *language;
    const char *expected;
  } cases[] = {
      {"fr_FR:en", "fr"},    {"de_AT", "de"},  {"en_GB:en", nullptr},
      {"zh_CN:pt_BR", "pt"}, {"tlh", nullptr},
  };
  // Copied, because the string that g_getenv answers may be changed or freed by the g_setenv calls
  // below.
  g_autofree char *saved = g_strdup(g_getenv("LANGUAGE"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    g_setenv("LANGUAGE", c.language, TRUE);
    g_autofree char *language = fulltext_default_language();
    if (c.expected == nullptr) {
      EXPECT_EQ(language, nullptr);
    } else {
      EXPECT_STREQ(language, c.expected);
    }
  }
  // The environment belongs to the whole process, so it is put back for the tests that follow. A
  // variable that was not set is removed again, since an empty one is not the same as none.
  if (saved != nullptr)
    g_setenv("LANGUAGE", saved, TRUE);
  else
    g_unsetenv("LANGUAGE");
}

/* ---- Indexing runs ---- */

TEST(FulltextIndexer, ProgressComesOnTheMainThreadAndEndsOnce) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < 300; i++)
    entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html",
                                "Page " + std::to_string(i),
                                "common words and word" + std::to_string(i)));
  entries.push_back(entries[5]); /* listed twice, indexed once */
  // Three threads and a commit every 50 pages, so pages can finish out of order and several
  // commits fall within the 300.
  FulltextOptions options = {nullptr, 3, 50, nullptr, nullptr};
  ProgressLog log;
  std::string dir = tree.path("db");
  FulltextProgress progress = index_and_wait(dir, entries, &options, &log);
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(progress.total, 300u);
  EXPECT_EQ(progress.done, 300u);
  EXPECT_EQ(progress.committed, 300u);
  EXPECT_FALSE(log.off_main_thread);
  EXPECT_EQ(log.finals, 1);
  // Each report is compared with the one before it: neither count may go back, however the threads
  // overlap, and no page may count as committed before it counts as done.
  for (size_t i = 1; i < log.calls.size(); i++) {
    EXPECT_GE(log.calls[i].done, log.calls[i - 1].done);
    EXPECT_GE(log.calls[i].committed, log.calls[i - 1].committed);
    EXPECT_LE(log.calls[i].committed, log.calls[i].done);
  }
  EXPECT_EQ(doc_count(dir), 300u);
  EXPECT_EQ(search_urls(dir, "word42"), std::vector<std::string>{entries[42].url});
}

TEST(FulltextIndexer, IncrementalRunsTouchOnlyWhatChanged) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries = {
      html_page(tree, "a.html", "A", "alpha"),
      html_page(tree, "b.html", "B", "bravo"),
      html_page(tree, "c.html", "C", "charlie"),
  };
  std::string dir = tree.path("db");
  FulltextProgress first = index_and_wait(dir, entries);
  ASSERT_EQ(first.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(first.total, 3u);

  /* b changes (a later time, another size), c goes, d comes. */
  tree.file("pages/b.html", html_page("B", "bravo changed into delta"));
  // The access time is left alone and the modification time is set ten seconds ahead. Both
  // versions of the file may be written within one clock tick, and the later time makes the change
  // visible all the same.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  utimensat(AT_FDCWD, entries[1].path.c_str(), later, 0);
  unlink(entries[2].path.c_str());
  entries.erase(entries.begin() + 2);
  entries.push_back(html_page(tree, "d.html", "D", "echo"));

  // The list is now a, b, d. Page a is unchanged, b and d make the total of 2, and c is the one
  // removed. The total counts pages that need indexing, not pages listed.
  FulltextProgress second = index_and_wait(dir, entries);
  EXPECT_EQ(second.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(second.unchanged, 1u);
  EXPECT_EQ(second.total, 2u);
  EXPECT_EQ(second.removed, 1u);
  EXPECT_EQ(doc_count(dir), 3u);
  EXPECT_EQ(search_urls(dir, "delta"), std::vector<std::string>{entries[1].url});
  EXPECT_TRUE(search_urls(dir, "charlie").empty());
  EXPECT_EQ(search_urls(dir, "echo"), std::vector<std::string>{entries[2].url});
  EXPECT_EQ(search_urls(dir, "alpha"), std::vector<std::string>{entries[0].url});

  /* A page dropped from the list but still on disk goes too; a page listed
   * with another title is indexed again. */
  entries.erase(entries.begin());
  // With a gone from the list, entry 0 is b and entry 1 is d. Only b's record changes, not its
  // file, so b is indexed again, d is unchanged and a is removed.
  entries[0].title = "Bee";
  FulltextProgress third = index_and_wait(dir, entries);
  EXPECT_EQ(third.unchanged, 1u);
  EXPECT_EQ(third.total, 1u);
  EXPECT_EQ(third.removed, 1u);
  EXPECT_TRUE(search_urls(dir, "alpha").empty());

  // A run with nothing to do must still reach its final state, with a total of 0; otherwise a
  // caller waiting for the end would never get it.
  FulltextProgress still = index_and_wait(dir, entries);
  EXPECT_EQ(still.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(still.total, 0u);
  EXPECT_EQ(still.unchanged, 2u);
  EXPECT_EQ(still.removed, 0u);
  EXPECT_EQ(doc_count(dir), 2u);
}

TEST(FulltextIndexer, ALongUrlStaysOneDocument) {
  TestTree tree;
  // 205 bytes, still within the 255 that common file systems allow a name. The query added to the
  // URL below brings the URL past 500 bytes, more than the 245 that Xapian allows a term, so the
  // whole URL cannot serve as a term to find the document by.
  std::string name = std::string(200, 'n') + ".html";
  FulltextOwnedPage entry = html_page(tree, name, "Long", "first version");
  entry.url += "?" + std::string(300, 'q');
  std::string dir = tree.path("db");
  ASSERT_EQ(index_and_wait(dir, {entry}).state, FULLTEXT_STATE_DONE);
  tree.file("pages/" + name, html_page("Long", "second version with more words"));
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  utimensat(AT_FDCWD, entry.path.c_str(), later, 0);
  ASSERT_EQ(index_and_wait(dir, {entry}).state, FULLTEXT_STATE_DONE);
  // Two documents here would mean that the second run did not recognise the page and added it next
  // to its first version.
  EXPECT_EQ(doc_count(dir), 1u);
  EXPECT_EQ(search_urls(dir, "second"), std::vector<std::string>{entry.url});
}

/* Xapian 1.4.22 could not read back document data that it had compressed
 * itself when the data was very repetitive and just over 8 KiB or 16 KiB
 * long; every record must read back. */
TEST(FulltextIndexer, RepetitiveTextReadsBack) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  std::vector<size_t> sizes;
  // Twenty sizes around each boundary, six bytes apart: for 8192 they run from 8152 to 8266. The
  // text lengths thus straddle each boundary instead of having to hit it exactly.
  for (size_t base : {8192u, 16384u, 24576u})
    for (size_t delta = 0; delta < 120; delta += 6)
      sizes.push_back(base - 40 + delta);
  for (size_t i = 0; i < sizes.size(); i++) {
    // The first word is unique to the page, so each record can be fetched by a query of its own;
    // the rest is the same padding over and over, which compresses very well.
    std::string body = "uniq" + std::to_string(i) + " ";
    while (body.size() < sizes[i])
      body += "padding text ";
    // The padding loop overshoots by up to 12 bytes, so the text is cut back to the exact size, if
    // need be in the middle of a word.
    body.resize(sizes[i]);
    entries.push_back(html_page(tree, "r" + std::to_string(i) + ".html", "R", body));
  }
  std::string dir = tree.path("db");
  ASSERT_EQ(index_and_wait(dir, entries).state, FULLTEXT_STATE_DONE);
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  for (size_t i = 0; i < sizes.size(); i++) {
    SCOPED_TRACE(sizes[i]);
    FulltextResults *results =
        fulltext_searcher_search(searcher, ("uniq" + std::to_string(i)).c_str(), 5);
    ASSERT_EQ(results->n_hits, 1u);
    EXPECT_EQ(results->hits[0].url, entries[i].url);
    EXPECT_STREQ(results->hits[0].title, "R");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the snippet begins with the highlighted word.
    EXPECT_EQ(std::string(results->hits[0].snippet).rfind("<b>uniq", 0), 0u);
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
}

TEST(FulltextIndexer, HostilePagesNeitherCrashNorHang) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  std::string junk;
  // The i / 3 term shifts the sequence slowly, so the bytes do not simply repeat every 256 as they
  // do in the extraction test.
  for (int i = 0; i < 100000; i++)
    junk += static_cast<char>((i * 7919 + i / 3) % 256);
  entries.push_back({tree.file("pages/junk.html", junk), "file:///junk", "Junk page", "contents"});
  entries.push_back(
      {tree.file("pages/latin.html", "<html><body><p>na\xefve r\xe9sum\xe9</p></body></html>"),
       "file:///latin", "", "contents"});
  /* A page of 500 MB: a megabyte of HTML, then a hole that reads as zeros. */
  std::string head = "<html><body><p>bigpagestart words</p>";
  while (head.size() < (1u << 20))
    head += "<p>more words of a very long page</p>\n";
  std::string huge = tree.file("pages/huge.html", head);
  // Lengthens the file to 524,288,000 bytes without writing them, so the test costs little disk
  // space while the page still claims its full size.
  ASSERT_EQ(truncate(huge.c_str(), 500ll << 20), 0);
  entries.push_back({huge, "file:///huge", "", "contents"});
  /* A real page larger than what is read: its end is not indexed. */
  std::string large = "<html><body><p>earlymarker</p>";
  // At least 1 MiB longer than the read limit, so the marker added at the end lies well beyond it
  // and must not be found, while the one at the start must be.
  while (large.size() < FULLTEXT_MAX_READ_BYTES + (1u << 20))
    large += "<p>padding text</p>\n";
  large += "<p>latemarker</p></body></html>";
  entries.push_back({tree.file("pages/large.html", large), "file:///large", "", "contents"});
  std::string fifo = tree.path("pages/fifo.html");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  entries.push_back({fifo, "file:///fifo", "", "contents"});
  entries.push_back({tree.dir("pages/dir.html"), "file:///dir", "", "contents"});
  entries.push_back({tree.path("pages/missing.html"), "file:///missing", "", "contents"});
  // The length, 5 + 1 + 4 = 10, is given so that the NUL and what follows it reach the file.
  entries.push_back({tree.file("pages/text.txt", std::string("plain\0zero", 10)), "file:///text",
                     "Text with NUL", "manual", "", "1", FULLTEXT_FORMAT_TEXT});
  entries.push_back(html_page(tree, "fine.html", "Fine", "an ordinary page"));

  std::string dir = tree.path("db");
  FulltextProgress progress = index_and_wait(dir, entries);
  // The FIFO, the directory and the missing file do not make the run fail: bad pages cost their
  // own text only, and the ordinary page listed after them is still found.
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(search_urls(dir, "bigpagestart"), std::vector<std::string>{"file:///huge"});
  EXPECT_EQ(search_urls(dir, "earlymarker"), std::vector<std::string>{"file:///large"});
  EXPECT_TRUE(search_urls(dir, "latemarker").empty());
  EXPECT_EQ(search_urls(dir, "na\xc3\xafve"), std::vector<std::string>{"file:///latin"});
  /* Pages that are not text are known by their listed title only. */
  EXPECT_EQ(search_urls(dir, "junk"), std::vector<std::string>{"file:///junk"});
  EXPECT_EQ(search_urls(dir, "nul"), std::vector<std::string>{"file:///text"});
  EXPECT_EQ(search_urls(dir, "ordinary"), std::vector<std::string>{entries.back().url});
  EXPECT_TRUE(search_urls(dir, "fifo").empty());
}

TEST(FulltextIndexer, CancelKeepsWhatWasDoneAndTheNextRunGoesOn) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries = reader_pages(tree, "fast", 10, "quick");
  std::vector<FulltextOwnedPage> slow = reader_pages(tree, "slow", 10, "held");
  entries.insert(entries.end(), slow.begin(), slow.end());
  Gate gate;
  // One thread, a commit every 5 pages and two shards. The ten fast pages can all be committed
  // while the slow ones wait at the gate.
  FulltextOptions options = {nullptr, 1, 5, gate_read, &gate, 2};
  std::vector<FulltextPage> pages = fulltext_page_list(entries);
  std::string dir = tree.path("db");
  ProgressLog log;
  FulltextIndexer *indexer =
      fulltext_indexer_start(dir.c_str(), pages.data(), pages.size(), &options, on_progress, &log);
  FulltextProgress now{};
  // No slow page can be read while the gate is shut, so ten committed pages are the ten fast ones
  // and the run is known to be held part-way.
  ASSERT_TRUE(poll_until([&] {
    fulltext_indexer_get_progress(indexer, &now);
    return now.committed >= 10;
  }));
  // Cancelled before the gate opens: the other way round, the thread could read the remaining
  // pages first and end as done. The release is still needed, since a thread waiting at the gate
  // cannot see the cancellation.
  fulltext_indexer_cancel(indexer);
  gate.release();
  ASSERT_TRUE(test_run_until([&] { return log.finished(); }));
  EXPECT_EQ(log.calls.back().state, FULLTEXT_STATE_CANCELLED);
  fulltext_indexer_free(indexer);
  // A range, because the page being read at the moment of the cancel may or may not be kept. The
  // next run is checked against the real number: if 10 were kept, 10 are unchanged and 10 are
  // left.
  Xapian::doccount kept = doc_count(dir);
  EXPECT_GE(kept, 10u);
  EXPECT_LT(kept, 20u);

  FulltextProgress next = index_and_wait(dir, entries, &options);
  EXPECT_EQ(next.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(next.unchanged, kept);
  EXPECT_EQ(next.total, 20u - kept);
  EXPECT_EQ(doc_count(dir), 20u);
}

TEST(FulltextIndexer, AReaderSearchesWhileTheWriterHoldsTheLock) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries = reader_pages(tree, "fast", 20, "shared");
  std::vector<FulltextOwnedPage> slow = reader_pages(tree, "slow", 5, "shared later");
  entries.insert(entries.end(), slow.begin(), slow.end());
  Gate gate;
  FulltextOptions options = {nullptr, 2, 10, gate_read, &gate};
  std::vector<FulltextPage> pages = fulltext_page_list(entries);
  std::string dir = tree.path("db");
  /* Made before there is any database, as the window makes it. */
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  // A searcher without a database is valid and finds nothing; reopening reports -1 until there is
  // something to open, and 0 once the first commits are there.
  EXPECT_TRUE(search_urls(searcher, "shared").empty());
  EXPECT_EQ(fulltext_searcher_reopen(searcher), -1);
  ProgressLog log;
  FulltextIndexer *writer =
      fulltext_indexer_start(dir.c_str(), pages.data(), pages.size(), &options, on_progress, &log);
  FulltextProgress now{};
  ASSERT_TRUE(poll_until([&] {
    fulltext_indexer_get_progress(writer, &now);
    return now.committed >= 20;
  }));
  // Five slow pages are still held, so the writer cannot have finished. This makes sure that the
  // reader and the second writer below really meet a writer that holds the lock.
  ASSERT_EQ(now.state, FULLTEXT_STATE_RUNNING);

  EXPECT_EQ(fulltext_searcher_reopen(searcher), 0);
  EXPECT_EQ(search_urls(searcher, "shared").size(), 20u);
  /* A second writer finds the lock taken and leaves the database alone. */
  StderrCapture capture;
  // Has to end without reading a page: were it to start indexing, its own reads of the slow pages
  // would wait at the same gate, which opens only further down.
  FulltextProgress second = index_and_wait(dir, entries, &options);
  EXPECT_EQ(second.state, FULLTEXT_STATE_BUSY);
  EXPECT_EQ(capture.text(), "");
  EXPECT_FALSE(g_file_test((dir + ".broken").c_str(), G_FILE_TEST_EXISTS));

  gate.release();
  ASSERT_TRUE(test_run_until([&] { return log.finished(); }));
  EXPECT_EQ(log.calls.back().state, FULLTEXT_STATE_DONE);
  fulltext_indexer_free(writer);
  /* The same searcher sees the last commits. */
  EXPECT_EQ(search_urls(searcher, "shared").size(), 25u);
  // "later" is only in the five slow pages, so this shows that the pages committed last are
  // visible too, not just the 20 seen before.
  EXPECT_EQ(search_urls(searcher, "later").size(), 5u);
  fulltext_searcher_free(searcher);
}

/* Forks a child that indexes entries runs times and exits with the last final
 * state, its standard error in err_path: a process of its own, since a
 * process says once only that search is unavailable. The test process has
 * no other thread when it forks. */
pid_t index_in_child(const std::string &dir, const std::vector<FulltextOwnedPage> &entries,
                     const FulltextOptions &options, const std::string &err_path,
                     rlim_t file_size_limit = RLIM_INFINITY, int runs = 1) {
  // Output still buffered here would be copied into the child and could then be written twice.
  fflush(nullptr);
  pid_t pid = fork();
  // The parent returns here, also with -1 when the fork failed; everything below runs in the child
  // only.
  if (pid != 0)
    return pid;
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, STDERR_FILENO);
  if (file_size_limit != RLIM_INFINITY) {
    // By default this signal kills a process that writes past its file size limit. Ignored, it
    // leaves the write to fail with EFBIG, an error that the engine can handle like a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<FulltextPage> pages = fulltext_page_list(entries);
  FulltextProgress progress{};
  for (int run = 0; run < runs; run++) {
    // No progress function is given, because the child turns no main loop to deliver it; the loop
    // below polls the indexer's counters instead.
    FulltextIndexer *indexer =
        fulltext_indexer_start(dir.c_str(), pages.data(), pages.size(), &options, nullptr, nullptr);
    do {
      g_usleep(10000);
      fulltext_indexer_get_progress(indexer, &progress);
    } while (!is_final(progress.state));
    fulltext_indexer_free(indexer);
  }
  // Leaves without exit handlers, destructors or the rest of the test program, all of which belong
  // to the parent. The state travels as the exit status.
  _exit(progress.state);
}

/* Waits for a child of index_in_child and answers its final state, or -1. */
int child_state(pid_t child) {
  int status = 0;
  // A child ended by a signal has no exit status; -1 keeps such an end apart from a state the
  // child reported itself.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FulltextIndexer, AKilledWriterLosesNothingCommitted) {
  TestTree tree;
  const unsigned count = 1500;
  std::vector<FulltextOwnedPage> entries = reader_pages(tree, "page", count, "killed run");
  FulltextOptions options = {nullptr, 1, 25, slow_read, nullptr, 3};
  std::string dir = tree.path("db");
  pid_t child = index_in_child(dir, entries, options, tree.path("child.err"));
  ASSERT_GT(child, 0);

  /* While the child writes, this process reads its commits. */
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  // At most 100 hits are fetched and 50 are waited for, so at least two commits' worth of pages
  // are on disk before the kill. The one searcher has to pick up new commits between the polls.
  ASSERT_TRUE(poll_until([&] { return search_urls(searcher, "killed", 100).size() >= 50; }));
  FulltextProgress busy = index_and_wait(dir, entries, &options);
  EXPECT_EQ(busy.state, FULLTEXT_STATE_BUSY);

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished before it was killed";
  Xapian::doccount kept = doc_count(dir);
  EXPECT_GE(kept, 50u);
  /* Commits come every 25 pages, or every few seconds on a slow machine:
   * what the kill left is whatever was committed, and the next run takes it
   * as it is and indexes the rest. */
  EXPECT_LT(kept, count);

  StderrCapture capture;
  // From here on pages are read through a gate that is already open, so the rest goes at full
  // speed without the delay of slow_read.
  options.read = gate_read;
  Gate open_gate;
  open_gate.release();
  options.read_data = &open_gate;
  options.threads = 0;
  FulltextProgress next = index_and_wait(dir, entries, &options);
  EXPECT_EQ(capture.text(), "") << "a killed writer leaves no damage";
  EXPECT_EQ(next.state, FULLTEXT_STATE_DONE);
  // Checked against the count taken after the kill, not a fixed number: with 75 pages kept, 1425
  // are left to index.
  EXPECT_EQ(next.unchanged, kept);
  EXPECT_EQ(next.total, count - kept);
  EXPECT_EQ(doc_count(dir), count);
  EXPECT_EQ(search_urls(searcher, "page1499").size(), 1u);
  fulltext_searcher_free(searcher);
}

/* ---- Damaged databases and a cache that cannot be written ---- */

void truncate_tables(const std::string &dir) {
  for (const char *table : {"postlist.glass", "termlist.glass", "docdata.glass"}) {
    std::string path = dir + "/shard0/" + table;
    struct stat info;
    // Halving keeps a plausible beginning and loses the rest. A table that does not exist is
    // passed over, since stat then fails.
    if (stat(path.c_str(), &info) == 0)
      truncate(path.c_str(), info.st_size / 2);
  }
}

TEST(FulltextFaults, DamagedDatabasesAreMovedAsideAndRebuilt) {
  // Each damage is a function that gets the database directory; lambdas fit the plain pointer
  // because they capture nothing. All of them rely on the three shards, 0 to 2, that the loop
  // below asks for.
  static const struct {
    const char *name;
    void (*damage)(const std::string &dir);
  } cases[] = {
      {"tables truncated", truncate_tables},
      {"version file overwritten",
       [](const std::string &dir) {
         std::ofstream(dir + "/shard1/iamglass", std::ios::trunc) << "not a database at all";
       }},
      {"older format key",
       [](const std::string &dir) {
         // Written through Xapian, so the shard stays a valid database and differs only in the
         // format it declares.
         Xapian::WritableDatabase db(dir + "/shard0");
         db.set_metadata("hintor-fulltext-format", "0");
         db.commit();
       }},
      {"a shard missing",
       [](const std::string &dir) {
         // Takes the last shard, so shard0 and shard1 are intact and still numbered without a gap;
         // the directories alone do not show that one is gone.
         ASSERT_EQ(system(("rm -rf '" + dir + "/shard2'").c_str()), 0);
       }},
      {"a shard of another database",
       [](const std::string &dir) {
         Xapian::WritableDatabase db(dir + "/shard2");
         // The shard now says that it belongs to a set of five, while the set it stands in has
         // three.
         db.set_metadata("hintor-fulltext-shards", "5");
         db.commit();
       }},
      {"another program's Xapian database",
       [](const std::string &dir) {
         ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
         // The database lies directly in the directory, not in a shard below it, and holds no page
         // of ours.
         Xapian::WritableDatabase db(dir, Xapian::DB_CREATE_OR_OVERWRITE);
         Xapian::Document doc;
         doc.add_term("foreign");
         db.add_document(doc);
         db.commit();
       }},
      {"not a database",
       [](const std::string &dir) {
         std::string command =
             "rm -rf '" + dir + "' && mkdir '" + dir + "' && echo notes > '" + dir + "/notes.txt'";
         ASSERT_EQ(system(command.c_str()), 0);
       }},
      /* Xapian would wait on it for good. */
      {"a FIFO in place of a table",
       [](const std::string &dir) {
         // The real table has to go first, since mkfifo fails when the name is taken.
         std::string table = dir + "/shard1/postlist.glass";
         ASSERT_EQ(unlink(table.c_str()), 0);
         ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
       }},
      {"a file in its place",
       [](const std::string &dir) {
         std::string command = "rm -rf '" + dir + "' && echo junk > '" + dir + "'";
         ASSERT_EQ(system(command.c_str()), 0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that the damage and the .broken copy of one case cannot affect
    // the next.
    TestTree tree;
    std::vector<FulltextOwnedPage> entries;
    for (int i = 0; i < 40; i++)
      entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html", "P",
                                  "sturdy text number" + std::to_string(i)));
    std::string dir = tree.path("cache/fulltext");
    FulltextOptions options = {nullptr, 0, 0, nullptr, nullptr, 3};
    ASSERT_EQ(index_and_wait(dir, entries, &options).state, FULLTEXT_STATE_DONE);
    // Opened, and used once, before the damage, so it holds the old files when the database is
    // replaced under it.
    FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
    ASSERT_EQ(search_urls(searcher, "sturdy").size(), 40u);
    c.damage(dir);

    StderrCapture capture;
    FulltextProgress progress = index_and_wait(dir, entries);
    std::string err = capture.text();
    EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
    EXPECT_EQ(progress.total, 40u);
    EXPECT_EQ(err.rfind("hintor: ", 0), 0u) << err;
    // One newline and the prefix at position 0 together mean exactly one message for the whole
    // run, whatever number of shards or tables was damaged.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(dir + ".broken"), std::string::npos) << err;
    EXPECT_TRUE(g_file_test((dir + ".broken").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(doc_count(dir), 40u);
    /* The searcher that had the old database open follows to the new one. */
    EXPECT_EQ(search_urls(searcher, "sturdy").size(), 40u);
    fulltext_searcher_free(searcher);
  }
}

/* Xapian opens a reader's tables with a plain open(), which a FIFO without
 * a writer holds for good: the searcher, which runs on the main thread, finds
 * nothing until the indexer has set the database aside and built it anew. */
TEST(FulltextFaults, AFifoInTheDatabaseHoldsNoReader) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < 10; i++)
    entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html", "P",
                                "sturdy text number" + std::to_string(i)));
  std::string dir = tree.path("cache/fulltext");
  FulltextOptions options = {nullptr, 0, 0, nullptr, nullptr, 2};
  ASSERT_EQ(index_and_wait(dir, entries, &options).state, FULLTEXT_STATE_DONE);
  std::string table = dir + "/shard0/postlist.glass";
  ASSERT_EQ(unlink(table.c_str()), 0);
  ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);

  // Made after the FIFO is in place, so opening it meets the FIFO at once; the other test opens
  // its searcher while the database is still whole.
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  EXPECT_EQ(search_urls(searcher, "sturdy").size(), 0u);
  StderrCapture capture;
  EXPECT_EQ(index_and_wait(dir, entries).state, FULLTEXT_STATE_DONE);
  EXPECT_NE(capture.text().find(dir + ".broken"), std::string::npos) << capture.text();
  EXPECT_EQ(search_urls(searcher, "sturdy").size(), 10u);
  fulltext_searcher_free(searcher);
}

/* A shard is packed into a copy that is swapped in by two renames; a run
 * killed between them leaves the shard under its old name. */
TEST(FulltextFaults, ACompactionCutShortIsUndone) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < 40; i++)
    entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html", "P", "packed text"));
  std::string dir = tree.path("db");
  FulltextOptions options = {nullptr, 0, 0, nullptr, nullptr, 3};
  ASSERT_EQ(index_and_wait(dir, entries, &options).state, FULLTEXT_STATE_DONE);
  // The state between the two renames: shard1 has moved to its old name and nothing has taken its
  // place. The unfinished copy of shard2 below stands for a run cut short earlier, with shard2
  // itself still there.
  ASSERT_EQ(rename((dir + "/shard1").c_str(), (dir + "/shard1.old").c_str()), 0);
  tree.file("db/shard1.compact/postlist.glass", "half a copy");
  tree.file("db/shard2.compact/iamglass", "half a copy");

  StderrCapture capture;
  FulltextProgress progress = index_and_wait(dir, entries, &options);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  // All 40 pages unchanged means that shard1 was put back under its name; had it been lost, its
  // pages would have been indexed again.
  EXPECT_EQ(progress.unchanged, 40u);
  EXPECT_EQ(doc_count(dir), 40u);
  for (const char *left : {"shard1.old", "shard1.compact", "shard2.compact"})
    EXPECT_FALSE(g_file_test((dir + "/" + left).c_str(), G_FILE_TEST_EXISTS)) << left;
  EXPECT_EQ(search_urls(dir, "packed").size(), 40u);
}

TEST(FulltextFaults, AnUnwritableCacheIsReportedOnce) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries = {html_page(tree, "a.html", "A", "alpha")};
  /* Under a plain file no directory can be made, whoever runs the test. */
  tree.file("cache", "a file, not a directory");
  std::string dir = tree.path("cache/hintor/fulltext");
  FulltextOptions options = {nullptr, 0, 0, nullptr, nullptr};
  // Two runs in one process, each ending as unavailable. The exact comparison below holds only if
  // the message was written once for both.
  pid_t child = index_in_child(dir, entries, options, tree.path("child.err"), RLIM_INFINITY, 2);
  EXPECT_EQ(child_state(child), FULLTEXT_STATE_UNAVAILABLE);
  EXPECT_EQ(read_file(tree.path("child.err")),
            "hintor: page text search is unavailable: Not a directory\n");
  EXPECT_TRUE(search_urls(dir, "alpha").empty());
}

TEST(FulltextFaults, AFullDiskLeavesSearchUnavailableAndLosesNothing) {
  TestTree tree;
  std::vector<FulltextOwnedPage> entries;
  for (int i = 0; i < 400; i++) {
    std::string body;
    // Steps of 17 over 200 words reach 3383, short of 5000, so no word repeats within a page; the
    // offset of 131 per page spreads the words. The tables thus grow enough to meet the size
    // limit.
    for (int w = 0; w < 200; w++)
      body += "word" + std::to_string((i * 131 + w * 17) % 5000) + " ";
    entries.push_back(html_page(tree, "p" + std::to_string(i) + ".html", "P", body));
  }
  std::string dir = tree.path("db");
  FulltextOptions options = {nullptr, 2, 50, nullptr, nullptr};
  /* No file may grow past 256 KiB: writes fail as on a full disk. */
  std::string err_path = tree.path("child.err");
  // The limit is set in the child, so this process can still write without it in the run that
  // follows.
  pid_t child = index_in_child(dir, entries, options, err_path, 256 * 1024);
  EXPECT_EQ(child_state(child), FULLTEXT_STATE_UNAVAILABLE);
  std::string err = read_file(err_path);
  EXPECT_EQ(err, "hintor: page text search is unavailable: File too large\n");
  // Running out of room is not damage: the database stays in place and is not set aside, which is
  // what allows the next run to go on from it.
  EXPECT_FALSE(g_file_test((dir + ".broken").c_str(), G_FILE_TEST_EXISTS));
  Xapian::doccount kept = doc_count(dir);
  EXPECT_LT(kept, 400u);

  /* With room again, the next run keeps what was committed and ends. */
  StderrCapture capture;
  FulltextProgress next = index_and_wait(dir, entries, &options);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(next.state, FULLTEXT_STATE_DONE);
  // What was committed before the writes failed counts as unchanged, possibly nothing at all; the
  // run then fills the database up to 400 without doubling any page.
  EXPECT_EQ(next.unchanged, kept);
  EXPECT_EQ(doc_count(dir), 400u);
}

} // namespace
