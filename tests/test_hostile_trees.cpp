/* The index and the page locators on documentation trees with hostile entry
 * names and shapes: nothing crashes, every sound entry still loads, a name
 * that is not UTF-8 shows as GLib shows a file name, and every page opens
 * its own file. */
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "fixture_paths.h"
#include "ghtml.h"
#include "index_support.h"
#include "locate/urls.h"
#include "log_watch.h"

namespace {

const std::string LONGEST(255, 'L'); /* NAME_MAX */
// With the 5 bytes of ".html" this makes a file name of 255 bytes, the most that fits.
const std::string LONGEST_PAGE(250, 'P');
/* The longest book whose index file name still fits in NAME_MAX. */
const std::string LONGEST_BOOK(255 - strlen(".devhelp2"), 'B');
// In UTF-8 the byte 0xe9 must be followed by two continuation bytes. Here an ASCII letter or the
// end of the name follows, so these three names are not valid UTF-8.
const std::string LATIN1_PACKAGE = "caf\xe9";
const std::string LATIN1_PAGE = "p\xe9ge";
const std::string LATIN1_BOOK = "b\xe9k";
// The byte 0xff occurs nowhere in valid UTF-8.
const std::string BAD_PAGE = "bad\xff";
const std::string BAD_SECTION = "\xff";

using Groups = std::map<std::string, std::multiset<std::string>>;

// The title goes in unescaped, so it must be plain text. Each page has its own title, by which
// expect_opens tells which file was really loaded.
std::string page_html(const std::string &title) {
  return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

std::string display_name(const std::string &name) {
  // GLib replaces bytes that are not UTF-8 with U+FFFD, so the result is for showing only and
  // cannot lead back to the file.
  g_autofree char *shown = g_filename_display_name(name.c_str());
  return shown;
}

/* The groups of one kind in the store, each with its page names. */
Groups store_groups(IndexStore *store, guint kind) {
  GtkTreeModel *model = GTK_TREE_MODEL(store);
  Groups groups;
  GtkTreeIter group, page;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    guint row_kind = G_MAXUINT;
    gtk_tree_model_get(model, &group, INDEX_COL_KIND, &row_kind, -1);
    if (row_kind != kind)
      continue;
    // The lookup creates the group even when it has no pages, so an empty group still shows up in
    // a comparison. The multiset keeps duplicates, so a page loaded twice shows up too.
    auto &pages = groups[index_row_name(model, &group)];
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      pages.insert(index_row_name(model, &page));
  }
  return groups;
}

/* The text that the view's name column really gives each row, beside the
 * name the row holds. */
std::vector<std::pair<std::string, std::string>> view_shown(GtkWidget *widget) {
  GtkTreeView *view = GTK_TREE_VIEW(widget);
  gtk_tree_view_expand_all(view);
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeViewColumn *column = gtk_tree_view_get_column(view, 1);
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  // The first cell of the column is the one that draws the name. Only the list is freed; the
  // renderer still belongs to the column.
  GtkCellRenderer *text = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  std::vector<std::pair<std::string, std::string>> shown;
  auto one = [&](GtkTreeIter *iter, bool group) {
    // Makes the column set up its renderer for this row, as it would before drawing, so that the
    // text can be read back without the row being on screen.
    gtk_tree_view_column_cell_set_cell_data(column, model, iter, group, group);
    g_autofree char *value = nullptr;
    g_object_get(text, "text", &value, nullptr);
    // A row without text is recorded as empty and so differs from its name in the comparison,
    // rather than building a string from null.
    shown.emplace_back(index_row_name(model, iter), value != nullptr ? value : "");
  };
  GtkTreeIter group, page;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    one(&group, true);
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      one(&page, false);
  }
  return shown;
}

/* Activates the page row of the view under the named group, as a double
 * click does; false when the view has no such row. */
