/* The compact table of pages to index: every page comes back as it was
 * added, whatever its address and texts, and the indexer that takes a table
 * over indexes each page with its address, title and filters. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulltext.h"
#include "page_table.h"
#include "support.h"

namespace {

// Stores pages in the compact table, reads them back by row number and compares each field with
// what went in. The first three tests work on the table alone: rows come back in the order they
// were added, sealed or not, and still do after the table is moved. The last one hands a table to
// the indexer, waits for its final state, then searches the resulting database. The field
// comparison uses EXPECT checks, so one bad page reports all its differing fields at once.
void expect_same(const FulltextOwnedPage &got, const FulltextOwnedPage &want) {
  EXPECT_EQ(got.path, want.path);
  EXPECT_EQ(got.url, want.url);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.book, want.book);
  EXPECT_EQ(got.section, want.section);
  EXPECT_EQ(got.format, want.format);
}

/* Pages of every shape the listers make, and some they do not. */
std::vector<FulltextOwnedPage> shaped_pages() {
  return {
      {"/usr/share/doc/gtk3/index.html", "file:///usr/share/doc/gtk3/index.html", "", "api", "gtk3",
       "", FULLTEXT_FORMAT_HTML},
      {"/usr/share/man/man1/ls.1.gz", "man:ls(1)?id=0123456789abcdef0123456789abcdef", "ls(1)",
       "manual", "", "1", FULLTEXT_FORMAT_READER},
      {"/usr/share/info/grep.info.gz", "info:grep#Usage", "Usage", "info", "grep", "",
       FULLTEXT_FORMAT_READER},
      /* An address that is not the path's plain file:// URL. */
      {"/usr/share/doc/a b/x.html", "file:///usr/share/doc/a%20b/x.html", "x", "contents", "a b",
       "", FULLTEXT_FORMAT_HTML},
      {"/usr/share/doc/readme.txt", "file:///usr/share/doc/other.txt", "", "", "", "",
       FULLTEXT_FORMAT_TEXT},
      /* A path with no directory, and one at the root. */
      {"page.html", "file://page.html", "Page", "contents", "", "", FULLTEXT_FORMAT_HTML},
      {"/page.html", "file:///page.html", "", "contents", "", "", FULLTEXT_FORMAT_HTML},
      /* A directory alone, and an address that only starts as the file's. */
      {"/usr/share/doc/", "file:///usr/share/doc/", "", "", "", "", FULLTEXT_FORMAT_HTML},
      {"/usr/share/doc/b.html", "file:///usr/share/doc/b.html#top", "", "", "", "",
       FULLTEXT_FORMAT_HTML},
      {"/usr/share/doc/empty-url.html", "", "", "", "", "", FULLTEXT_FORMAT_HTML},
  };
}

TEST(PageTable, EveryPageComesBackAsAdded) {
  std::vector<FulltextOwnedPage> pages = shaped_pages();
  FulltextPageTable table;
  for (const FulltextOwnedPage &page : pages)
    fulltext_page_table_add(table, page);
  fulltext_page_table_seal(table);
  // Stops the test here if a row was lost or added, since the loop below uses the page's index as
  // the row number.
  ASSERT_EQ(table.rows.size(), pages.size());
  // Both outputs are reused for every row, so a field or text not fully overwritten would show up
  // as a leftover from the row before, for example a title on a page that has none.
  FulltextOwnedPage got;
  std::string text;
  for (size_t i = 0; i < pages.size(); i++) {
    SCOPED_TRACE(pages[i].path);
    fulltext_page_table_get(table, i, got);
    expect_same(got, pages[i]);
    fulltext_page_table_path(table, i, text);
    EXPECT_EQ(text, pages[i].path);
    fulltext_page_table_url(table, i, text);
    EXPECT_EQ(text, pages[i].url);
  }
}

