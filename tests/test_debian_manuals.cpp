/* Debian's package manuals in the real window: the Contents rows that
 * doc-base documents and /usr/share/doc/<package>/html directories give
 * beside the package root's own, what each row, the Open page dialog and
 * the command line open in the real view, and the loaders' stage that
 * brings them in bounded steps. */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <unistd.h>

#include "capture.h"
#include "dialogs.h"
#include "fixture_paths.h"
#include "ghtml.h"
#include "index/loaders.h"
#include "index_support.h"
#include "locate_fixture.h"

namespace {

// Resolves links, because the temporary directory may itself be reached through one while Debian's
// page rows keep resolved paths. A path that can't be resolved comes back as it was.
std::string real_path(const std::string &path) {
  g_autofree char *real = realpath(path.c_str(), nullptr);
  return real != nullptr ? real : path;
}

// gtk_tree_model_get() hands out a copy of the string, which g_autofree releases once the
// std::string is made. A NULL name reads as "".
std::string row_name(GtkTreeModel *model, GtkTreeIter *iter) {
  g_autofree char *name = nullptr;
  gtk_tree_model_get(model, iter, INDEX_COL_NAME, &name, -1);
  return name != nullptr ? name : "";
}

// A NULL file reads as "-", so that a row that keeps no file can be told from one that keeps an
// empty name.
std::string row_file(GtkTreeModel *model, GtkTreeIter *iter) {
  g_autofree char *file = nullptr;
  gtk_tree_model_get(model, iter, INDEX_COL_FILE, &file, -1);
  return file != nullptr ? file : "-";
}

/* The kind-0 rows of a model as "name", pages indented, with the file a
 * page row keeps after "=". */
std::vector<std::string> contents_lines(GtkTreeModel *model) {
  std::vector<std::string> lines;
  GtkTreeIter group, page;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    // Starts at a value other than the contents kind, so a row counts only if the model really
    // says so.
    guint kind = G_MAXUINT;
    gtk_tree_model_get(model, &group, INDEX_COL_KIND, &kind, -1);
    if (kind != INDEX_KIND_CONTENTS)
      continue;
    // A group gives a line such as "zsh=-", and its pages follow as "
    // toc=/.../zsh/html/toc.html", in the order of the model.
    lines.push_back(row_name(model, &group) + "=" + row_file(model, &group));
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      lines.push_back("  " + row_name(model, &page) + "=" + row_file(model, &page));
  }
  return lines;
}