bool view_activate(GtkWidget *widget, const std::string &group_name, const std::string &page_name) {
  GtkTreeView *view = GTK_TREE_VIEW(widget);
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter group, page;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    if (index_row_name(model, &group) != group_name)
      continue;
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      if (index_row_name(model, &page) == page_name) {
        // Activation takes a path, not an iterator. True means that the row was found and
        // activated; whether its page loads is for the caller to check.
        g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, &page);
        gtk_tree_view_row_activated(view, path, gtk_tree_view_get_column(view, 1));
        return true;
      }
  }
  return false;
}

// Builds the hostile trees on disk, then opens a window on them and waits for its loaders, so each
// test starts with a filled index.
class HostileTrees : public testing::Test {
protected:
  void SetUp() override {
    // Comes before the window is made, so that what is logged during loading can be seen as well.
    watch = std::make_unique<TestLogWatch>();
    build_docs();
    build_manual();
    build_books();
    /* Should the loaders wait on the pipe, a writer comes after a while and
     * releases them, and the test fails instead of hanging. */
    std::atomic<bool> loaded{false}, released{false};
    // Looks every 50 ms, 200 times at most, so the loaders have about 10 seconds before the pipe
    // is opened for them.
    std::thread watchdog([&] {
      for (int i = 0; i < 200 && !loaded; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (loaded)
        return;
      // Opening a pipe for writing without blocking fails when nobody has it open for reading. A
      // valid descriptor therefore proves that a loader is waiting there, and opening it lets that
      // loader go on.
      int fd = open(tree.path("books/fifo/fifo.devhelp2").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        released = true;
        close(fd);
      }
    });
    {
      // Covers both the making of the window and the loading, because the lines about unreadable
      // entries go to stderr. The first test reads them from probe_lines.
      StderrCapture capture;
      hintor = hintor_new();
      bool done = hintor != nullptr && index_wait_loaded(hintor);
      // Ends the watchdog early. The join must come before the ASSERT, which returns from here on
      // failure: destroying a thread that is not joined ends the program, and the thread also uses
      // these locals.
      loaded = true;
      watchdog.join();
      probe_lines = capture.text();
      ASSERT_TRUE(done);
    }
    ASSERT_FALSE(released) << "the loaders waited for a writer on a pipe";
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, possibly before there was a window.
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  // The target is stored as given and need not exist. A relative one is resolved from the
  // directory that holds the link, not from the root of the tree.
  void link(const std::string &target, const std::string &relative) {
    ASSERT_EQ(symlink(target.c_str(), tree.path(relative).c_str()), 0) << relative;
  }
  void page(const std::string &relative, const std::string &title) {
    tree.file(relative, page_html(title));
  }

  // Mixes sound packages with odd ones. The file ".html" leaves an empty page name and the
  // directory ".html" is hidden; neither is expected in the index, nor are the links that lead
  // nowhere or the plain file.
  void build_docs() {
    page("doc/good/index.html", "good index");
    page("doc/good/a.html", "good a");
    page("doc/new\nline/page\nx.html", "newline page");
    page("doc/tab\there/t\tx.html", "tab page");
    page("doc/ lead/ blank.html", "leading blank page");
    page("doc/" + LATIN1_PACKAGE + "/" + LATIN1_PAGE + ".html", "latin1 page");
    page("doc/" + LONGEST + "/" + LONGEST_PAGE + ".html", "longest page");
    page("doc/dots/.html", "dot html");
    page("doc/dots/x.html", "dots x");
    page("doc/.html/hidden.html", "hidden");
    tree.dir("doc/shapes/dir.html");
    page("doc/shapes/real.html", "real");
    // The target is the link's own name in its own directory, so following it never ends. loopa
    // and loopb below do the same in two steps.
    link("loop.html", "doc/shapes/loop.html");
    link("nowhere.html", "doc/shapes/dangle.html");
    link("loop", "doc/loop");
    link("loopb", "doc/loopa");
    link("loopa", "doc/loopb");
    link("nowhere", "doc/dangling");
    tree.file("doc/plainfile", "not a directory");
  }

  void build_manual() {
    page("man/html1/ls.html", "ls page");
    page("man/html1/" + BAD_PAGE + ".html", "bad byte page");
    page("man/html1/new\nline.html", "manual newline page");
    page("man/html1/" + LONGEST_PAGE + ".html", "longest manual page");
    // A section whose name is a byte that is not UTF-8. It has no title of its own, so its group
    // is expected under the raw byte.
    page("man/html" + BAD_SECTION + "/odd.html", "odd section page");
    tree.file("man/html9", "not a directory");
    tree.dir("man/html");
    link("htmlloop", "man/htmlloop");
    // This file and the two links below are given to the window as manual roots beside "man". They
    // must add nothing and must not keep "man" from loading.
    tree.file("manfile", "a manual root that is a file");
    link("nowhere", "mandangling");
    link("manloop", "manloop");
  }

  void build_books() {
    // The title holds the length of the book's name: 5 for "book1", 3 for LATIN1_BOOK and 246 for
    // LONGEST_BOOK. No two are equal, so a title tells the books apart.
    for (const std::string &book : {std::string("book1"), LATIN1_BOOK, LONGEST_BOOK}) {
      tree.file("books/" + book + "/" + book + ".devhelp2");
      page("books/" + book + "/index.html", "book " + std::to_string(book.size()));
    }
    // The index file is a directory here, and below it is index.html that is one. Both books are
    // still expected in the index, since the entry only has to exist.
    tree.dir("books/idxdir/idxdir.devhelp2");
    page("books/idxdir/index.html", "index file that is a directory");
    tree.file("books/idxhtml/idxhtml.devhelp2");
    tree.dir("books/idxhtml/index.html");
    tree.file("books/plain", "not a directory");
    /* No index file name fits beside a book name of NAME_MAX bytes. */
    tree.dir("books/" + LONGEST);
    /* An index file that is a pipe with no writer: opening it must not wait
     * for one. */
    tree.dir("books/fifo");
    ASSERT_EQ(mkfifo(tree.path("books/fifo/fifo.devhelp2").c_str(), 0644), 0);
    link("bookloop", "books/bookloop");
  }

  /* Opens the row's page as a double click does: the view is asked for the
   * page's own file and shows it. WebKitGTK refuses a file URL whose path is
   * not UTF-8 ("Operation not supported"), so for such a page only the
   * address is checked. */
  void expect_opens(GtkWidget *view, const std::string &group, const std::string &page_name,
                    const std::string &url, const std::string &title) {
    SCOPED_TRACE(display_name(group) + "/" + display_name(page_name));
    ASSERT_TRUE(view_activate(view, group, page_name));
    // The address is compared straight after the activation, without waiting for the load, so this
    // checks what was asked for even when the page cannot be shown.
    EXPECT_EQ(test_view_uri(hintor->view), url);
    g_autofree char *file = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    if (!g_utf8_validate(file, -1, nullptr))
      return;
    // The load goes on in the background and the title is null until it arrives, so this polls. A
    // matching title proves that the file's contents were read, not just its address set.
    EXPECT_TRUE(test_run_until([&] {
      const char *shown = ghtml_get_title(hintor->view);
      return shown != nullptr && title == shown;
    }));
  }

  /* Picks the page row in the Open page dialog and presses Open; false when
   * the dialog offered no such row. */
  bool open_from_dialog(const std::string &package, const std::string &page_name) {
    bool picked = false;
    // The driver has to be in place before hintor_open_dialog is called, because that call returns
    // only once the dialog has been answered.
    TestDialogDriver driver([&](GtkDialog *dialog) {
      GtkComboBox *combo = dialog_combo(gtk_dialog_get_content_area(dialog));
      GtkTreeModel *model = combo != nullptr ? gtk_combo_box_get_model(combo) : nullptr;
      GtkTreeIter group, page;
      // Without a combo box the model is null, the loop does not start and the dialog is
      // cancelled. Once a row is picked both loops stop, so the first match wins.
      for (gboolean more = model != nullptr && gtk_tree_model_get_iter_first(model, &group);
           more && !picked; more = gtk_tree_model_iter_next(model, &group))
        for (gboolean child = gtk_tree_model_iter_children(model, &page, &group);
             child && !picked && index_row_name(model, &group) == package;
             child = gtk_tree_model_iter_next(model, &page))
          if (index_row_name(model, &page) == page_name) {
            gtk_combo_box_set_active_iter(combo, &page);
            picked = true;
          }
      gtk_dialog_response(dialog, picked ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    });
    int result = hintor_open_dialog(hintor);
    // The dialog's answer must agree with what was pressed: 0 after Open, -1 after Cancel.
    EXPECT_EQ(result, picked ? 0 : -1);
    return picked;
  }
  // Searches the widget and then its children, depth first, and returns the first combo box or
  // null. The list of children is a copy that must be freed; the widgets in it are not owned here.
  static GtkComboBox *dialog_combo(GtkWidget *widget) {
    if (GTK_IS_COMBO_BOX(widget))
      return GTK_COMBO_BOX(widget);
    GtkComboBox *found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
      GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
        found = dialog_combo(GTK_WIDGET(l->data));
      g_list_free(children);
    }
    return found;
  }
  std::string contents_url(const std::string &package, const std::string &page_name) {
    g_autofree char *url =
        locate_contents_url(tree.path("doc").c_str(), package.c_str(), page_name.c_str());
    // The text is copied into the result before url is freed. A page that cannot be located gives
    // an empty string.
    return url != nullptr ? url : "";
  }

  // Must stand before paths, which takes its directories from this tree and is destroyed before
  // it.
  TestTree tree;
  FixturePaths paths{tree, {"books"}, {"man", "manfile", "mandangling", "manloop"}, "doc", {},
                     {},   "man"};
  Hintor *hintor = nullptr;
  std::string probe_lines;
  // Lives until the fixture is destroyed, which is after TearDown has deleted the window.
  std::unique_ptr<TestLogWatch> watch;
};

} // namespace

TEST_F(HostileTrees, EverySoundEntryLoadsAndNothingElse) {
  // The maps are compared whole, so an entry too many fails as surely as one missing. "loop",
  // "loopa", "dangling", "plainfile" and ".html" are left out because they must not appear.
  const Groups contents = {
      {"good", {"a", "index"}},
      {"new\nline", {"page\nx"}},
      {"tab\there", {"t\tx"}},
      {" lead", {" blank"}},
      {LATIN1_PACKAGE, {LATIN1_PAGE}},
      {LONGEST, {LONGEST_PAGE}},
      {"dots", {"x"}},
      /* A page is told by its name alone. */
      {"shapes", {"dangle", "dir", "loop", "real"}},
  };
  EXPECT_EQ(store_groups(hintor->store, INDEX_KIND_CONTENTS), contents);

  const Groups manual = {
      {"General commands (tools and utilities)", {BAD_PAGE, "ls", "new\nline", LONGEST_PAGE}},
      {BAD_SECTION, {"odd"}},
  };
  EXPECT_EQ(store_groups(hintor->store, INDEX_KIND_MANUAL), manual);

  // A book needs an index file that exists, of whatever kind, so the pipe and the directory count.
  // "plain", "bookloop" and the book of 255 bytes have none that can be reached.
  const Groups books = {
      {"book1", {"book1"}},   {LATIN1_BOOK, {LATIN1_BOOK}}, {LONGEST_BOOK, {LONGEST_BOOK}},
      {"idxdir", {"idxdir"}}, {"idxhtml", {"idxhtml"}},     {"fifo", {"fifo"}},
  };
  EXPECT_EQ(store_groups(hintor->store, INDEX_KIND_API), books);

  // Each unreachable book is tried under both suffixes, .devhelp2 and .devhelp, and so gives two
  // lines. For the longest name the first attempt is 255 + 9 = 264 bytes, over the limit of 255.
  const std::string root = tree.path("books");
  for (const std::string &line :
       {root + "/plain/plain.devhelp2: Not a directory",
        root + "/plain/plain.devhelp: Not a directory",
        root + "/bookloop/bookloop.devhelp2: Too many levels of symbolic links",
        root + "/bookloop/bookloop.devhelp: Too many levels of symbolic links",
        root + "/" + LONGEST + "/" + LONGEST + ".devhelp2: File name too long",
        root + "/" + LONGEST + "/" + LONGEST + ".devhelp: File name too long"})
    EXPECT_NE(probe_lines.find("hintor: " + line + "\n"), std::string::npos) << line << "\n----\n"
                                                                             << probe_lines;
}

TEST_F(HostileTrees, NamesShowAsGLibShowsFileNames) {
  EXPECT_EQ(display_name(LATIN1_PACKAGE), "caf\xef\xbf\xbd");
  // Fills the search view as well, so that its rows are compared together with those of the three
  // index views.
  hintor_on_search_clear(hintor);
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "a");
  hintor_on_search(hintor);
  size_t rows = 0;
  for (GtkWidget *view :
       {hintor->contents_view, hintor->manual_view, hintor->gtkdoc_view, hintor->search_view}) {
    for (const auto &[name, shown] : view_shown(view)) {
      EXPECT_EQ(shown, display_name(name));
      EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
      rows++;
    }
  }
  // Keeps the loop from passing on empty views. By the lists in the test above, contents give 20
  // rows, manual 7 and books 12, which makes 39, so the search must add at least one.
  EXPECT_GE(rows, 40u);

