/* Page text indexing in the real help window: the pages the loaders found
 * reach the full-text database (a manual source through mandoc), the Search
 * tab's progress label, a second start with nothing changed, an unusable
 * cache directory and a window closed while indexing. */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <glib/gstdio.h>

#include "capture.h"
#include "fixture_paths.h"
#include "index/fulltext_stage.h"
#include "index_support.h"
#include "locate/urls.h"
#include "man_address.h"
#include "man_handle.h"
#include "man_render.h"
#include "support.h"
#include "text_searcher.h"

namespace {

/* The test runner points $XDG_CACHE_HOME at a scratch directory before
 * anything in the process asks for it. */
std::string scratch_cache_dir() {
  return g_get_user_cache_dir();
}

constexpr int STAGE_TIMEOUT_MS = 60000;

// The book lists no chapters and no functions, so its link to index.html is the only page it
// names. The demo book's other.html is still counted among the indexed pages.
std::string stage_devhelp(const std::string &name) {
  return "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" title=\"" + name +
         "\" name=\"" + name + "\" link=\"index.html\"><chapters/><functions/></book>\n";
}

// Title and body go in unescaped, so callers pass plain text without markup characters.
std::string stage_html(const std::string &title, const std::string &body) {
  return "<html><head><title>" + title + "</title></head><body><p>" + body + "</p></body></html>\n";
}

// wait_final() stops on these states. A final state left out here would keep it waiting until
// STAGE_TIMEOUT_MS runs out.
bool stage_final(FulltextState state) {
  return state == FULLTEXT_STATE_DONE || state == FULLTEXT_STATE_CANCELLED ||
         state == FULLTEXT_STATE_BUSY || state == FULLTEXT_STATE_UNAVAILABLE;
}

/* The Search tab's progress label: the first label of its page. */
GtkWidget *stage_progress_label(Hintor *hintor) {
  // Pages count from 0, so 3 is the fourth tab. Reordering the tabs means changing this number.
  GtkWidget *page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(hintor->notebook), 3);
  for (GtkWidget *child : test_children(page))
    if (GTK_IS_LABEL(child))
      return child;
  return nullptr;
}