// Sorts the lines so that a comparison doesn't depend on the order in which messages were written.
// The newline at the end of the text adds no empty line.
std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The title is what ghtml_get_title() later reports, so a title of its own for each file tells
// which of two pages with the same name was loaded.
std::string page_html(const std::string &title) {
  return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

/* The trees of a Debian machine in miniature, over the locator roots: the
 * package root with a package of its own and one that Debian's trees have
 * too, a doc-base directory with one document of each kind, and
 * /usr/share/doc with policy directories, one that a document covers. */
struct DebianTrees {
  LocateRoots roots;
  // share_doc is the path as configured, used in the control files and in messages; real_doc is
  // the same directory with links resolved, used in rows and URLs.
  std::string share_doc, docbase, real_doc;
  // Named but not created: a doc-base directory that is missing must add neither rows nor a line
  // on standard error.
  std::string local_docbase;

  // Writes the files first and hands the path table over last, so a window has to be created after
  // this object.
  DebianTrees() {
    TestTree &tree = roots.tree;
    share_doc = tree.dir("usr/share/doc");
    real_doc = real_path(share_doc);
    docbase = tree.dir("usr/share/doc-base");
    local_docbase = tree.path("usr/local/share/doc-base");

    page("doc/html/Aardvark/index.html", "Aardvark index, package root");
    // The package root has xterm as well as Debian's tree below, and the differing titles show
    // which copy was opened.
    page("doc/html/xterm/index.html", "xterm index, package root");

    /* Two globs, the second on a continuation line, and a style sheet that
     * no glob takes. */
    page("usr/share/doc/valgrind/html/index.html", "Valgrind index");
    page("usr/share/doc/valgrind/html/manual.html", "Valgrind manual");
    // This page is called "ref/core": its path below the index file's directory, without ".html".
    page("usr/share/doc/valgrind/html/ref/core.html", "Valgrind core reference");
    tree.file("usr/share/doc/valgrind/html/style.css", "");
    // The second glob stands on a line that begins with a space, which makes it part of the Files
    // field; without that space the line would be read as a field of its own.
    control("valgrind", "Document: valgrind\n"
                        "Title: Valgrind User Manual\n"
                        "Section: Programming\n"
                        "\n"
                        "Format: HTML\n"
                        "Index: " +
                            share_doc + "/valgrind/html/index.html\n" + "Files: " + share_doc +
                            "/valgrind/html/*.html\n" + " " + share_doc +
                            "/valgrind/html/ref/*.html\n");
    // With PDF as its one format the document gets no row, and asking for it by name opens
    // nothing.
    tree.file("usr/share/doc/bash/bashref.pdf", "%PDF");
    control("pdf-only", "Document: bash-ref\nTitle: Bash Reference Manual\n\nFormat: PDF\nFiles: " +
                            share_doc + "/bash/bashref.pdf\n");
    /* A gtk-doc book as Debian installs it: in /usr/share/doc, reached from
     * the book root through a link. */
    page("usr/share/doc/libglib2.0-doc/glib/index.html", "GLib reference");
    tree.file("usr/share/doc/libglib2.0-doc/glib/glib.devhelp2", "<book/>\n");
    // Makes the directory a book of the API reference tab. The glib-doc document names the same
    // directory, so it is left out of Contents but can still be opened by its key.
    EXPECT_EQ(symlink((share_doc + "/libglib2.0-doc/glib").c_str(),
                      (roots.book_gtkdoc + "/glib").c_str()),
              0);
    control("glib-doc",
            "Document: glib-doc\nTitle: GLib Reference Manual\n\nFormat: HTML\nIndex: " +
                share_doc + "/libglib2.0-doc/glib/index.html\nFiles: " + share_doc +
                "/libglib2.0-doc/glib/*.html\n");
    control("broken", "This is no control file.\n");
    page("usr/share/doc/badpaths/html/index.html", "Bad paths index");
    control("bad-paths", "Document: bad-paths\nTitle: Bad Paths Manual\n\nFormat: HTML\nIndex: " +
                             share_doc + "/badpaths/html/index.html\nFiles: /etc/*\n " + share_doc +
                             "/badpaths/html/../../../../etc/*.html\n");

    // No control file names this directory, so its name is the package name. The package root has
    // that name already and Contents doesn't repeat it, but ctlseqs, which the root lacks, still
    // opens from the command line.
    page("usr/share/doc/xterm/html/index.html", "xterm index, Debian");
    page("usr/share/doc/xterm/html/ctlseqs.html", "xterm control sequences, Debian");
    page("usr/share/doc/zsh/html/index.html", "Zsh index");
    page("usr/share/doc/zsh/html/toc.html", "Zsh contents");

    // Takes the fixture's own table and replaces three entries. debian_doc gets the unresolved
    // path, which is why the messages name share_doc and not real_doc.
    FixtureRoots table = roots.table();
    table.gtkdoc = {roots.book_gtkdoc};
    table.docbase = {docbase, local_docbase};
    table.debian_doc = share_doc;
    roots.paths.set(table);
  }

  void page(const std::string &relative, const std::string &title) const {
    roots.tree.file(relative, page_html(title));
  }
  void control(const std::string &name, const std::string &text) const {
    roots.tree.file("usr/share/doc-base/" + name, text);
  }
  // The path must be absolute: g_filename_to_uri() returns NULL for a relative one, and a
  // std::string can't be made from NULL.
  std::string url(const std::string &path) const {
    g_autofree char *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
  }
  // Debian's pages are expected under the resolved directory, those of the package root under the
  // path as configured.
  std::string debian_url(const std::string &below) const { return url(real_doc + "/" + below); }
  std::string root_url(const std::string &below) const { return url(roots.doc + "/" + below); }
};

/* Where a request should land: the URL, and the page's title as the view
 * shows it ("" when nothing is to load). */
struct Landing {
  std::string url;
  std::string title;
};

// Holds the trees and at most one window. gtest builds a new fixture for each test, so no rows or
// paths carry over from one test to the next.
class DebianManuals : public testing::Test {
protected:
  // Runs after a failed assertion too, when the window may not exist yet, hence the check.
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  // A fatal failure leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop as well. Waiting for the loaders matters because the rows arrive from the main loop after
  // hintor_new() has returned.
  void open_window() {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ASSERT_TRUE(index_wait_loaded(hintor));
  }

  // The URL has to be right at once, while the title appears only when the page has been loaded,
  // so it is waited for with the main loop running. A NULL title counts as not loaded yet.
  void expect_landing(const Landing &landing) {
    EXPECT_EQ(test_view_uri(hintor->view), landing.url);
    EXPECT_TRUE(test_run_until([&] {
      const char *shown = ghtml_get_title(hintor->view);
      return shown != nullptr && landing.title == shown;
    })) << "shown: "
        << (ghtml_get_title(hintor->view) != nullptr ? ghtml_get_title(hintor->view) : "(none)");
  }

  // A member, so it is destroyed after TearDown() has deleted the window; the files outlive the
  // code that reads them.
  DebianTrees trees;
  Hintor *hintor = nullptr;
};

TEST_F(DebianManuals, ContentsRowsComeAfterThePackageRootsOwnInReaderOrder) {
  // Must start before the window is opened, as the reader writes its messages while the loaders
  // run.
  StderrCapture capture;
  ASSERT_NO_FATAL_FAILURE(open_window());
  std::string errors = capture.text();

  std::vector<std::string> expected;
  // The package root's two groups come in the order index_dir_order() gives for that directory, so
  // the test doesn't assume which is first.
  for (const std::string &name : index_dir_order(trees.roots.doc, {"Aardvark", "xterm"})) {
    // The package root's page rows keep no file, unlike the rows from Debian's trees below.
    expected.push_back(name + "=-");
    expected.push_back("  index=-");
  }
  const std::string doc = trees.real_doc;
  /* Documents by control file name, then the policy directories that no
   * document covers and the package root does not have. */
  const std::vector<std::string> debian = {
      "Bad Paths Manual=-",
      "  index=" + doc + "/badpaths/html/index.html",
      "Valgrind User Manual=-",
      "  index=" + doc + "/valgrind/html/index.html",
      "  manual=" + doc + "/valgrind/html/manual.html",
      "  ref/core=" + doc + "/valgrind/html/ref/core.html",
      "zsh=-",
      "  index=" + doc + "/zsh/html/index.html",
      "  toc=" + doc + "/zsh/html/toc.html",
  };
  // The control files in order are bad-paths, broken, glib-doc, pdf-only and valgrind. Only the
  // first and the last give rows; zsh follows as a policy directory, while xterm is left to the
  // package root.
  expected.insert(expected.end(), debian.begin(), debian.end());
  EXPECT_EQ(contents_lines(GTK_TREE_MODEL(hintor->store)), expected);

  /* The tab shows them by name. */
  GtkTreeModel *tab = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->contents_view));
  // xterm shows the package root's index alone: the pages of Debian's copy are not merged into the
  // group.
  const std::vector<std::string> shown = {
      "Aardvark",
      "  index",
      "Bad Paths Manual",
      "  index",
      "Valgrind User Manual",
      "  index",
      "  manual",
      "  ref/core",
      "xterm",
      "  index",
      "zsh",
      "  index",
      "  toc",
  };
  EXPECT_EQ(index_model_names(tab), shown);
  /* The book keeps its one row in the API reference tab. */
  GtkTreeModel *books = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->gtkdoc_view));
  // The book is listed once although it is reached through the book root and named by a control
  // file.
  EXPECT_EQ(index_model_names(books), (std::vector<std::string>{"glib", "  glib"}));

  const std::string docbase = trees.docbase;
  // bad-paths has two entries that lead outside but gets a single line. The PDF document, the
  // repeated book and the missing local directory get none.
  EXPECT_EQ(sorted_lines(errors), (std::vector<std::string>{
                                      "hintor: " + docbase + "/bad-paths: files outside " +
                                          trees.share_doc + " are left out",
                                      "hintor: " + docbase + "/broken: line 1: not a field",
                                  }));
}