  /* Every tab drawn on screen, every group open. */
  for (int tab = 0; tab < gtk_notebook_get_n_pages(GTK_NOTEBOOK(hintor->notebook)); tab++) {
    GtkWidget *page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(hintor->notebook), tab);
    bool drawn = false;
    // Connected before the tab is switched, so the first drawing is not missed, and run after the
    // page's own drawing. FALSE lets the signal go on.
    gulong handler =
        g_signal_connect_after(page, "draw", G_CALLBACK(+[](GtkWidget *, cairo_t *, bool *flag) {
                                 *flag = true;
                                 return FALSE;
                               }),
                               &drawn);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), tab);
    EXPECT_TRUE(test_run_until([&] { return drawn; })) << "awaited: tab " << tab << " drawn";
    // The handler writes to drawn, which ends with this round of the loop, so it must be gone
    // before then.
    g_signal_handler_disconnect(page, handler);
  }
  // Counts equal messages, so one that is repeated for many rows gives a single failure with its
  // number of times. An empty list is the only way to pass.
  std::map<std::string, int> complaints;
  for (const TestLogWatch::Message &message : watch->messages())
    complaints[message.domain + ": " + message.text]++;
  for (const auto &[message, times] : complaints)
    ADD_FAILURE() << times << " times: " << message;
}