class FulltextStage : public testing::Test {
protected:
  void SetUp() override {
    /* Every test starts from no database. */
    remove_cache();
    tree.file("books/demo/demo.devhelp2", stage_devhelp("demo"));
    tree.file("books/demo/index.html",
              stage_html("Demo book", "The zanzibarite widget draws nothing."));
    tree.file("books/demo/other.html", stage_html("Other page", "Plain words only."));
    tree.file("doc/pkg/guide.html", stage_html("Guide", "A quokkaphrase of the package."));
    /* The word is whole only once mandoc has read the escapes. */
    tree.file("man/man1/sample.1", ".TH sample 1\n.SH NAME\nsample \\- a sample\n"
                                   ".SH DESCRIPTION\nThe flor\\fBbul\\fPent option.\n");
    // The roots must be in place before open(), because the window looks for its pages from there
    // once it starts.
    paths.set(FixtureRoots{{tree.path("books")}, {tree.path("man")}, tree.path("doc"), {}, {}, ""});
  }
  void TearDown() override {
    // Covers tests that end with the window open, including those stopped by a failed assertion.
    // close() resets the pointer, so a window is not deleted twice.
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  void remove_cache() {
    std::string hintor_cache = scratch_cache_dir() + "/hintor";
    // The path goes through a shell, so it is quoted. With -f a missing path is no error, and a
    // plain file is removed as well as a directory.
    g_autofree char *quoted = g_shell_quote(hintor_cache.c_str());
    g_autofree char *command = g_strdup_printf("rm -rf %s", quoted);
    ASSERT_EQ(system(command), 0);
  }

  void open() {
    // A failed ASSERT only returns from this helper, so tests call it inside
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
  }

  /* Runs the window until the indexer reports its final state. */
  FulltextProgress wait_final() {
    FulltextProgress progress{};
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a timeout
    // the caller gets the last progress read, and its own check of the state fails too.
    EXPECT_TRUE(test_run_until(
        [&] {
          return index_fulltext_get_progress(hintor, &progress) == 0 && stage_final(progress.state);
        },
        STAGE_TIMEOUT_MS));
    return progress;
  }

  void close() {
    hintor_delete(hintor);
    hintor = nullptr;
  }

  // Declared before paths, which is built from it. TearDown() runs before either is destroyed, so
  // the window goes first.
  TestTree tree;
  FixturePaths paths{tree};
  Hintor *hintor = nullptr;
};

TEST_F(FulltextStage, IndexesTheLoadersPages) {
  ASSERT_NO_FATAL_FAILURE(open());
  FulltextProgress progress = wait_final();
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_EQ(progress.total, 4u);
  EXPECT_EQ(progress.committed, 4u);

  g_autofree char *dir = index_fulltext_dir();
  FulltextSearcher *searcher = fulltext_searcher_new(dir);
  struct Case {
    const char *word, *url, *kind, *book, *section, *title;
  };
  std::string man_source = tree.path("man/man1/sample.1");
  /* The source by the handle issued for it, never by its path. */
  g_autofree char *man_handle = man_handle_issue(man_source.c_str());
  g_autofree char *man_url = man_address_build("sample", "1", man_handle);
  EXPECT_EQ(std::string(man_url).find(tree.root()), std::string::npos) << man_url;
  g_autofree char *book_url = locate_file_url(tree.path("books/demo/index.html").c_str());
  g_autofree char *package_url = locate_file_url(tree.path("doc/pkg/guide.html").c_str());
  const Case cases[] = {
      {"zanzibarite", book_url, "api", "demo", "", "Demo book"},
      {"quokkaphrase", package_url, "contents", "pkg", "", "Guide"},
      {"florbulent", man_url, "manual", "", "1", "sample(1)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    FulltextResults *results = fulltext_searcher_search(searcher, c.word, 10);
    ASSERT_EQ(results->n_hits, 1u);
    const FulltextHit &hit = results->hits[0];
    EXPECT_STREQ(hit.url, c.url);
    EXPECT_STREQ(hit.kind, c.kind);
    EXPECT_STREQ(hit.book, c.book);
    EXPECT_STREQ(hit.section, c.section);
    EXPECT_STREQ(hit.title, c.title);
    fulltext_results_free(results);
  }
  /* The source's own text is not what was indexed. */
  FulltextResults *raw = fulltext_searcher_search(searcher, "fbbul", 10);
  EXPECT_EQ(raw->n_hits, 0u);
  fulltext_results_free(raw);
  fulltext_searcher_free(searcher);
}

TEST_F(FulltextStage, ProgressLabelShowsWhileIndexingAndHidesWhenDone) {
  constexpr int PAGES = 3000;
  for (int i = 0; i < PAGES; i++)
    tree.file("doc/many/page" + std::to_string(i) + ".html",
              stage_html("Page " + std::to_string(i), "Some words on page " + std::to_string(i)));
  ASSERT_NO_FATAL_FAILURE(open());
  GtkWidget *label = stage_progress_label(hintor);
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(label));
  std::string shown;
  ASSERT_TRUE(test_run_until(
      [&] {
        // The label hides again when the work ends, so its text is copied while it is visible.
        if (gtk_widget_get_visible(label))
          shown = gtk_label_get_text(GTK_LABEL(label));
        return !shown.empty();
      },
      STAGE_TIMEOUT_MS));
  EXPECT_TRUE(g_str_has_prefix(shown.c_str(), "Indexing pages: ")) << shown;
  // The 3000 pages made here plus the four from SetUp() give " of 3004". The digits carry no
  // separator, so this relies on a numeric locale without grouping.
  std::string of_total = " of " + std::to_string(PAGES + 4);
  EXPECT_TRUE(g_str_has_suffix(shown.c_str(), of_total.c_str())) << shown;
  FulltextProgress progress = wait_final();
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  EXPECT_FALSE(gtk_widget_get_visible(label));
}

TEST_F(FulltextStage, SecondStartWithNothingChangedIndexesNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  FulltextProgress first = wait_final();
  ASSERT_EQ(first.state, FULLTEXT_STATE_DONE);
  ASSERT_EQ(first.total, 4u);
  // Only the window goes; the database stays on disk for the second start to compare with.
  close();

  ASSERT_NO_FATAL_FAILURE(open());
  GtkWidget *label = stage_progress_label(hintor);
  bool ever_shown = false;
  // A signal catches even a brief appearance that polling could miss. The swapped form passes
  // &ever_shown as the first argument, and the unary plus turns the lambda into the plain function
  // pointer that G_CALLBACK casts.
  g_signal_connect_swapped(label, "notify::visible",
                           G_CALLBACK(+[](bool *shown) { *shown = true; }), &ever_shown);
  FulltextProgress second = wait_final();
  EXPECT_EQ(second.state, FULLTEXT_STATE_DONE);
  // total counts only pages that need indexing; the four known ones are reported as unchanged
  // instead.
  EXPECT_EQ(second.total, 0u);
  EXPECT_EQ(second.unchanged, 4u);
  EXPECT_EQ(second.removed, 0u);
  EXPECT_FALSE(ever_shown);
}

TEST_F(FulltextStage, UnusableCacheSaysSoOnceAndTheWindowWorks) {
  /* A plain file where the program's cache directory should be. */
  ASSERT_TRUE(g_file_set_contents((scratch_cache_dir() + "/hintor").c_str(), "", 0, nullptr));
  // Starts before the first window and spans both runs, so a message repeated by the second start
  // would be seen.
  StderrCapture capture;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(open());
    FulltextProgress progress = wait_final();
    EXPECT_EQ(progress.state, FULLTEXT_STATE_UNAVAILABLE);
    EXPECT_FALSE(gtk_widget_get_visible(stage_progress_label(hintor)));
    /* Searching by name still works. */
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "guide");
    hintor_on_search(hintor);
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 1);
    close();
  }
  std::string text = capture.text();
  const std::string line = "hintor: page text search is unavailable: ";
  size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos) << text;
  // Searching from first + 1 finds only a further occurrence. If there was none at all, npos + 1
  // wraps to 0 and this check passes, leaving the one above to report it.
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
  remove_cache();
}