TEST_F(DebianManuals, EachRowOpensTheFileItWasFoundAs) {
  ASSERT_NO_FATAL_FAILURE(open_window());
  struct Case {
    const char *group, *page;
    Landing landing;
  };
  const Case cases[] = {
      {"Valgrind User Manual",
       "index",
       {trees.debian_url("valgrind/html/index.html"), "Valgrind index"}},
      {"Valgrind User Manual",
       "manual",
       {trees.debian_url("valgrind/html/manual.html"), "Valgrind manual"}},
      {"Valgrind User Manual",
       "ref/core",
       {trees.debian_url("valgrind/html/ref/core.html"), "Valgrind core reference"}},
      {"Bad Paths Manual",
       "index",
       {trees.debian_url("badpaths/html/index.html"), "Bad paths index"}},
      {"zsh", "toc", {trees.debian_url("zsh/html/toc.html"), "Zsh contents"}},
      {"xterm", "index", {trees.root_url("xterm/index.html"), "xterm index, package root"}},
      {"Aardvark",
       "index",
       {trees.root_url("Aardvark/index.html"), "Aardvark index, package root"}},
  };
  GtkTreeView *view = GTK_TREE_VIEW(hintor->contents_view);
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.group) + "/" + c.page);
    // Puts the view on another page before each case, so that a row that opens nothing can't pass
    // on what the case before it left there.
    ASSERT_TRUE(trees.roots.show_sentinel(hintor->view));
    bool found = false;
    GtkTreeIter group, page;
    // The group's name is tested in the inner loop's condition, so a group of another name is left
    // at its first page.
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more && !found;
         more = gtk_tree_model_iter_next(model, &group))
      for (gboolean child = gtk_tree_model_iter_children(model, &page, &group);
           child && !found && row_name(model, &group) == c.group;
           child = gtk_tree_model_iter_next(model, &page))
        if (row_name(model, &page) == c.page) {
          g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, &page);
          // Sends the signal that a double click or Enter on the row would send, so the window's
          // own handler does the opening.
          gtk_tree_view_row_activated(view, path, gtk_tree_view_get_column(view, 1));
          found = true;
        }
    // Tells a row that isn't there apart from a row that opens the wrong page.
    ASSERT_TRUE(found);
    expect_landing(c.landing);
  }

  /* The Search tab opens the same file. */
  ASSERT_TRUE(trees.roots.show_sentinel(hintor->view));
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "core");
  // The handler is called directly and the results can be read as soon as it returns, without
  // running the main loop.
  hintor_on_search(hintor);
  GtkTreeView *search = GTK_TREE_VIEW(hintor->search_view);
  GtkTreeModel *results = gtk_tree_view_get_model(search);
  ASSERT_EQ(index_model_names(results),
            (std::vector<std::string>{"Valgrind User Manual", "  ref/core"}));
  // Path 0:0 is the first page of the first group. The check above has shown that it is ref/core.
  g_autoptr(GtkTreePath) hit = gtk_tree_path_new_from_indices(0, 0, -1);
  gtk_tree_view_row_activated(search, hit, gtk_tree_view_get_column(search, 1));
  expect_landing({trees.debian_url("valgrind/html/ref/core.html"), "Valgrind core reference"});
}

