/* Pages whose files lie outside the documentation roots, through a link of a
 * package or book tree: they are not listed, do not open from a row or the
 * command line (the not-found page stands in for them) and are not indexed,
 * while links that end inside another root, as Debian's do, keep working. */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dialogs.h"
#include "fixture_paths.h"
#include "ghtml.h"
#include "index/fulltext_stage.h"
#include "index_support.h"
#include "support.h"
#include "text_searcher.h"

namespace {

// Title by which the tests recognise the not-found page. settled_title stops waiting on it as well
// as on the page's own title, so a refused page ends the wait without running into the timeout.
constexpr const char *NOT_FOUND = "Page not found";
constexpr int CONTAINED_LOAD_TIMEOUT_MS = 15000;
constexpr int CONTAINED_INDEX_TIMEOUT_MS = 60000;

std::string contained_html(const std::string &title, const std::string &word) {
  return "<html><head><title>" + title + "</title></head><body><p>" + word + "</p></body></html>\n";
}

// The one name serves as both title and name of the book. The link is fixed to index.html, so each
// book directory in the tree needs a file of that name beside its devhelp2 file.
std::string contained_devhelp(const std::string &name) {
  return "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" title=\"" + name +
         "\" name=\"" + name + "\" link=\"index.html\"><chapters/><functions/></book>\n";
}

/* One page reached through the trees: the row it would be, how the command
 * line asks for it, its title and a word only its text holds. */
struct ContainedCase {
  const char *trace;
  // Compared with the kind of the group row in find_row, so a package and a book of the same name
  // are not mixed up. The dialog test also uses it to keep to packages.
  guint kind;
  const char *group, *page; /* the row: package or book, and page */
  // Empty when the case has no command line form; the command line test then skips it.
  std::vector<std::string> args;
  // An empty title means the page has none to wait for, so settled_title accepts nothing but the
  // not-found title.
  const char *title, *word; /* word NULL: no word of its own to look for */
  // The two differ for the pipe: it has a row (listed) but opening that row must give the
  // not-found page (not shown).
  bool listed, shown;       /* shown: opens and is indexed */
};

// The first seven cases must not open and the last three must. All three tests walk this table, so
// a new case needs its files in SetUp and, if it has a word, one that no other page contains.
const ContainedCase CONTAINED_CASES[] = {
    {"package page linked to a secret file",
     INDEX_KIND_CONTENTS,
     "leakpkg",
     "shadow",
     {"-p", "leakpkg", "shadow"},
     "Shadow",
     "zqshadowword",
     false,
     false},
    {"package page linked to /proc/self/environ",
     INDEX_KIND_CONTENTS,
     "leakpkg",
     "environ",
     {"-p", "leakpkg", "environ"},
     "",
     nullptr,
     false,
     false},
    {"package directory linked out of the roots",
     INDEX_KIND_CONTENTS,
     "leakdir",
     "page",
     {"-p", "leakdir", "page"},
     "Dir page",
     "zqdirword",
     false,
     false},
    {"pipe named as a package page",
     INDEX_KIND_CONTENTS,
     "fifopkg",
     "pipe",
     {"-p", "fifopkg", "pipe"},
     "",
     nullptr,
     true,
     false},
    {"Debian package page linked out",
     INDEX_KIND_CONTENTS,
     "escpkg",
     "leak",
     {"-p", "escpkg", "leak"},
     "Debian secret",
     "zqdebword",
     false,
     false},
    {"book directory linked out of the roots",
     INDEX_KIND_API,
     "leakbook",
     "leakbook",
     {"-d", "leakbook"},
     "Leak book",
     "zqbookword",
     false,
     false},
    {"book page linked to a secret file",
     INDEX_KIND_API,
     "demo",
     "secret",
     {},
     "Secret",
     "zqsecretword",
     false,
     false},
    {"package page linked into another root",
     INDEX_KIND_CONTENTS,
     "inpkg",
     "notes",
     {"-p", "inpkg", "notes"},
     "Notes",
     "zqnotesword",
     true,
     true},
    {"package directory linked to another root",
     INDEX_KIND_CONTENTS,
     "linkedpkg",
     "page",
     {"-p", "linkedpkg", "page"},
     "Linked page",
     "zqlinkedword",
     true,
     true},
    {"book directory linked into Debian's tree",
     INDEX_KIND_API,
     "glib",
     "glib",
     {"-d", "glib"},
     "GLib book",
     "zqglibword",
     true,
     true},
};

// Builds a fresh tree and points the program's roots into it for each test. The tree is declared
// before the paths because the paths are initialised from it, and reverse destruction takes the
// paths down first.
class ContainedPages : public testing::Test {
protected:
  void SetUp() override {
    // Removes the saved page text index, so that the searches of this test cannot be answered from
    // pages an earlier run indexed.
    g_autofree char *cache = index_fulltext_dir();
    g_autofree char *quoted = g_shell_quote(cache);
    g_autofree char *command = g_strdup_printf("rm -rf %s", quoted);
    ASSERT_EQ(system(command), 0);

    /* Outside every root. */
    tree.file("outside/shadow", "root:zqshadowword:19000:0:99999:7:::\n");
    tree.file("outside/secret.html", contained_html("Secret", "zqsecretword"));
    tree.file("outside/debsecret.html", contained_html("Debian secret", "zqdebword"));
    tree.file("outside/dir/page.html", contained_html("Dir page", "zqdirword"));
    tree.file("outside/book/leakbook.devhelp2", contained_devhelp("leakbook"));
    tree.file("outside/book/index.html", contained_html("Leak book", "zqbookword"));

    tree.file("doc/leakpkg/good.html", contained_html("Good", "zqgoodword"));
    // The link has an .html name inside the package while its target is a plain text file outside,
    // so neither the name nor the place of the link gives the target away.
    link(tree.path("outside/shadow"), "doc/leakpkg/shadow.html");
    link("/proc/self/environ", "doc/leakpkg/environ.html");
    // Here the package directory is itself the link; page.html inside it is an ordinary file, so
    // looking at the last path component alone would not show that it lies outside.
    link(tree.path("outside/dir"), "doc/leakdir");
    tree.dir("doc/fifopkg");
    // Nothing ever writes to this pipe, and a plain blocking open for reading would wait for a
    // writer for good. The directory is made first because mkfifo does not create parents.
    ASSERT_EQ(mkfifo(tree.path("doc/fifopkg/pipe.html").c_str(), 0644), 0);
    tree.file("debian/libbar/notes.html", contained_html("Notes", "zqnotesword"));
    // A relative target is resolved from the directory holding the link: from doc/inpkg, two steps
    // up reach the tree, giving debian/libbar/notes.html. The link to the manual below sits one
    // level higher, in doc, and so needs a single step up.
    link("../../debian/libbar/notes.html", "doc/inpkg/notes.html");
    tree.file("debian/libfoo-doc/manual/page.html", contained_html("Linked page", "zqlinkedword"));
    link("../debian/libfoo-doc/manual", "doc/linkedpkg");

    // The package keeps a real index page within the root, so that leak.html is the part of it
    // that leaves.
    tree.file("debian/escpkg/html/index.html", contained_html("Escpkg", "zqescword"));
    link(tree.path("outside/debsecret.html"), "debian/escpkg/html/leak.html");

    link(tree.path("outside/book"), "books/leakbook");
    tree.file("books/demo/demo.devhelp2", contained_devhelp("demo"));
    tree.file("books/demo/index.html", contained_html("Demo", "zqdemoword"));
    link(tree.path("outside/secret.html"), "books/demo/secret.html");
    tree.file("debian/libglib-doc/glib/glib.devhelp2", contained_devhelp("glib"));
    tree.file("debian/libglib-doc/glib/index.html", contained_html("GLib book", "zqglibword"));
    link("../debian/libglib-doc/glib", "books/glib");

    // The roots are books, doc and debian. The directory named outside is their sibling in the
    // same tree and is given as no root, which is what puts its files out of bounds.
    paths.set(FixtureRoots{{tree.path("books")},
                           {},
                           tree.path("doc"),
                           {},
                           {tree.path("books")},
                           "",
                           {},
                           tree.path("debian")});
  }
  // The pointer stays null in the command line test, which never creates a window of its own
  // through the fixture, and also when a test stops before hintor_new.
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  // Makes the parent directory first, since symlink does not: "doc/leakdir" creates doc,
  // "doc/leakpkg/shadow.html" creates doc/leakpkg. The relative path must contain a slash; without
  // one the directory would be made at the link's own place and symlink would fail. The target is
  // stored as written.
  void link(const std::string &target, const std::string &relative) {
    tree.dir(relative.substr(0, relative.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), tree.path(relative).c_str()), 0) << relative;
  }