TEST_F(HostileTrees, EveryPageOpensItsOwnFile) {
  const std::string doc = tree.path("doc");
  const struct {
    std::string package, page, title;
  } contents[] = {
      {LATIN1_PACKAGE, LATIN1_PAGE, "latin1 page"},
      {"new\nline", "page\nx", "newline page"},
      {"tab\there", "t\tx", "tab page"},
      {" lead", " blank", "leading blank page"},
      {LONGEST, LONGEST_PAGE, "longest page"},
      {"good", "a", "good a"},
  };
  for (const auto &c : contents) {
    SCOPED_TRACE(c.title);
    g_autofree char *url = locate_contents_url(doc.c_str(), c.package.c_str(), c.page.c_str());
    ASSERT_NE(url, nullptr);
    g_autofree char *file = g_filename_from_uri(url, nullptr, nullptr);
    // Decoding the address must give back the exact bytes of the path, including the newline, the
    // tab, the leading blank and 0xe9.
    EXPECT_EQ(file, doc + "/" + c.package + "/" + c.page + ".html");
    expect_opens(hintor->contents_view, c.package, c.page, url, c.title);
  }

  const std::string man = tree.path("man");
  // A row carries both names of its section: the view is searched by the title shown, while the
  // locator needs the part after "html" in the directory name, such as "1".
  const struct {
    std::string section_title, section, page, title;
  } manual[] = {
      {"General commands (tools and utilities)", "1", BAD_PAGE, "bad byte page"},
      {"General commands (tools and utilities)", "1", "new\nline", "manual newline page"},
      {"General commands (tools and utilities)", "1", LONGEST_PAGE, "longest manual page"},
      {BAD_SECTION, BAD_SECTION, "odd", "odd section page"},
  };
  for (const auto &c : manual) {
    SCOPED_TRACE(c.title);
    g_autofree char *url = locate_manual_url(man.c_str(), c.section.c_str(), c.page.c_str());
    ASSERT_NE(url, nullptr);
    expect_opens(hintor->manual_view, c.section_title, c.page, url, c.title);
  }

  const std::string books = tree.path("books");
  for (const std::string &book : {LATIN1_BOOK, LONGEST_BOOK}) {
    SCOPED_TRACE(display_name(book));
    g_autofree char *url = locate_gtkdoc_url(books.c_str(), book.c_str());
    ASSERT_NE(url, nullptr);
    // The book's name is passed twice because its group holds a single page of the same name.
    expect_opens(hintor->gtkdoc_view, book, book, url, "book " + std::to_string(book.size()));
  }

  /* Pages that are no files load nothing readable, and the window lives on. */
  for (const char *page_name : {"dir", "loop", "dangle"}) {
    SCOPED_TRACE(page_name);
    ASSERT_TRUE(view_activate(hintor->contents_view, "shapes", page_name));
    // The answer is ignored on purpose, since these loads may fail. The wait only lets each one
    // end before the next begins.
    test_wait_loaded(hintor->view);
  }
  ASSERT_TRUE(view_activate(hintor->gtkdoc_view, "idxhtml", "idxhtml"));
  test_wait_loaded(hintor->view);
  // Opening a sound page last shows that the view still works after the failed loads.
  expect_opens(hintor->contents_view, "shapes", "real", "file://" + doc + "/shapes/real.html",
               "real");
}