/* A page of Debian's tree leads on to its neighbours: the page policy lets a
 * page's own navigations in under the tree the path table names. */
TEST_F(DebianManuals, PagesOfTheTreeFollowToTheirNeighbours) {
  ASSERT_NO_FATAL_FAILURE(open_window());
  std::string next = trees.debian_url("valgrind/html/manual.html");
  trees.roots.tree.file("usr/share/doc/valgrind/html/refresh.html",
                        "<html><head><meta http-equiv='refresh' content='0; url=manual.html'>"
                        "</head><body>on</body></html>");
  ghtml_load_url(hintor->view, trees.debian_url("valgrind/html/refresh.html").c_str());
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == next; }))
      << "still at " << test_view_uri(hintor->view);
  expect_landing({next, "Valgrind manual"});
}

/* Picks a row of the Open page dialog's list, its group's or a page's, and
 * presses Open. */
TEST_F(DebianManuals, OpenPageDialogReachesThePages) {
  ASSERT_NO_FATAL_FAILURE(open_window());
  struct Case {
    const char *group, *page; /* page NULL: the group row itself */
    Landing landing;
  };
  // A group row stands for the start page of its package: Valgrind's index, or for xterm the
  // package root's index.
  const Case cases[] = {
      {"Valgrind User Manual",
       "manual",
       {trees.debian_url("valgrind/html/manual.html"), "Valgrind manual"}},
      {"Valgrind User Manual",
       nullptr,
       {trees.debian_url("valgrind/html/index.html"), "Valgrind index"}},
      {"zsh", "toc", {trees.debian_url("zsh/html/toc.html"), "Zsh contents"}},
      {"zsh", nullptr, {trees.debian_url("zsh/html/index.html"), "Zsh index"}},
      {"xterm", nullptr, {trees.root_url("xterm/index.html"), "xterm index, package root"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.group) + "/" + (c.page != nullptr ? c.page : "(package)"));
    ASSERT_TRUE(trees.roots.show_sentinel(hintor->view));
    // Lives outside the block below, since the callback sets it while the driver exists and it is
    // checked after the driver is gone.
    bool picked = false;
    {
      // In place before hintor_open_dialog() is called, because the callback has to answer the
      // dialog while that call is still running.
      TestDialogDriver driver([&](GtkDialog *dialog) {
        GList *children =
            gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
        GtkComboBox *combo = nullptr;
        // The combo box is not a direct child of the content area but sits one level down, in one
        // of its row containers, so children that are no containers are passed over.
        for (GList *row = children; row != nullptr && combo == nullptr; row = row->next) {
          if (!GTK_IS_CONTAINER(row->data))
            continue;
          GList *fields = gtk_container_get_children(GTK_CONTAINER(row->data));
          for (GList *field = fields; field != nullptr; field = field->next)
            if (GTK_IS_COMBO_BOX(field->data))
              combo = GTK_COMBO_BOX(field->data);
          // Frees the list cells only; the widgets belong to their container.
          g_list_free(fields);
        }
        g_list_free(children);
        GtkTreeModel *model = combo != nullptr ? gtk_combo_box_get_model(combo) : nullptr;
        GtkTreeIter group, page;
        for (gboolean more = model != nullptr && gtk_tree_model_get_iter_first(model, &group);
             more && !picked; more = gtk_tree_model_iter_next(model, &group)) {
          if (row_name(model, &group) != c.group)
            continue;
          // The group itself is wanted. Setting picked also keeps the loop over its pages from
          // running.
          if (c.page == nullptr) {
            gtk_combo_box_set_active_iter(combo, &group);
            picked = true;
          }
          for (gboolean child = gtk_tree_model_iter_children(model, &page, &group);
               child && !picked; child = gtk_tree_model_iter_next(model, &page))
            if (row_name(model, &page) == c.page) {
              gtk_combo_box_set_active_iter(combo, &page);
              picked = true;
            }
        }
        // The dialog is answered in either case. Without the Cancel a row that can't be found
        // would leave it open and the test waiting, instead of failing at the check of picked.
        gtk_dialog_response(dialog, picked ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
      });
      EXPECT_EQ(hintor_open_dialog(hintor), 0);
      EXPECT_EQ(driver.seen(), 1);
    }
    ASSERT_TRUE(picked);
    expect_landing(c.landing);
  }
}

/* What one run of the program through its command line showed. */
struct Started {
  std::string expected_title; /* waited for, when not "" */
  std::string url;
  std::string title;
};

// Records the URL at once, then runs the main loop until the expected title shows or the wait
// ends. The title is stored at each look, so a failed comparison prints the one that was really
// there.
void on_ready(Hintor *hintor, gpointer data) {
  auto *started = static_cast<Started *>(data);
  started->url = test_view_uri(hintor->view);
  if (!started->expected_title.empty()) {
    test_run_until([&] {
      const char *title = ghtml_get_title(hintor->view);
      started->title = title != nullptr ? title : "";
      return started->title == started->expected_title;
    });
  }
  // The window is closed from an idle callback, not here, so that it isn't deleted under the
  // caller that has just passed it in. The callback removes itself, which makes it run once.
  g_idle_add(
      [](gpointer record) -> gboolean {
        hintor_on_delete_event(static_cast<Hintor *>(record));
        return G_SOURCE_REMOVE;
      },
      hintor);
}

// Returns the program's exit status, after on_ready() has filled in the record and the window has
// been closed.
int run_main(const std::vector<std::string> &args, Started *started) {
  return test_hintor_main(args, on_ready, started);
}

TEST_F(DebianManuals, CommandLineOpensEachCase) {
  const Landing valgrind_index = {trees.debian_url("valgrind/html/index.html"), "Valgrind index"};
  // The view has no URL at all, as opposed to a landing with a URL and an empty title, where a
  // page was asked for that doesn't exist.
  const Landing nothing = {"", ""};
  struct Case {
    std::vector<std::string> args;
    Landing landing;
  };
  // Names are tried in Debian's trees only with -p: "zsh" by itself asks for zsh/zsh.html in the
  // package root. A page that neither side has is asked for in the package root as well, so "-p
  // valgrind nowhere" gives valgrind/nowhere.html there.
  const Case cases[] = {
      /* A document by its key or its title; alone, at its start page. */
      {{"-p", "valgrind"}, valgrind_index},
      {{"-p", "Valgrind User Manual"}, valgrind_index},
      {{"-p", "valgrind", "manual"},
       {trees.debian_url("valgrind/html/manual.html"), "Valgrind manual"}},
      {{"-p", "valgrind", "ref/core"},
       {trees.debian_url("valgrind/html/ref/core.html"), "Valgrind core reference"}},
      {{"-p", "bad-paths"}, {trees.debian_url("badpaths/html/index.html"), "Bad paths index"}},
      /* A policy directory. */
      {{"-p", "zsh"}, {trees.debian_url("zsh/html/index.html"), "Zsh index"}},
      {{"-p", "zsh", "toc"}, {trees.debian_url("zsh/html/toc.html"), "Zsh contents"}},
      /* A document that repeats a book: not listed, but it opens by name. */
      {{"-p", "glib-doc"}, {trees.debian_url("libglib2.0-doc/glib/index.html"), "GLib reference"}},
      /* No HTML, no document, no package: as the package root alone gives. */
      {{"-p", "bash-ref"}, nothing},
      {{"-p", "broken"}, nothing},
      {{"-p", "nowhere", "page"}, {trees.root_url("nowhere/page.html"), ""}},
      {{"-p", "valgrind", "nowhere"}, {trees.root_url("valgrind/nowhere.html"), ""}},
      {{"zsh"}, {trees.root_url("zsh/zsh.html"), ""}},
      /* A name of the package root: its pages first, Debian's where it has none. */
      {{"-p", "xterm"}, nothing},
      {{"-p", "xterm", "index"}, {trees.root_url("xterm/index.html"), "xterm index, package root"}},
      {{"-p", "xterm", "ctlseqs"},
       {trees.debian_url("xterm/html/ctlseqs.html"), "xterm control sequences, Debian"}},
      {{"-p", "Aardvark"}, nothing},
      {{"-p", "Aardvark", "index"},
       {trees.root_url("Aardvark/index.html"), "Aardvark index, package root"}},
      {{"-d", "-p", "valgrind"}, nothing},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.args)
      trace += " " + arg;
    SCOPED_TRACE("hintor" + trace);
    // A new record for each run, so a title from the case before can't be taken for this one's.
    Started started;
    /* A missing file shows whatever the view shows for one. */
    started.expected_title = c.landing.title;
    EXPECT_EQ(run_main(c.args, &started), 0);
    EXPECT_EQ(started.url, c.landing.url);
    // Where no title is expected on_ready() doesn't look for one, and both sides are "".
    EXPECT_EQ(started.title, c.landing.title);
  }
}