TEST(PageTable, RecordsWithoutOptionalFieldsComeBackEmpty) {
  FulltextPageTable table;
  // The four null pointers are title, kind, book and section; each must be read back as an empty
  // string.
  FulltextPage record = {"/doc/a.html", "file:///doc/a.html", nullptr, nullptr, nullptr,
                         nullptr,       FULLTEXT_FORMAT_TEXT};
  fulltext_page_table_add_record(table, record);
  FulltextPage full = {"/doc/b.html",         "man:b(3)", "b(3)", "manual", "libb", "3",
                       FULLTEXT_FORMAT_READER};
  fulltext_page_table_add_record(table, full);
  FulltextOwnedPage got;
  fulltext_page_table_get(table, 0, got);
  expect_same(got, {"/doc/a.html", "file:///doc/a.html", "", "", "", "", FULLTEXT_FORMAT_TEXT});
  // The same output still holds the first record, so the empty fields must now be replaced by the
  // second record's texts.
  fulltext_page_table_get(table, 1, got);
  expect_same(got,
              {"/doc/b.html", "man:b(3)", "b(3)", "manual", "libb", "3", FULLTEXT_FORMAT_READER});
}

/* Many pages fill many blocks, one page longer than a block among them; a
 * table moved elsewhere still answers them all, as the indexer's does. */
TEST(PageTable, PagesOverManyBlocksSurviveAMove) {
  std::vector<FulltextOwnedPage> pages;
  for (int i = 0; i < 30000; i++) {
    // Only 700 directories serve the 30000 pages, so each is shared by about 43 of them: pages 0,
    // 700 and 1400 all lie in package-0. The page names stay unique.
    std::string dir = "/usr/share/doc/package-" + std::to_string(i % 700) + "/";
    std::string name = "page-" + std::to_string(i) + ".html";
    FulltextOwnedPage page{dir + name,
                           "file://" + dir + name,
                           "Page " + std::to_string(i),
                           i % 2 == 0 ? "contents" : "api",
                           "package-" + std::to_string(i % 700),
                           i % 3 == 0 ? std::to_string(i % 9) : "",
                           FULLTEXT_FORMAT_HTML};
    // Every fifth page gets an address that cannot be built from its path, so both sorts of
    // address are mixed throughout the blocks: page 10 has "man:page-10(1)", page 11 its file
    // address.
    if (i % 5 == 0)
      page.url = "man:page-" + std::to_string(i) + "(1)";
    // A title of 3 << 20 = 3145728 characters, set in the middle of the run so that ordinary pages
    // are stored both before and after it.
    if (i == 12345)
      page.title = std::string(3 << 20, 't');
    pages.push_back(page);
  }
  FulltextPageTable first;
  for (const FulltextOwnedPage &page : pages)
    fulltext_page_table_add(first, page);
  // The rows are read only through the new table from here on, so nothing in them may depend on
  // where the old table object stood.
  FulltextPageTable table = std::move(first);
  EXPECT_GT(table.blocks.size(), 2u);
  FulltextOwnedPage got;
  for (size_t i = 0; i < pages.size(); i++) {
    fulltext_page_table_get(table, i, got);
    // A plain comparison with a break reports the first bad page only; checking with expect_same
    // could print failures for thousands of rows.
    if (got.path != pages[i].path || got.url != pages[i].url || got.title != pages[i].title ||
        got.kind != pages[i].kind || got.book != pages[i].book || got.section != pages[i].section) {
      ADD_FAILURE() << "page " << i << " came back as " << got.path << " " << got.url;
      break;
    }
  }
}

/* The indexer given a table: each page is found with the address, title
 * and filters it was listed with, a page listed twice once, a page whose
 * file is gone not at all. */