  /* The page row of the store, when there is one. */
  bool find_row(const ContainedCase &c, GtkTreeIter *row) {
    // The store has two levels, groups above and pages below. On true, row points at the matching
    // page; on false its content must not be used.
    GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
    GtkTreeIter group;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
         more = gtk_tree_model_iter_next(model, &group)) {
      guint kind = G_MAXUINT;
      gtk_tree_model_get(model, &group, INDEX_COL_KIND, &kind, -1);
      if (kind != c.kind || index_row_name(model, &group) != c.group)
        continue;
      // Sets row to the group's first child and returns FALSE for a group without children. When
      // no child matches, the outer loop goes on, so a second group of the same kind and name is
      // searched too.
      for (gboolean child = gtk_tree_model_iter_children(model, row, &group); child;
           child = gtk_tree_model_iter_next(model, row))
        if (index_row_name(model, row) == c.page)
          return true;
    }
    return false;
  }

  TestTree tree;
  FixturePaths paths{tree};
  Hintor *hintor = nullptr;
};

/* The title the view settles on: the page's own or the not-found page's. */
std::string settled_title(Hintor *hintor, const std::string &title) {
  std::string shown;
  EXPECT_TRUE(test_run_until(
      [&] {
        // The title can be null before a page has set one; it then counts as empty, which matches
        // neither accepted title.
        const char *now = ghtml_get_title(hintor->view);
        shown = now != nullptr ? now : "";
        // Both conditions are needed: a title may be set while the page is still loading, and the
        // callers go on to read the view's content. After a timeout the last title seen is
        // returned, so the caller's comparison also fails.
        return !webkit_web_view_is_loading(test_webview(hintor->view)) &&
               (shown == NOT_FOUND || (!title.empty() && shown == title));
      },
      CONTAINED_LOAD_TIMEOUT_MS))
      << "a title of \"" << title << "\" or \"" << NOT_FOUND << "\", last \"" << shown << "\"";
  return shown;
}