/* The stage itself: its source while the worker reads, its steps over a
 * package of many pages, and a window closed in the middle. */
class DocbaseStage : public testing::Test {
protected:
  // Makes two policy directories and no control file: big with 3000 pages, small with one. Of the
  // path table only the Debian directory is changed.
  DocbaseStage() {
    for (int i = 0; i < PAGES; i++)
      tree.file("share-doc/big/html/p" + std::to_string(i) + ".html");
    tree.file("share-doc/small/html/index.html");
    FixtureRoots table = paths.roots();
    table.debian_doc = share_doc;
    paths.set(table);
  }
  void TearDown() override {
    // The batch size outlives the window, so it is put back here, even after a failed assertion,
    // before another test can see it.
    index_loaders_set_batch(0);
    if (hintor != nullptr)
      hintor_delete(hintor);
  }
  /* Runs the loaders until the Debian stage's source is the one pending. */
  GSource *run_to_stage() {
    hintor = hintor_new();
    // Looks at the pending source before each iteration, so the stage is returned before its first
    // call. A source of 0 means that loading ended without reaching it, and the limit of 100 keeps
    // a stuck loader from hanging the test.
    for (int i = 0; i < 100 && hintor->source != 0; i++) {
      GSource *source = g_main_context_find_source_by_id(nullptr, hintor->source);
      if (source != nullptr && g_strcmp0(g_source_get_name(source), STAGE_NAME) == 0)
        return source;
      g_main_context_iteration(nullptr, TRUE);
    }
    return nullptr;
  }
  // Counts groups and pages alike: 1 + 3000 rows for big and 2 for small, 3003 in the end.
  int rows() { return int(index_model_lines(GTK_TREE_MODEL(hintor->store)).size()); }