TEST(PageTable, TheIndexerTakesATableOver) {
  TestTree tree;
  std::string dir = tree.path("db");
  // Writes a page under doc/ and gives back its path. The head has no title element, so a title
  // found later cannot have come from the HTML.
  auto html = [&](const std::string &name, const std::string &body) {
    return tree.file("doc/" + name, "<html><head></head><body><p>" + body + "</p></body></html>\n");
  };
  std::string plain = html("plain.html", "alpha words");
  std::string spaced = html("with space.html", "bravo words");
  std::string manual = html("ls.html", "charlie words");
  FulltextPageTable table;
  fulltext_page_table_add(
      table, {plain, "file://" + plain, "Plain", "contents", "bookone", "", FULLTEXT_FORMAT_HTML});
  fulltext_page_table_add(table, {spaced, "file://" + tree.path("doc/with%20space.html"), "", "api",
                                  "booktwo", "", FULLTEXT_FORMAT_HTML});
  fulltext_page_table_add(
      table, {manual, "file://" + manual, "ls(1)", "manual", "", "1", FULLTEXT_FORMAT_HTML});
  fulltext_page_table_add(
      table, {manual, "file://" + manual, "ls(1)", "manual", "", "1", FULLTEXT_FORMAT_HTML});
  fulltext_page_table_add(table,
                          {tree.path("doc/gone.html"), "file://" + tree.path("doc/gone.html"),
                           "Gone", "contents", "", "", FULLTEXT_FORMAT_HTML});
  FulltextProgress last{};
  bool finished = false;
  // The lambda captures nothing so that it can be passed as a plain callback; its state comes
  // through the data pointer instead. Any state other than starting or running counts as the end,
  // so a failed run also stops the wait.
  auto on_progress = [](const FulltextProgress *progress, gpointer data) {
    auto *seen = static_cast<std::pair<FulltextProgress *, bool *> *>(data);
    *seen->first = *progress;
    if (progress->state != FULLTEXT_STATE_STARTING && progress->state != FULLTEXT_STATE_RUNNING)
      *seen->second = true;
  };
  // Points at locals of this test, so they must outlive the indexer that reports into them.
  std::pair<FulltextProgress *, bool *> seen{&last, &finished};
  FulltextIndexer *indexer =
      fulltext_indexer_start_table(dir.c_str(), std::move(table), nullptr, on_progress, &seen);
  EXPECT_TRUE(test_run_until([&] { return finished; }, 120000)) << "the indexer's final state";
  // Freed before the assertion below, which would leave the test at once if the state is wrong.
  fulltext_indexer_free(indexer);
  ASSERT_EQ(last.state, FULLTEXT_STATE_DONE);
  // Five rows went in; the second listing of ls.html and the missing gone.html do not count, which
  // leaves three.
  EXPECT_EQ(last.total, 3u);

  // The page added with an empty title is expected under its file name, "with space.html", while
  // its address keeps the encoded space.
  static const struct {
    const char *query;
    const char *url; /* relative to the tree's doc/ */
    const char *title, *kind, *book, *section;
  } cases[] = {
      {"alpha book:bookone kind:contents", "plain.html", "Plain", "contents", "bookone", ""},
      {"bravo kind:api", "with%20space.html", "with space.html", "api", "booktwo", ""},
      {"charlie section:1", "ls.html", "ls(1)", "manual", "", "1"},
  };
  FulltextSearcher *searcher = fulltext_searcher_new(dir.c_str());
  ASSERT_NE(searcher, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    FulltextResults *results = fulltext_searcher_search(searcher, c.query, 10);
    // Must hold before the first hit is read below.
    ASSERT_EQ(results->n_hits, 1u);
    const FulltextHit &hit = results->hits[0];
    EXPECT_EQ(hit.url, "file://" + tree.path(std::string("doc/") + c.url));
    EXPECT_STREQ(hit.title, c.title);
    EXPECT_STREQ(hit.kind, c.kind);
    EXPECT_STREQ(hit.book, c.book);
    EXPECT_STREQ(hit.section, c.section);
    // The hit refers into these results, so they are freed only after its last check.
    fulltext_results_free(results);
  }
  // All three bodies contain "words", so exactly three hits without a filter shows that the page
  // listed twice was indexed once.
  FulltextResults *words = fulltext_searcher_search(searcher, "words", 10);
  EXPECT_EQ(words->n_hits, 3u);
  fulltext_results_free(words);
  fulltext_searcher_free(searcher);
}

} // namespace