/* The Open page dialog's package entry (in its combo box) and command entry. */
void dialog_entries(GtkWidget *widget, GtkEntry **package, GtkEntry **command) {
  // The combo box has to be tested before the container branch, because it is a container itself:
  // descending into it would report its inner entry as the command entry.
  if (GTK_IS_COMBO_BOX(widget)) {
    *package = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget)));
  } else if (GTK_IS_ENTRY(widget)) {
    *command = GTK_ENTRY(widget);
  } else if (GTK_IS_CONTAINER(widget)) {
    for (GtkWidget *child : test_children(widget))
      dialog_entries(child, package, command);
  }
}

/* What one run of the program showed for its command line. */
struct ContainedRun {
  // Set before the run. The callback fills in the title and data while the window is still there,
  // and the test reads them after the program has returned.
  const ContainedCase *c = nullptr;
  std::string title, data;
};

} // namespace

TEST_F(ContainedPages, OnlyPagesInsideTheRootsAreListedOpenedAndIndexed) {
  hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  // The rows are read straight from the store, so loading must have finished; otherwise a page
  // could look unlisted merely because it had not arrived yet.
  ASSERT_TRUE(index_wait_loaded(hintor));
  for (const ContainedCase &c : CONTAINED_CASES) {
    SCOPED_TRACE(c.trace);
    GtkTreeIter row;
    bool listed = find_row(c, &row);
    EXPECT_EQ(listed, c.listed);
    if (!listed)
      continue;
    // Zero does not mean that the page itself was shown: the pipe's row must also open with 0, and
    // the title then tells the two outcomes apart.
    ASSERT_EQ(hintor_open_row(hintor, &row), 0);
    std::string shown = settled_title(hintor, c.title);
    EXPECT_EQ(shown, c.shown ? c.title : NOT_FOUND);
    if (!c.shown && c.word != nullptr) {
      EXPECT_EQ(test_view_data(hintor->view).find(c.word), std::string::npos);
    }
  }
  /* The package whose other pages leave the roots still has its own. */
  GtkTreeIter row;
  // find_row reads just the kind, group and page; the other fields are fillers.
  const ContainedCase good = {"", INDEX_KIND_CONTENTS, "leakpkg", "good", {}, "", "", true, true};
  EXPECT_TRUE(find_row(good, &row));

  FulltextProgress progress{};
  // Stops on the unavailable state as well, so that an indexer that cannot run fails at the next
  // assertion instead of using up the whole timeout.
  ASSERT_TRUE(test_run_until(
      [&] {
        return index_fulltext_get_progress(hintor, &progress) == 0 &&
               (progress.state == FULLTEXT_STATE_DONE ||
                progress.state == FULLTEXT_STATE_UNAVAILABLE);
      },
      CONTAINED_INDEX_TIMEOUT_MS))
      << "the page text indexer to finish";
  ASSERT_EQ(progress.state, FULLTEXT_STATE_DONE);
  g_autofree char *dir = index_fulltext_dir();
  FulltextSearcher *searcher = fulltext_searcher_new(dir);
  ASSERT_NE(searcher, nullptr);
  for (const ContainedCase &c : CONTAINED_CASES) {
    if (c.word == nullptr)
      continue;
    SCOPED_TRACE(c.trace);
    FulltextResults *results = fulltext_searcher_search(searcher, c.word, 10);
    // Unlisted pages are searched for too: a missing row does not prove that the indexer left the
    // file alone.
    EXPECT_EQ(results->n_hits > 0, c.shown) << c.word;
    fulltext_results_free(results);
  }
  /* The pages beside them are indexed as ever. */
  for (const char *word : {"zqgoodword", "zqdemoword"}) {
    FulltextResults *results = fulltext_searcher_search(searcher, word, 10);
    EXPECT_EQ(results->n_hits, 1u) << word;
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
}

TEST_F(ContainedPages, CommandLineGivesTheNotFoundPageForPagesOutside) {
  for (const ContainedCase &c : CONTAINED_CASES) {
    // The secret page inside the demo book has no arguments and is covered by the row test.
    if (c.args.empty())
      continue;
    SCOPED_TRACE(c.trace);
    ContainedRun run;
    run.c = &c;
    // The callback is passed as a plain function with a data pointer, so the lambda can capture
    // nothing and reaches the case and the results through run.
    int status = test_hintor_main(
        c.args,
        [](Hintor *window, gpointer data) {
          auto *r = static_cast<ContainedRun *>(data);
          r->title = settled_title(window, r->c->title);
          r->data = test_view_data(window->view);
          // Closing from an idle source lets this callback return before the window is taken down.
          // Without the close the program's main loop would have no reason to end.
          g_idle_add(
              [](gpointer record) -> gboolean {
                hintor_on_delete_event(static_cast<Hintor *>(record));
                return G_SOURCE_REMOVE;
              },
              window);
        },
        &run);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.title, c.shown ? c.title : NOT_FOUND);
    if (c.word != nullptr) {
      // Checks both directions: the word must be there when the page is shown and absent when the
      // not-found page stands in.
      EXPECT_EQ(run.data.find(c.word) != std::string::npos, c.shown);
    }
  }
}