  static constexpr int PAGES = 3000;
  // Has to be the name the loaders give their source, as run_to_stage() recognises the stage by
  // nothing else.
  static constexpr const char *STAGE_NAME = "[hintor] Debian's package manuals";
  // Declared first because paths and share_doc are initialised from it, in this order.
  TestTree tree;
  FixturePaths paths{tree};
  std::string share_doc = tree.dir("share-doc");
  Hintor *hintor = nullptr;
};

TEST_F(DocbaseStage, SleepsWhileTheWorkerReadsAndWakesForItsBatches) {
  GSource *stage = run_to_stage();
  ASSERT_NE(stage, nullptr);
  // Kept because hintor->source changes when the next stage takes over, and the test must still be
  // able to ask whether this source is gone.
  guint id = hintor->source;
  EXPECT_EQ(hintor->loader_dir, nullptr);
  EXPECT_EQ(g_source_get_priority(stage), G_PRIORITY_DEFAULT_IDLE);
  // A ready time of 0 means that the source is due at once.
  EXPECT_EQ(g_source_get_ready_time(stage), 0);
  /* Its first call starts the worker, whose batches can only come from a
   * later iteration: nothing to append yet, so it sleeps. */
  EXPECT_TRUE(hintor_idle_docbase(hintor));
  // With -1 the source is not woken by time. It would stay asleep if the arrival of a batch did
  // not set the time again.
  EXPECT_EQ(g_source_get_ready_time(stage), -1);
  EXPECT_EQ(rows(), 0);
  // Rows appearing here show that the source was woken, as the test itself doesn't touch it.
  ASSERT_TRUE(test_run_until([&] { return rows() > 0; }));
  ASSERT_TRUE(index_wait_loaded(hintor));
  EXPECT_EQ(rows(), 1 + PAGES + 2);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
}