/* Picking a page in the Open page dialog opens that page's own file. */
TEST_F(HostileTrees, OpenPageDialogOpensTheRowsOwnFile) {
  // These names are all valid UTF-8; the test below covers those that are not.
  const std::pair<std::string, std::string> pages[] = {
      {"good", "a"}, {"tab\there", "t\tx"}, {" lead", " blank"}, {LONGEST, LONGEST_PAGE}};
  for (const auto &[package, page_name] : pages) {
    SCOPED_TRACE(package + "/" + page_name);
    ASSERT_TRUE(open_from_dialog(package, page_name));
    EXPECT_EQ(test_view_uri(hintor->view), contents_url(package, page_name));
  }
}

/* Regression: the package entry, which holds UTF-8 only, kept a picked name
 * up to its first byte that is not UTF-8, so picking caf\xe9/p\xe9ge opened
 * caf/p\xe9ge.html, a file that does not exist. */
TEST_F(HostileTrees, OpenPageDialogKeepsNamesThatAreNotUtf8) {
  // Both the package and the page hold the byte 0xe9, so each must pass through the dialog
  // unchanged for the addresses to agree. WebKitGTK does not load such a path, so only the address
  // is compared.
  ASSERT_TRUE(open_from_dialog(LATIN1_PACKAGE, LATIN1_PAGE));
  EXPECT_EQ(test_view_uri(hintor->view), contents_url(LATIN1_PACKAGE, LATIN1_PAGE));
}