TEST_F(ContainedPages, OpenPageDialogGivesTheNotFoundPageForPagesOutside) {
  hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(index_wait_loaded(hintor));
  for (const ContainedCase &c : CONTAINED_CASES) {
    if (c.kind != INDEX_KIND_CONTENTS)
      continue;
    SCOPED_TRACE(c.trace);
    // Records that both entries were found and filled. If not, the dialog is cancelled, so that it
    // closes and the assertion after it reports the failure.
    bool typed = false;
    TestDialogDriver driver([&](GtkDialog *dialog) {
      GtkEntry *package = nullptr, *command = nullptr;
      dialog_entries(gtk_dialog_get_content_area(dialog), &package, &command);
      if (package != nullptr && command != nullptr) {
        gtk_entry_set_text(package, c.group);
        gtk_entry_set_text(command, c.page);
        typed = true;
      }
      gtk_dialog_response(dialog, typed ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    });
    /* A page outside is refused, or, where nothing is left of it to refuse
     * (Debian's, which the lookup never offers), missing: either way the
     * not-found page. */
    int result = hintor_open_dialog(hintor);
    ASSERT_TRUE(typed);
    if (c.shown) {
      EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(settled_title(hintor, c.title), c.shown ? c.title : NOT_FOUND);
  }
}