TEST_F(DocbaseStage, APackageOfManyPagesComesInBoundedSteps) {
  index_loaders_set_batch(100);
  ASSERT_NE(run_to_stage(), nullptr);
  guint id = hintor->source;
  int steps = 0, largest = 0;
  // Runs one iteration at a time while this stage is the pending one, and takes the rows added in
  // between as one step. Iterations that add nothing, such as those while the worker reads, are
  // not counted.
  while (hintor->source == id) {
    int before = rows();
    g_main_context_iteration(nullptr, TRUE);
    if (rows() != before) {
      steps++;
      largest = std::max(largest, rows() - before);
    }
  }
  EXPECT_LE(largest, 100);
  // 3003 / 100 is 30 in whole numbers. Steps of at most 100 rows need 31, so the check leaves one
  // to spare.
  EXPECT_GE(steps, (1 + PAGES + 2) / 100);
  EXPECT_EQ(rows(), 1 + PAGES + 2);
  /* The manual stage follows, and ends the loading. */
  EXPECT_NE(hintor->source, 0u);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
  EXPECT_NE(g_main_context_find_source_by_id(nullptr, hintor->source), nullptr);
  EXPECT_EQ(hintor->loader_dir, nullptr);
  ASSERT_TRUE(index_wait_loaded(hintor));
  // The stage that follows adds no rows in this fixture.
  EXPECT_EQ(rows(), 1 + PAGES + 2);
}

TEST_F(DocbaseStage, ClosingInTheMiddleStopsEverything) {
  // Steps of 50 rows leave most of the 3003 still to come when the count passes 200.
  index_loaders_set_batch(50);
  ASSERT_NE(run_to_stage(), nullptr);
  ASSERT_TRUE(test_run_until([&] { return rows() > 200; }));
  guint id = hintor->source;
  // Makes sure that the stage is still at work; otherwise the test would close a window that had
  // finished loading.
  ASSERT_NE(g_main_context_find_source_by_id(nullptr, id), nullptr);
  hintor_delete(hintor);
  // Keeps TearDown() from deleting the window a second time.
  hintor = nullptr;
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
  // Gives the worker and the main loop time to deliver what may still be on its way. A callback
  // left behind would now use the deleted window.
  test_run_for(200);
}

} // namespace