/* Closed at each moment of the work: the rows being gathered, the indexer
 * at work. */
/* The indexer's readers run mandoc long after indexing started, on threads
 * of their own: they use the program named when it started, not whatever
 * the configuration holds by then. */
TEST_F(FulltextStage, TheReadersUseTheProgramNamedWhenIndexingStarted) {
  std::string program = tree.file("bin/stand-in-mandoc", "#!/bin/sh\ncat >/dev/null\n"
                                                         "echo The standinmarker text.\n");
  chmod(program.c_str(), 0755);
  ManRenderConfig config = {program.c_str(), MAN_RENDER_TIMEOUT_MS};
  paths.set_render(&config);
  ASSERT_NO_FATAL_FAILURE(open());
  /* Loading ends in the iteration that starts indexing; the pages are
   * gathered and listed in later ones, and read after that. */
  bool loaded = index_wait_loaded(hintor);
  paths.set_render(nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(wait_final().state, FULLTEXT_STATE_DONE);

  g_autofree char *dir = index_fulltext_dir();
  FulltextSearcher *searcher = fulltext_searcher_new(dir);
  const struct {
    const char *word;
    size_t hits;
  } cases[] = {{"standinmarker", 1}, {"florbulent", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    FulltextResults *results = fulltext_searcher_search(searcher, c.word, 10);
    EXPECT_EQ(results->n_hits, c.hits);
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
}

/* Closed at each moment of the work: the rows being gathered, the indexer
 * at work. */
class FulltextStageClose : public FulltextStage, public testing::WithParamInterface<bool> {};

TEST_P(FulltextStageClose, ClosingTheWindowIsClean) {
  bool indexing = GetParam();
  for (int i = 0; i < 2000; i++)
    tree.file("doc/many/page" + std::to_string(i) + ".html",
              stage_html("Page " + std::to_string(i), "Text of page " + std::to_string(i)));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(index_wait_loaded(hintor));
  FulltextProgress progress{};
  // Waiting for done > 0 puts the close after at least one page was handled. Otherwise the window
  // closes as soon as the loaders finish.
  if (indexing) {
    ASSERT_TRUE(test_run_until(
        [&] { return index_fulltext_get_progress(hintor, &progress) == 0 && progress.done > 0; },
        STAGE_TIMEOUT_MS));
  }
  close();
  /* What was committed stays, and the next start finishes the work. */
  ASSERT_NO_FATAL_FAILURE(open());
  progress = wait_final();
  EXPECT_EQ(progress.state, FULLTEXT_STATE_DONE);
  // The split depends on when the window closed, but the sum does not: with 500 pages committed
  // before it, 1504 + 500 = 2004.
  EXPECT_EQ(progress.total + progress.unchanged, 2004u);
}

INSTANTIATE_TEST_SUITE_P(Moments, FulltextStageClose, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "WhileIndexing" : "WhileGathering");
                         });

TEST(FulltextStageText, GroupsDigitsAsTheLocaleDoes) {
  g_autofree char *plain = index_fulltext_progress_text(4210, 24130);
  EXPECT_STREQ(plain, "Indexing pages: 4210 of 24130");
  if (setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no French locale";
  g_autofree char *grouped = index_fulltext_progress_text(4210, 24130);
  // Restored before the check, so the French locale does not reach later tests whatever the
  // result.
  setlocale(LC_NUMERIC, "C");
  EXPECT_STREQ(grouped, "Indexing pages: 4\u202f210 of 24\u202f130");
}

} // namespace
