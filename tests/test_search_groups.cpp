/* The Search tab's groups of symbols, manual page descriptions and page text
 * after its name rows, the completion popup driven by key presses, and
 * opening a hit in the real view with the term found on the page. */
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "gzip_file.h"
#include "index/fulltext_stage.h"
#include "index/search_groups.h"
#include "index/search_rows.h"
#include "index_support.h"
#include "search_window.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

// Drives the Search tab of a real window over a generated tree of books and manual pages, and
// reads the results back from its tree stores. The fixture writes its files first and opens the
// window last; a test then either sets the entry's text and emits "activate", or sends keys and
// clicks for the completion popup. Helpers flatten the stores, where titles are parents and hits
// their children, into lines that can be compared. FoundWatch follows the find controller of the
// page that a hit opens. Loading, indexing and drawing go on in the main loop, so checks that
// depend on them come after a wait.
const char *const GTK_BOOK = R"X(<?xml version="1.0" encoding="utf-8"?>
<book xmlns="http://www.devhelp.net/book" title="GTK Fixture" link="index.html" name="gtkx" version="2" language="c">
<chapters><sub name="GtkWidget" link="GtkWidget.html"/></chapters>
<functions>
<keyword type="function" name="gtk_widget_show_all ()" link="GtkWidget.html#gtk-widget-show-all"/>
<keyword type="function" name="gtk_window_show_uri ()" link="GtkWidget.html#gtk-window-show-uri"/>
<keyword type="function" name="gtk_widget_show ()" link="GtkWidget.html#gtk-widget-show"/>
<keyword type="function" name="gtk_widget_showx ()" link="GtkWidget.html#gtk-widget-showx" deprecated="3.0"/>
<keyword type="function" name="my_gtk_widget_show_helper ()" link="GtkWidget.html#helper"/>
<keyword type="signal" name="The “show” signal" link="GtkWidget.html#GtkWidget-show"/>
<keyword type="function" name="quux_@LONG@ ()" link="GtkWidget.html#quux"/>
</functions>
</book>
)X";

// The tall block pushes the heading far below the top, so the anchor names a place that is out of
// view at first. The heading's text holds the symbol's name, which gives the search for the term
// something to match.
const char *const GTK_PAGE = R"X(<html><head><title>GtkWidget</title></head><body>
<p>Top of the page.</p>
<div style="height: 3000px"></div>
<h2 id="gtk-widget-show">gtk_widget_show ()</h2><p>Flags a widget to be displayed.</p>
</body></html>
)X";

// Name and description sit in separate elements, so the expected hit "ls - list directory
// contents" has to be put together from the text across the tags.
const char *const LS_PAGE = R"X(<html><head><title>LS(1)</title></head><body>
<h1 id="NAME">NAME</h1>
<p><code>ls</code> - <span>list directory contents</span></p>
</body></html>
)X";

// In the fixture's files "zebra" occurs in this body and nowhere else, not even in the page's
// title. A hit for it can therefore come from page text alone, and on the ls page the same word
// serves as an absent one.
const char *const NOTES_PAGE = R"X(<html><head><title>Crossing notes</title></head><body>
<p>A zebra crossing gives walkers the right of way.</p>
</body></html>
)X";

// The entries carry no link, so a hit's page has to follow from the other fields: type "method",
// type_name "Context" and name "get_font_map" lead to method.Context.get_font_map.html, the file
// that SetUp writes.
const char *const DOCGEN_INDEX = R"X({
 "meta": {"ns": "Pongo", "version": "1.0", "generator": "gi-docgen"},
 "symbols": [
  {"type": "class", "name": "Context", "ctype": "PongoContext", "summary": "Global information."},
  {"type": "method", "name": "get_font_map", "type_name": "Context",
   "ident": "pongo_context_get_font_map", "summary": "Gets the font map."}
 ]
})X";

/* The shown name of a groups row: its markup up to the kind. */
std::string groups_name(GtkTreeModel *model, GtkTreeIter *iter) {
  // For a string column gtk_tree_model_get hands out a copy that the caller owns, hence g_autofree
  // here and at the similar reads below.
  g_autofree char *markup = nullptr;
  gtk_tree_model_get(model, iter, SEARCH_GROUPS_COL_TEXT, &markup, -1);
  g_autofree char *text = nullptr;
  // Parsing drops the tags and resolves the entities. Markup that does not parse gives "?", which
  // shows up as a failed comparison.
  if (!pango_parse_markup(markup, -1, 0, nullptr, &text, nullptr, nullptr))
    return "?";
  std::string name = text;
  // Two spaces part the name from its kind: "gtk_widget_show_all  function · GTK Fixture" is cut
  // to "gtk_widget_show_all". Titles and other texts without a double space are kept whole.
  size_t cut = name.find("  ");
  return cut == std::string::npos ? name : name.substr(0, cut);
}

/* Group titles, and their children indented. */
std::vector<std::string> groups_lines(SearchGroups *groups) {
  std::vector<std::string> lines;
  GtkTreeModel *model = GTK_TREE_MODEL(groups->store);
  GtkTreeIter group, child;
  // The store is two levels deep, so one loop over the titles and one over each title's children
  // reach the rows in shown order. gtk_tree_model_iter_next returns FALSE after the last sibling,
  // which ends either loop.
  for (gboolean g = gtk_tree_model_get_iter_first(model, &group); g;
       g = gtk_tree_model_iter_next(model, &group)) {
    lines.push_back(groups_name(model, &group));
    for (gboolean c = gtk_tree_model_iter_children(model, &child, &group); c;
         c = gtk_tree_model_iter_next(model, &child))
      lines.push_back("  " + groups_name(model, &child));
  }
  return lines;
}

/* The lines less the "Page text" group, which arrives whenever the window's
 * background indexing of the fixture's pages is done. */
std::vector<std::string> groups_lines_but_text(SearchGroups *groups) {
  std::vector<std::string> lines;
  // The flag carries a title's verdict over to its children. "Page text" sets it, the indented
  // lines after it leave it alone and are dropped with it, and the next title without indentation
  // sets it anew.
  bool text = false;
  for (const std::string &line : groups_lines(groups)) {
    if (line.rfind("  ", 0) != 0)
      text = line == "Page text";
    if (!text)
      lines.push_back(line);
  }
  return lines;
}

/* The row of the groups store with this shown name. */
bool groups_find(SearchGroups *groups, const std::string &name, GtkTreePath **path) {
  // On success *path is a new path that the caller frees with gtk_tree_path_free; on failure it is
  // left untouched. The first match in store order wins, so a row of the same name in a later
  // group is not reached.
  GtkTreeModel *model = GTK_TREE_MODEL(groups->store);
  GtkTreeIter group, child;
  for (gboolean g = gtk_tree_model_get_iter_first(model, &group); g;
       g = gtk_tree_model_iter_next(model, &group))
    for (gboolean c = gtk_tree_model_iter_children(model, &child, &group); c;
         c = gtk_tree_model_iter_next(model, &child))
      if (groups_name(model, &child) == name) {
        *path = gtk_tree_model_get_path(model, &child);
        return true;
      }
  return false;
}

// A scrolled window puts a GtkViewport around a child that cannot scroll by itself, so the web
// view may sit one level deeper than the direct child.
WebKitWebView *page_view(Hintor *hintor) {
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(hintor->view));
  return WEBKIT_WEB_VIEW(GTK_IS_VIEWPORT(child) ? gtk_bin_get_child(GTK_BIN(child)) : child);
}

/* Counts the find controller's matches after a page was opened. */
struct FoundWatch {
  // Signals emitted before this point are lost, so the watch has to be built before the hit is
  // opened. The handler keeps the address of this object, and the destructor disconnects by id, so
  // a watch must not be copied or moved.
  explicit FoundWatch(Hintor *hintor)
      : controller(webkit_web_view_get_find_controller(page_view(hintor))) {
    id = g_signal_connect(controller, "found-text", G_CALLBACK(on_found), this);
  }
  // Without this, a late signal would write into a watch that has already left the scope. The
  // tests that loop over cases build a new one on each pass.
  ~FoundWatch() { g_signal_handler_disconnect(controller, id); }
  // The latest count replaces the one before and is not added to it, so matches above zero means
  // that the last report had found something.
  static void on_found(WebKitFindController *, guint count, FoundWatch *watch) {
    watch->matches = count;
  }
  std::string text() const {
    // The controller gives null as long as no search was started, and a std::string cannot be
    // built from that.
    const char *t = webkit_find_controller_get_search_text(controller);
    return t != nullptr ? t : "";
  }
  // Borrowed from the web view. The tests keep their watch in a local scope, which ends before
  // TearDown deletes the window.
  WebKitFindController *controller;
  gulong id = 0;
  guint matches = 0;
};

class SearchGroupsTest : public testing::Test {
protected:
  void SetUp() override {
    /* A symbol far wider than the screen. */
    std::string book = GTK_BOOK;
    // Forty times the eight letters of "lengthy_" make 320, and with "quux_" before and "end"
    // after them the symbol's name is 328 characters long. The tail "end" lets a test tell the
    // whole name from a cut one.
    std::string long_name;
    for (int i = 0; i < 40; i++)
      long_name += "lengthy_";
    book.replace(book.find("@LONG@"), strlen("@LONG@"), long_name + "end");
    tree.file("gtk/gtkx/gtkx.devhelp2", book);
    tree.file("gtk/gtkx/index.html", "<html><body>GTK</body></html>");
    tree.file("gtk/gtkx/GtkWidget.html", GTK_PAGE);
    tree.file("man/html1/ls.html", LS_PAGE);
    tree.file("man/man1/cp.1",
              ".TH CP 1\n.SH NAME\ncp \\- copy files and directories\n.SH DESCRIPTION\n"
              "Copy SOURCE to DEST.\n");
    tree.file("doc/notes/index.html", NOTES_PAGE);
    // Two different pages share the name passwd, one in section 1 and one in 1ssl, and the second
    // lists two names in its NAME line. Queries with a section must tell them apart, and rows must
    // not merge them.
    tree.file("man/man1/passwd.1", ".TH PASSWD 1\n.SH NAME\npasswd \\- change user password\n");
    tree.file("man/man1ssl/passwd.1ssl",
              ".TH PASSWD 1SSL\n.SH NAME\nopenssl-passwd, passwd \\- compute password hashes\n");
    tree.file("man/man3/printf.3",
              ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output conversion\n");
    /* One page under a second name, as packages link them. */
    ASSERT_EQ(symlink("printf.3", tree.path("man/man3/vprintf.3").c_str()), 0);
    tree.file("gtk/Pongo/method.Context.get_font_map.html",
              "<html><body><h1>Method Context.get_font_map</h1>"
              "<p>pongo_context_get_font_map gets the font map.</p></body></html>");
    // The index is written in its compressed form alone, so the Pongo symbols turn up just when
    // the gzipped file is read.
    test_gzip(tree.path("gtk/Pongo/index.json.gz"), DOCGEN_INDEX);
    // The window comes last so that it starts on the complete tree. A fatal failure inside the
    // helper would end only the helper; the wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(search_window_open(&hintor, &groups));
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed, when the window may never have been made.
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  // The signal is emitted directly, without a key press, so the window need not have the keyboard.
  // Callers read the stores right after the call and thus rely on the groups of names and symbols
  // being filled by the time it returns.
  void search(const char *text) {
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), text);
    g_signal_emit_by_name(hintor->search_entry, "activate");
  }

  /* Activates a hit of the groups view and waits for its page. */
  bool open(const std::string &name) {
    // An unknown name ends the call with false before anything is activated, and groups_find has
    // then made no path to free.
    GtkTreePath *path = nullptr;
    if (!groups_find(groups, name, &path))
      return false;
    // The activation is passed in as the action to wait on, so that the load it starts belongs to
    // this wait. The lambda uses the path while it runs, which is why the path is freed only
    // afterwards.
    bool loaded = test_until_loaded(hintor->view, [&] {
      gtk_tree_view_row_activated(GTK_TREE_VIEW(groups->view), path, nullptr);
    });
    gtk_tree_path_free(path);
    return loaded;
  }

  // The order of these members matters: paths is built from tree and so must follow it. They are
  // destroyed in reverse, after TearDown has already deleted the window that reads the files.
  TestTree tree;
  FixturePaths paths{tree, {"gtk"}, {"man"}, "doc", {"man"}, {"gtk"}, "own"};
  Hintor *hintor = nullptr;
  SearchGroups *groups = nullptr;
};

TEST_F(SearchGroupsTest, GroupsRankTheirHitsAfterTheNameRows) {
  struct Case {
    const char *query;
    std::vector<std::string> names; /* the specified rows */
    std::vector<std::string> groups;
  };
  // "wshow" stands in no name as such; it matches "w" at the start of widget or window and "show"
  // at the start of a later word. These hits share one tier, so the deprecated gtk_widget_showx
  // goes to the very end. For "gtk_widget_show" it is a prefix hit, and there it still precedes
  // my_gtk_widget_show_helper, which belongs to a lower tier.
  const Case cases[] = {
      /* Exact first, then prefix, then word starts, then substring;
       * deprecated last within its tier. */
      {"gtk_widget_show",
       {},
       {"API symbols", "  gtk_widget_show", "  gtk_widget_show_all", "  gtk_widget_showx",
        "  my_gtk_widget_show_helper"}},
      {"wshow",
       {},
       {"API symbols", "  gtk_widget_show", "  GtkWidget::show", "  gtk_widget_show_all",
        "  gtk_window_show_uri", "  my_gtk_widget_show_helper", "  gtk_widget_showx"}},
      {"list dir", {}, {"Manual page descriptions", "  ls - list directory contents"}},
      /* The name rows stay first and as they were. */
      {"ls",
       {"General commands (tools and utilities)", "  ls"},
       {"Manual page descriptions", "  ls - list directory contents"}},
      {"font_map", {}, {"API symbols", "  pongo_context_get_font_map"}},
      /* Queries that are no names answer at once, with nothing. */
      {"nothing-matches-this", {}, {}},
      {"%s%s%n", {}, {}},
      {"*", {}, {}},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", {}, {}},
  };
  // Far longer than any name in the fixture, to show that an overlong query ends in an empty
  // result like other misses.
  const std::string long_query(10000, 'w');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    GtkTreeModel *names = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view));
    EXPECT_EQ(index_model_names(names), c.names);
    EXPECT_EQ(groups_lines_but_text(groups), c.groups);
    // The unfiltered lines are used here on purpose: a "Page text" group that has arrived in the
    // meantime makes the list visible too, though the comparison above leaves it out.
    EXPECT_EQ(gtk_widget_get_visible(groups->scrolled), !groups_lines(groups).empty());
  }
  search(long_query.c_str());
  EXPECT_TRUE(groups_lines(groups).empty());
  // An empty text must find nothing, although it is formally a prefix of each name.
  search("");
  EXPECT_TRUE(groups_lines(groups).empty());
}

TEST_F(SearchGroupsTest, OpeningAHitLoadsItsPageAndFindsTheTerm) {
  struct Case {
    // A null url_end marks a page without an HTML file. cp exists as man/man1/cp.1 alone, so its
    // hit opens at an address beginning with "man:" instead of a file's.
    const char *query, *hit, *url_end, *found;
  };
  const Case cases[] = {
      {"gtk_widget_show", "gtk_widget_show", "/gtk/gtkx/GtkWidget.html#gtk-widget-show",
       "gtk_widget_show"},
      {"font_map", "pongo_context_get_font_map", "/gtk/Pongo/method.Context.get_font_map.html",
       "pongo_context_get_font_map"},
      {"list dir", "ls - list directory contents", "/man/html1/ls.html", "list"},
      {"copy files", "cp - copy files and directories", nullptr, "copy"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hit);
    search(c.query);
    // Built after the search and before the hit is opened, so its count starts at zero for this
    // case and includes what the new page reports.
    FoundWatch watch(hintor);
    ASSERT_TRUE(open(c.hit));
    std::string uri = test_view_uri(hintor->view);
    if (c.url_end != nullptr)
      EXPECT_TRUE(g_str_has_suffix(uri.c_str(), c.url_end)) << uri;
    else
      EXPECT_TRUE(g_str_has_prefix(uri.c_str(), "man:")) << uri;
    EXPECT_TRUE(test_run_until([&] { return watch.matches > 0; })) << "the term is highlighted";
    // For a symbol the page is searched for the full identifier, even if the query was just
    // "font_map". For a description it is the first word of the query: "list dir" gives "list" and
    // "copy files" gives "copy".
    EXPECT_EQ(watch.text(), c.found);
  }
}

/* Regression: the find bar took the answer of the term's search, which the
 * opened page starts, and said an absent word was found. */
TEST_F(SearchGroupsTest, FindBarGetsItsOwnAnswerWhileTheTermIsHighlighted) {
  struct Case {
    const char *query, *hit, *text;
    // How many "Text not found" dialogs the bar's search should raise: one for a word that the
    // page lacks, none for one that it has.
    int misses;
  };
  // In the second case "gets" occurs in the page's sentence about the font map, so the bar must
  // stay silent while the identifier is highlighted. "haystack" and "zebra" are missing from their
  // pages.
  const Case cases[] = {
      {"gtk_widget_show", "gtk_widget_show", "haystack", 1},
      {"font_map", "pongo_context_get_font_map", "gets", 0},
      {"list dir", "ls - list directory contents", "zebra", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hit);
    search(c.query);
    FoundWatch watch(hintor);
    ASSERT_TRUE(open(c.hit));
    /* The term's search went out as the page came in; the bar's goes now,
     * before WebKit answers the first. */
    int misses = 0;
    // The driver answers the dialog, which would otherwise stay open with nobody to close it. It
    // counts through a reference, so misses is declared first and outlives the driver.
    TestDialogDriver driver([&](GtkDialog *dialog) {
      g_autofree char *secondary = nullptr;
      g_object_get(dialog, "secondary-text", &secondary, nullptr);
      EXPECT_STREQ(secondary, "Text not found");
      misses++;
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    });
    tarvel_find(hintor, c.text);
    hintor_on_find(hintor);
    // The dialog comes with the bar's answer, so the number of misses is final only once the bar
    // has stopped searching.
    EXPECT_TRUE(test_run_until([&] { return !hintor_find_bar_searching(hintor); }))
        << "the bar's answer";
    EXPECT_EQ(misses, c.misses);
    /* A page opened at an anchor has the term counted before it is
     * highlighted, which may come after the bar's answer. */
    EXPECT_TRUE(test_run_until([&] { return watch.matches > 0; })) << "the term is highlighted";
  }
}

TEST_F(SearchGroupsTest, PageTextGroupComesFromTheFullTextDatabase) {
  // This has to be the directory that the window's own search reads, or the page written below
  // would never show up among its hits.
  g_autofree char *dir = g_build_filename(g_get_user_cache_dir(), "hintor", "fulltext", nullptr);
  std::string path = tree.path("doc/notes/index.html");
  g_autofree char *url = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // The structure holds plain pointers into path and url, and both stay in scope until the indexer
  // has been freed.
  FulltextPage page = {path.c_str(),        url, nullptr, "contents", "notes", nullptr,
                       FULLTEXT_FORMAT_HTML};
  /* The window indexes its own pages into the same database once its
   * loaders end: the test's writer comes after it, and its list of one page
   * drops whatever else is there. */
  ASSERT_TRUE(test_run_until(
      [&] {
        // States from FULLTEXT_STATE_DONE upwards count as finished. The wait thus ends as well
        // when the window's indexing stopped in a later state, instead of running to its time
        // limit.
        FulltextProgress window{};
        return index_fulltext_get_progress(hintor, &window) == 0 &&
               window.state >= FULLTEXT_STATE_DONE;
      },
      60000));
  FulltextState state = FULLTEXT_STATE_STARTING;
  FulltextIndexer *indexer = fulltext_indexer_start(
      dir, &page, 1, nullptr,
      [](const FulltextProgress *progress, gpointer data) {
        // The lambda captures nothing, so that it converts to a C callback, and gets its target
        // through the data pointer. Reports below DONE are ignored, which keeps state at STARTING
        // until the indexer has come to its end.
        if (progress->state >= FULLTEXT_STATE_DONE)
          *static_cast<FulltextState *>(data) = progress->state;
      },
      &state);
  // The wait accepts each final state, while the check after it demands DONE itself. A failed
  // indexing therefore shows as a wrong state and not as a timeout.
  ASSERT_TRUE(test_run_until([&] { return state >= FULLTEXT_STATE_DONE; }, 60000));
  fulltext_indexer_free(indexer);
  ASSERT_EQ(state, FULLTEXT_STATE_DONE);

  search("zebra");
  // The hit is shown under the page's title element, "Crossing notes", and not under its file name
  // or the "notes" given above.
  EXPECT_EQ(groups_lines(groups), (std::vector<std::string>{"Page text", "  Crossing notes"}));
  GtkTreePath *hit = nullptr;
  ASSERT_TRUE(groups_find(groups, "Crossing notes", &hit));
  GtkTreeIter iter;
  // The iterator is all that the next read needs, so the path can be freed as soon as it has been
  // turned into one.
  ASSERT_TRUE(gtk_tree_model_get_iter(GTK_TREE_MODEL(groups->store), &iter, hit));
  gtk_tree_path_free(hit);
  g_autofree char *tip = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(groups->store), &iter, SEARCH_GROUPS_COL_TIP, &tip, -1);
  ASSERT_NE(tip, nullptr);
  // The raw markup is searched, because the bold tags around the word are the very thing to be
  // checked.
  EXPECT_NE(strstr(tip, "<b>zebra</b>"), nullptr) << tip;

  FoundWatch watch(hintor);
  ASSERT_TRUE(open("Crossing notes"));
  EXPECT_EQ(test_view_uri(hintor->view), url);
  EXPECT_TRUE(test_run_until([&] { return watch.matches > 0; }));
  EXPECT_EQ(watch.text(), "zebra");
}

/* The popup window of the entry's completion, when it is on screen. */
bool popup_shown(GtkWidget *entry) {
  // Menus and tooltips are popup windows as well, and a closed popup may live on unmapped. Type,
  // mapping and the entry as the attached widget must therefore agree.
  for (GtkWindow *window : test_toplevels())
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
        gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_get_attached_to(window) == entry)
      return true;
  return false;
}

// Each byte is taken as one character, so the text must be plain ASCII. ASSERT_TRUE leaves this
// function and not the caller: after a failed key the calling test goes on, with the failure
// recorded.
void type_text(GtkWidget *widget, const char *text) {
  for (const char *p = text; *p != '\0'; p++)
    ASSERT_TRUE(test_send_key(widget, gdk_unicode_to_keyval(guchar(*p))));
}

TEST_F(SearchGroupsTest, CompletionPopupFollowsTheKeysAndOpensTheHit) {
  /* The popup opens only in the window that has the keyboard. */
  gtk_window_present(GTK_WINDOW(hintor->window));
  ASSERT_TRUE(test_run_until([&] { return gtk_window_is_active(GTK_WINDOW(hintor->window)); }));
  // Pages count from zero; this one holds the search entry, which has to be on show before it can
  // take the focus.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  gtk_widget_grab_focus(hintor->search_entry);
  type_text(hintor->search_entry, "wsho");
  ASSERT_TRUE(test_run_until([&] { return popup_shown(hintor->search_entry); }))
      << gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)) << " "
      << gtk_tree_model_iter_n_children(GTK_TREE_MODEL(groups->popup), nullptr) << " "
      << gtk_widget_has_focus(hintor->search_entry);
  GtkTreeModel *popup = GTK_TREE_MODEL(groups->popup);
  // The same six symbols that "wshow" finds in the ranking test, since "sho" begins the same
  // words. The popup's model is flat, so its top-level children are the hits themselves.
  ASSERT_EQ(gtk_tree_model_iter_n_children(popup, nullptr), 6);
  GtkTreeIter first;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(popup, &first));
  EXPECT_EQ(groups_name(popup, &first), "gtk_widget_show");
  g_autofree char *markup = nullptr;
  // groups_name cuts off the kind and the book, so this check reads the markup itself.
  gtk_tree_model_get(popup, &first, SEARCH_GROUPS_COL_TEXT, &markup, -1);
  EXPECT_NE(strstr(markup, "function · GTK Fixture"), nullptr) << markup;
  EXPECT_TRUE(
      index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view))).empty())
      << "typing alone does not search";

  FoundWatch watch(hintor);
  // Down picks the first row and Return opens it. The ASSERTs inside leave only the lambda; a
  // failure there surfaces again when the wait for the page fails.
  ASSERT_TRUE(test_until_loaded(hintor->view, [&] {
    ASSERT_TRUE(test_send_key(hintor->search_entry, GDK_KEY_Down));
    ASSERT_TRUE(test_send_key(hintor->search_entry, GDK_KEY_Return));
  }));
  EXPECT_TRUE(g_str_has_suffix(test_view_uri(hintor->view).c_str(),
                               "/gtk/gtkx/GtkWidget.html#gtk-widget-show"));
  EXPECT_TRUE(test_run_until([&] { return watch.matches > 0; }));
  // Opening a hit leaves the typed text as it was and does not put the symbol's name in its place.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "wsho");

  /* Enter with nothing picked runs the search of the tab. */
  gtk_widget_grab_focus(hintor->search_entry);
  // New letters go in at the cursor, so the old "wsho" has to be removed before "ls" is typed.
  gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
  type_text(hintor->search_entry, "ls");
  ASSERT_TRUE(test_run_until([&] { return popup_shown(hintor->search_entry); }));
  ASSERT_TRUE(test_send_key(hintor->search_entry, GDK_KEY_Return));
  EXPECT_TRUE(test_run_until([&] { return !groups_lines(groups).empty(); }));
  EXPECT_EQ(index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view))),
            (std::vector<std::string>{"General commands (tools and utilities)", "  ls"}));
}

/* The lines of the "Best matches" group, each row's text with the
 * tree's own root left out of its label. */
std::vector<std::string> best_lines(SearchGroups *groups, const std::string &root) {
  std::vector<std::string> lines;
  GtkTreeModel *model = GTK_TREE_MODEL(groups->best);
  GtkTreeIter group, child;
  for (gboolean g = gtk_tree_model_get_iter_first(model, &group); g;
       g = gtk_tree_model_iter_next(model, &group)) {
    lines.push_back(groups_name(model, &group));
    for (gboolean c = gtk_tree_model_iter_children(model, &child, &group); c;
         c = gtk_tree_model_iter_next(model, &child)) {
      std::string line = groups_name(model, &child);
      // Each pass replaces one occurrence and searches again from the start: "ls (1, /some/root)"
      // becomes "ls (1, ROOT)". The loop ends because "ROOT" does not contain the path. An empty
      // root would be found forever, so callers must pass a real one.
      for (size_t at; (at = line.find(root)) != std::string::npos;)
        line.replace(at, root.size(), "ROOT");
      lines.push_back("  " + line);
    }
  }
  return lines;
}

TEST_F(SearchGroupsTest, BestMatchesComeFirstWithEachPageOnce) {
  struct Case {
    const char *query;
    std::vector<std::string> best;
  };
  // printf.3 and vprintf.3 are one file, and the query decides under which name it is shown:
  // "printf(3)" gives printf and "man:vprintf" gives vprintf. The two passwd pages are different
  // files and both stay, until "(1ssl)" in the query singles one out.
  const Case cases[] = {
      /* The page row's own name first; its description is the same page. */
      {"ls", {"Best matches", "  ls (1, ROOT)"}},
      /* Then the other classes: "cp" at the word starts of "compute password". */
      {"cp",
       {"Best matches", "  cp (1, ROOT)", "  passwd - change user password",
        "  openssl-passwd, passwd - compute password hashes"}},
      /* Same-named pages keep their whole section key. */
      {"passwd", {"Best matches", "  passwd (1, ROOT)", "  passwd (1ssl, ROOT)"}},
      {"passwd(1ssl)", {"Best matches", "  passwd (1ssl, ROOT)"}},
      /* One page under two names shows once. */
      {"printf(3)", {"Best matches", "  printf (3, ROOT)"}},
      {"man:vprintf", {"Best matches", "  vprintf (3, ROOT)"}},
      /* Exact symbol, then prefix, word starts and substring; shorter first. */
      {"gtk_widget_show",
       {"Best matches", "  gtk_widget_show", "  gtk_widget_show_all", "  gtk_widget_showx",
        "  my_gtk_widget_show_helper"}},
      {"Pongo.Context.get_font_map", {"Best matches", "  pongo_context_get_font_map"}},
      {"nothing-matches-this", {}},
  };
  // Cuts the last component off again to get the directory that the labels mention:
  // "/some/root/man" becomes "/some/root".
  std::string root = tree.path("man");
  root.resize(root.size() - strlen("/man"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    EXPECT_EQ(best_lines(groups, root), c.best);
    EXPECT_EQ(gtk_widget_get_visible(groups->best_scrolled), !c.best.empty());
  }
  /* The group stands above the name rows, which keep their place. */
  GtkWidget *page = gtk_widget_get_parent(groups->best_scrolled);
  // The children come in the order in which they are packed, so their indices tell which stands
  // higher. The list belongs to the caller, the widgets in it do not.
  GList *children = gtk_container_get_children(GTK_CONTAINER(page));
  int best = g_list_index(children, groups->best_scrolled);
  // The name rows' view sits inside a container of its own, and it is that parent which is the
  // page's direct child.
  int names = g_list_index(children, gtk_widget_get_parent(hintor->search_view));
  g_list_free(children);
  EXPECT_LT(best, names);
  EXPECT_EQ(names, 3);

  /* A row of the group opens its page. */
  search("ls");
  // "0:0" is the first child of the first title, here the ls row. "0" alone would be the title
  // itself.
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_string("0:0");
  ASSERT_TRUE(test_until_loaded(hintor->view, [&] {
    gtk_tree_view_row_activated(GTK_TREE_VIEW(groups->best_view), path, nullptr);
  }));
  EXPECT_TRUE(g_str_has_suffix(test_view_uri(hintor->view).c_str(), "/man/html1/ls.html"))
      << test_view_uri(hintor->view);
}

TEST_F(SearchGroupsTest, CompletionPopupShowsEachRowOnceWithinTheScreen) {
  gtk_window_present(GTK_WINDOW(hintor->window));
  ASSERT_TRUE(test_run_until([&] { return gtk_window_is_active(GTK_WINDOW(hintor->window)); }));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  struct Case {
    const char *typed, *first;
  };
  // The queries use the spellings of a name that people write: with a section, with empty
  // brackets, with dots or behind a scope. In each case the first row is the hit that fits best.
  const Case cases[] = {
      /* printf.3 and its link vprintf.3 read alike: one row. */
      {"printf", "printf - formatted output conversion"},
      {"printf(3)", "printf - formatted output conversion"},
      {"passwd", "passwd - change user password"},
      {"man:passwd(1ssl)", "openssl-passwd, passwd - compute password hashes"},
      {"gtk_widget_show()", "gtk_widget_show"},
      {"Pongo.Context.get_font_map", "pongo_context_get_font_map"},
      {"wsho", "gtk_widget_show"},
  };
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gtk_widget_get_display(hintor->window),
                                                             gtk_widget_get_window(hintor->window)),
                           &screen);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    gtk_widget_grab_focus(hintor->search_entry);
    gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
    type_text(hintor->search_entry, c.typed);
    ASSERT_TRUE(test_run_until([&] { return popup_shown(hintor->search_entry); }))
        << "the popup for " << c.typed;
    GtkTreeModel *popup = GTK_TREE_MODEL(groups->popup);
    std::vector<std::string> rows;
    GtkTreeIter iter;
    // The popup's model has no titles, so a single loop over the top level sees all the rows.
    for (gboolean more = gtk_tree_model_get_iter_first(popup, &iter); more;
         more = gtk_tree_model_iter_next(popup, &iter)) {
      g_autofree char *markup = nullptr;
      gtk_tree_model_get(popup, &iter, SEARCH_GROUPS_COL_TEXT, &markup, -1);
      // The whole markup is kept, with kind and source. Two hits of the same name from different
      // places thus count as different rows, and a repeat is one that reads exactly alike.
      rows.push_back(markup);
    }
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(gtk_tree_model_get_iter_first(popup, &iter));
    EXPECT_EQ(groups_name(popup, &iter), c.first);
    std::set<std::string> distinct(rows.begin(), rows.end());
    EXPECT_EQ(distinct.size(), rows.size()) << "no row twice";
    for (GtkWindow *window : test_toplevels())
      if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
          gtk_widget_get_mapped(GTK_WIDGET(window)) &&
          gtk_window_get_attached_to(window) == hintor->search_entry) {
        // The origin is given in the root window's coordinates, as is the monitor's geometry, so
        // the two can be compared directly. On a second monitor screen.x is not zero, hence the
        // sum on the right side.
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
        EXPECT_LE(x + gtk_widget_get_allocated_width(GTK_WIDGET(window)), screen.x + screen.width)
            << "the popup keeps to the screen";
      }
  }
}

/* The popup's list and its rows' names, as the popup holds them. */
GtkTreeView *popup_view(SearchGroups *groups) {
  return GTK_TREE_VIEW(search_popup_get_view(groups->popup_list));
}

// Gives the picked row's position counted from zero, or -1 if none is picked. The popup has no
// second level, so the path's first index is the row. That index is read before the path is freed
// on return.
int popup_selected(SearchGroups *groups) {
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(popup_view(groups)), &model,
                                       &iter))
    return -1;
  g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, &iter);
  return gtk_tree_path_get_indices(path)[0];
}

/* The address that a popup row opens: its symbol's. */
std::string popup_row_uri(SearchGroups *groups, int row) {
  // A row that does not exist and a symbol without an address both give an empty string. The entry
  // column is used as an id in the symbols index, so this helper is for symbol rows.
  GtkTreeIter iter;
  if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(groups->popup), &iter, nullptr, row))
    return "";
  guint id = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(groups->popup), &iter, SEARCH_GROUPS_COL_ENTRY, &id, -1);
  g_autofree char *uri = symbols_index_uri(groups->index, id);
  return uri != nullptr ? uri : "";
}

/* Waits for the popup's next frame painted: placed and laid out. */
bool popup_painted(SearchGroups *groups) {
  GtkWidget *window = search_popup_get_window(groups->popup_list);
  // A window has its GdkWindow, and with it a frame clock, once it is realized. Waiting for the
  // mapping first keeps the next line from asking for the clock of a null window.
  if (!test_run_until([&] { return gtk_widget_get_mapped(window) == TRUE; }))
    return false;
  GdkFrameClock *clock = gdk_window_get_frame_clock(gtk_widget_get_window(window));
  bool painted = false;
  // The swapped connection passes the address of painted as the first argument. The plus sign
  // turns the lambda into a plain function pointer, which the G_CALLBACK cast needs.
  gulong id = g_signal_connect_swapped(clock, "after-paint",
                                       G_CALLBACK(+[](bool *done) { *done = true; }), &painted);
  // Asks for a frame even if nothing has changed; a popup already at rest might otherwise not
  // paint again, and the wait would run out.
  gtk_widget_queue_draw(window);
  bool ok = test_run_until([&] { return painted; });
  // Done after a timeout as well, since the handler holds the address of a local variable.
  g_signal_handler_disconnect(clock, id);
  return ok;
}

/* Types into the entry with real keys, from an empty entry, and waits for
 * the popup. */
void popup_type(Hintor *hintor, const char *typed) {
  // Both asserts below leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop with it.
  gtk_widget_grab_focus(hintor->search_entry);
  gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
  ASSERT_TRUE(xkeys_type(hintor->search_entry, typed));
  ASSERT_TRUE(test_run_until([&] { return popup_shown(hintor->search_entry); }))
      << "the popup for " << typed;
}

TEST_F(SearchGroupsTest, PopupKeysPickOpenAndCloseWithTheKeyboardInTheEntry) {
  ASSERT_TRUE(xkeys_focus(hintor->window));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  // Each case starts from this page. A case that should open nothing is then recognised by the
  // view still being here. The prefix is simply put before the path, which holds as long as the
  // path needs no escaping.
  const std::string away = "file://" + tree.path("gtk/gtkx/index.html");
  struct Case {
    const char *typed;
    std::vector<std::string> keys; /* in xdotool's names */
    int opened;                    /* the popup row whose page opens, -1 for none, -2 the last */
    bool shown;                    /* the popup after the keys */
    int selected;                  /* its picked row after them */
    const char *text;              /* the entry's text after them */
  };
  // With six rows for "wsho" the value -2 stands for row 5. {"Up", "Return"} goes from no row to
  // row 5 and opens it; {"Up", "Down"} goes to row 5 and then past it, so that nothing is picked
  // and the popup stays open.
  const Case cases[] = {
      {"wsho", {"Down", "Return"}, 0, false, -1, "wsho"},
      {"wsho", {"Down", "Down", "Return"}, 1, false, -1, "wsho"},
      {"wsho", {"Down", "Down", "Up", "Return"}, 0, false, -1, "wsho"},
      /* Up from the entry picks the last row; Down past the last, none. */
      {"wsho", {"Up", "Return"}, -2, false, -1, "wsho"},
      {"wsho", {"Up", "Down"}, -1, true, -1, "wsho"},
      {"wsho", {"Down", "Down"}, -1, true, 1, "wsho"},
      {"wsho", {"Page_Down"}, -1, true, -2, "wsho"},
      {"wsho", {"Escape"}, -1, false, -1, "wsho"},
      /* Typing goes on in the entry, the rows follow and nothing is picked. */
      {"wsh", {"Down", "o"}, -1, true, -1, "wsho"},
      {"wsho", {"BackSpace"}, -1, true, -1, "wsh"},
  };
  for (const Case &c : cases) {
    std::string trace = c.typed;
    for (const std::string &key : c.keys)
      trace += " " + key;
    SCOPED_TRACE(trace);
    ASSERT_TRUE(test_load_and_wait(hintor->view, away));
    ASSERT_NO_FATAL_FAILURE(popup_type(hintor, c.typed));
    // Counted before the keys are pressed. In the cases whose keys change the rows, "wsh" with "o"
    // and "wsho" with BackSpace, no row is expected to be picked, so the old count is not used.
    int n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(groups->popup), nullptr);
    // The cases name rows 0, 1 and the last; with at least three rows these are three different
    // ones, and a mix-up cannot pass unseen.
    ASSERT_GT(n, 2);
    int opened = c.opened == -2 ? n - 1 : c.opened;
    // Looked up now, because the row's address is read from the popup's model, and the keys may
    // close the popup or change its rows.
    std::string expected = opened >= 0 ? popup_row_uri(groups, opened) : away;
    auto press = [&] {
      for (const std::string &key : c.keys)
        ASSERT_TRUE(xkeys_press(hintor->search_entry, key)) << key;
    };
    // Only a case that opens a page waits for a load. In the others none is expected, and a wait
    // for one would run to its time limit and fail.
    if (opened >= 0) {
      ASSERT_TRUE(test_until_loaded(hintor->view, press));
    } else {
      press();
    }
    EXPECT_EQ(test_view_uri(hintor->view), expected);
    EXPECT_EQ(popup_shown(hintor->search_entry), c.shown);
    // A closed popup has no picked row to speak of, so the selection is compared only while it is
    // open.
    if (c.shown) {
      EXPECT_EQ(popup_selected(groups), c.selected == -2 ? n - 1 : c.selected);
    }
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), c.text);
    EXPECT_TRUE(gtk_widget_has_focus(hintor->search_entry)) << "the keyboard stays in the entry";
    EXPECT_TRUE(
        index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view))).empty())
        << "the popup's keys run no search";
  }

  /* Enter with nothing picked closes the popup and runs the tab's search. */
  ASSERT_NO_FATAL_FAILURE(popup_type(hintor, "ls"));
  ASSERT_TRUE(xkeys_press(hintor->search_entry, "Return"));
  // Return has to close the popup at once; there is no wait between the key and this check.
  EXPECT_FALSE(popup_shown(hintor->search_entry));
  EXPECT_EQ(index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view))),
            (std::vector<std::string>{"General commands (tools and utilities)", "  ls"}));
}

TEST_F(SearchGroupsTest, PopupRowOpensOnAClickAndTheKeyboardStaysInTheEntry) {
  ASSERT_TRUE(xkeys_focus(hintor->window));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  ASSERT_NO_FATAL_FAILURE(popup_type(hintor, "wsho"));
  /* The popup is placed and drawn for its rows before the click. */
  GtkTreeView *view = popup_view(groups);
  // Until a frame has been painted the rows may have no final place, and the click computed below
  // could miss its row.
  ASSERT_TRUE(popup_painted(groups));
  // The third row, counted from zero; the -1 ends the argument list. Neither the first nor the
  // last row is taken, so the click itself must choose it.
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(2, -1);
  GdkRectangle row;
  // The area is relative to the list's bin window. Adding that window's origin on the screen,
  // fetched below, gives the place for the pointer, and half the width and height lead to the
  // row's middle.
  gtk_tree_view_get_background_area(view, path, nullptr, &row);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
  // Read before the click, which closes the popup.
  std::string expected = popup_row_uri(groups, 2);
  ASSERT_TRUE(test_until_loaded(hintor->view, [&] {
    ASSERT_TRUE(xkeys::run({"mousemove", std::to_string(x + row.x + row.width / 2),
                            std::to_string(y + row.y + row.height / 2), "click", "1"}));
  }));
  EXPECT_EQ(test_view_uri(hintor->view), expected);
  EXPECT_FALSE(popup_shown(hintor->search_entry));
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(hintor->window)));
  EXPECT_TRUE(gtk_widget_has_focus(hintor->search_entry));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "wsho");
  /* Typing goes on there. */
  ASSERT_TRUE(xkeys_type(hintor->search_entry, "w"));
  // The new letter is added to the old text. Had the focus come back with the text selected, the
  // "w" would have replaced it all and left "w" alone.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "wshow");
  EXPECT_TRUE(popup_shown(hintor->search_entry));

  /* A click in the window away from the entry closes the popup. */
  int wx = 0, wy = 0;
  GtkWidget *names = hintor->search_view;
  // Two steps lead to the screen: a point just inside the name rows' view is first expressed in
  // the window's coordinates, then the window's own origin is added.
  gtk_widget_translate_coordinates(names, hintor->window, 10, 10, &wx, &wy);
  gdk_window_get_origin(gtk_widget_get_window(hintor->window), &x, &y);
  ASSERT_TRUE(
      xkeys::run({"mousemove", std::to_string(x + wx), std::to_string(y + wy), "click", "1"}));
  EXPECT_TRUE(test_run_until([&] { return !popup_shown(hintor->search_entry); }))
      << "the popup after a click elsewhere";
  /* The pointer out of the way of the popups to come. */
  ASSERT_TRUE(xkeys::run({"mousemove", "0", "0"}));
}

/* Where the popup stands, in the screen's pixels. */
GdkRectangle popup_rect(SearchGroups *groups) {
  GtkWidget *window = search_popup_get_window(groups->popup_list);
  // The size comes from the widget's allocation, and the zeros for the position are overwritten by
  // the origin. The popup must be mapped and laid out, so callers run popup_painted first.
  GdkRectangle rect = {0, 0, gtk_widget_get_allocated_width(window),
                       gtk_widget_get_allocated_height(window)};
  gdk_window_get_origin(gtk_widget_get_window(window), &rect.x, &rect.y);
  return rect;
}

TEST_F(SearchGroupsTest, PopupKeepsToTheScreenWhereverTheWindowStands) {
  ASSERT_TRUE(xkeys_focus(hintor->window));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  GdkRectangle area;
  // The work area leaves out panels and docks, which makes it a tighter bound than the monitor's
  // full geometry.
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gtk_widget_get_display(hintor->window),
                                                             gtk_widget_get_window(hintor->window)),
                           &area);
  struct Case {
    const char *typed;
    double right, bottom; /* the window's place: 0 left or top, 1 right or bottom */
  };
  // "wsho" gives several short rows and "quux" a single one of 328 characters, so both the height
  // and the width of the popup are pressed against the edges.
  const Case cases[] = {
      {"wsho", 0, 0}, {"wsho", 1, 0}, {"quux", 0, 0}, {"quux", 1, 1}, {"wsho", 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.right > 0 ? " right" : " left") +
                 (c.bottom > 0 ? " bottom" : " top"));
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(hintor->window), &width, &height);
    /* The side panel on the right edge: the window mostly off the screen. */
    int x = c.right > 0 ? area.x + area.width - 260 : area.x;
    int y = c.bottom > 0 ? area.y + area.height - 200 : area.y;
    gtk_window_move(GTK_WINDOW(hintor->window), x, y);
    // The outcome is not checked, because a window manager may place the window otherwise. The
    // margins allow for its frame and title bar, and the checks below read the real position
    // instead of x and y.
    test_run_until(
        [&] {
          int left = 0, top = 0;
          gdk_window_get_origin(gtk_widget_get_window(hintor->window), &left, &top);
          return std::abs(left - x) < 40 && std::abs(top - y) < 80;
        },
        2000);
    ASSERT_TRUE(xkeys_focus(hintor->window));
    ASSERT_NO_FATAL_FAILURE(popup_type(hintor, c.typed));
    ASSERT_TRUE(popup_painted(groups));
    GdkRectangle popup = popup_rect(groups);
    int ex = 0, ey = 0;
    gdk_window_get_origin(gtk_widget_get_window(hintor->window), &ex, &ey);
    int dx = 0, dy = 0;
    // dy is the entry's offset within the window; added to the window's origin it turns ey into
    // the entry's top edge on the screen.
    gtk_widget_translate_coordinates(hintor->search_entry, hintor->window, 0, 0, &dx, &dy);
    ey += dy;
    EXPECT_GE(popup.x, area.x);
    EXPECT_LE(popup.x + popup.width, area.x + area.width) << "within the screen's right edge";
    EXPECT_GE(popup.y, area.y);
    EXPECT_LE(popup.y + popup.height, area.y + area.height);
    // The popup may stand below the entry, starting at or after its bottom edge, or above, ending
    // at or before its top. Anything between would cover the typed text.
    EXPECT_TRUE(popup.y >= ey + gtk_widget_get_allocated_height(hintor->search_entry) ||
                popup.y + popup.height <= ey)
        << "the popup leaves the entry in view";
    EXPECT_GE(popup.width, gtk_widget_get_allocated_width(hintor->search_entry));
    /* As high as its rows: every one in view, no empty room below them. */
    GtkTreeView *view = popup_view(groups);
    int n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(groups->popup), nullptr);
    g_autoptr(GtkTreePath) first = gtk_tree_path_new_first();
    GdkRectangle row, visible;
    gtk_tree_view_get_background_area(view, first, nullptr, &row);
    gtk_tree_view_get_visible_rect(view, &visible);
    // For six rows of 24 pixels the visible height must lie from 144 up to but not including 168:
    // less would hide part of a row, more would leave room for a seventh. This takes the rows to
    // be equally high.
    EXPECT_GE(visible.height, n * row.height) << n << " rows of " << row.height;
    EXPECT_LT(visible.height, (n + 1) * row.height) << n << " rows of " << row.height;
  }
}

TEST_F(SearchGroupsTest, PopupRowsSayWhereEachHitIsFromAndAreAccessible) {
  ASSERT_TRUE(xkeys_focus(hintor->window));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  struct Case {
    const char *typed, *first, *tip_holds;
  };
  // The third case gives just the beginning of the long name for the row, while the tooltip must
  // hold its end, which shows that the name is there in full.
  const Case cases[] = {
      {"wsho", "gtk_widget_show", "/gtk/gtkx/GtkWidget.html"},
      {"passwd 1ssl", "openssl-passwd, passwd - compute password hashes",
       "/man/man1ssl/passwd.1ssl"},
      {"quux", "quux_lengthy_", "lengthy_end"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_NO_FATAL_FAILURE(popup_type(hintor, c.typed));
    GtkTreeModel *rows = GTK_TREE_MODEL(groups->popup);
    GtkTreeIter first;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(rows, &first));
    EXPECT_EQ(groups_name(rows, &first).rfind(c.first, 0), 0u) << groups_name(rows, &first);
    g_autofree char *tip = nullptr;
    gtk_tree_model_get(rows, &first, SEARCH_GROUPS_COL_TIP, &tip, -1);
    ASSERT_NE(tip, nullptr);
    g_autofree char *plain = nullptr;
    // The tooltip column is read as markup by the tree view, so it has to parse. The comparison
    // uses the plain text, where escaped characters in a path are back to normal.
    ASSERT_TRUE(pango_parse_markup(tip, -1, 0, nullptr, &plain, nullptr, nullptr)) << tip;
    EXPECT_NE(strstr(plain, c.tip_holds), nullptr) << plain;
    EXPECT_EQ(gtk_tree_view_get_tooltip_column(popup_view(groups)), SEARCH_GROUPS_COL_TIP);

    /* The entry tells a screen reader which list it steers. */
    AtkObject *list = gtk_widget_get_accessible(GTK_WIDGET(popup_view(groups)));
    // The set comes with a reference of its own, while the relation and its targets belong to the
    // set. It is released only after they have been looked at.
    AtkRelationSet *relations =
        atk_object_ref_relation_set(gtk_widget_get_accessible(hintor->search_entry));
    AtkRelation *controls =
        atk_relation_set_get_relation_by_type(relations, ATK_RELATION_CONTROLLER_FOR);
    ASSERT_NE(controls, nullptr);
    GPtrArray *targets = atk_relation_get_target(controls);
    ASSERT_EQ(targets->len, 1u);
    EXPECT_EQ(g_ptr_array_index(targets, 0), list);
    g_object_unref(relations);
    EXPECT_STREQ(atk_object_get_name(list), "Best matches");
    /* Its first row reads as shown, through the accessibility tree. */
    std::string row_name;
    // Searches the cells for the text instead of relying on the index of the first one, and stops
    // at the first that fits.
    for (int i = 0; i < atk_object_get_n_accessible_children(list) && row_name.empty(); i++) {
      // Each child comes with a reference to drop. Its name belongs to it, so a match is copied
      // into row_name before that.
      AtkObject *cell = atk_object_ref_accessible_child(list, i);
      const char *name = atk_object_get_name(cell);
      if (name != nullptr && g_str_has_prefix(name, c.first))
        row_name = name;
      g_object_unref(cell);
    }
    EXPECT_FALSE(row_name.empty()) << "no row of the list reads " << c.first;
    /* Down picks the first row, and the list says so. */
    std::string active;
    // Connected before the key is pressed, so the announcement cannot be missed. A child without a
    // name leaves the string empty and lets the wait below fail.
    gulong id = g_signal_connect(list, "active-descendant-changed",
                                 G_CALLBACK(+[](AtkObject *, AtkObject *child, std::string *out) {
                                   const char *name = atk_object_get_name(child);
                                   *out = name != nullptr ? name : "";
                                 }),
                                 &active);
    ASSERT_TRUE(xkeys_press(hintor->search_entry, "Down"));
    EXPECT_TRUE(test_run_until([&] { return !active.empty(); })) << "no row told";
    EXPECT_EQ(active.rfind(c.first, 0), 0u) << active;
    // The handler points to a string that lives for this one pass of the loop.
    g_signal_handler_disconnect(list, id);
    EXPECT_TRUE(gtk_widget_has_focus(hintor->search_entry));
  }
}

/* The lines of the tooltip window on screen, or none. */
std::vector<std::string> tooltip_lines() {
  std::vector<std::string> lines;
  for (GtkWindow *window : test_toplevels()) {
    // The tooltip window's class is private to GTK, so there is no type macro to test with and the
    // type's name is compared.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window)) ||
        g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow") != 0)
      continue;
    // A std::function, because the lambda calls itself for the children of each container and
    // needs a name it can capture.
    std::function<void(GtkWidget *)> collect = [&](GtkWidget *widget) {
      if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
        // One label may hold several lines: "a\nb" gives two entries. An empty label gives none,
        // as g_strsplit returns an empty list for an empty string.
        g_auto(GStrv) split = g_strsplit(gtk_label_get_text(GTK_LABEL(widget)), "\n", -1);
        for (char **line = split; *line != nullptr; line++)
          lines.push_back(*line);
      } else if (GTK_IS_CONTAINER(widget)) {
        for (GtkWidget *child : test_children(widget))
          collect(child);
      }
    };
    collect(GTK_WIDGET(window));
  }
  return lines;
}

/* The names of a view's cells, as the accessibility tree gives them. */
std::vector<std::string> accessible_names(GtkWidget *view) {
  std::vector<std::string> names;
  AtkObject *table = gtk_widget_get_accessible(view);
  for (int i = 0; i < atk_object_get_n_accessible_children(table); i++) {
    AtkObject *cell = atk_object_ref_accessible_child(table, i);
    const char *name = atk_object_get_name(cell);
    // Cells without a name are left out, so a position in the result is not a row number.
    if (name != nullptr && name[0] != '\0')
      names.push_back(name);
    g_object_unref(cell);
  }
  return names;
}

/* Whether the view's rows are laid out wider than it shows them. */
bool scrolls_sideways(GtkWidget *view) {
  GtkAdjustment *h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
  // The upper bound is the width of the laid out rows and the page size the part on show. One
  // pixel is allowed for rounding: 200 in a view of 200 does not scroll, 202 does.
  return gtk_adjustment_get_upper(h) > gtk_adjustment_get_page_size(h) + 1;
}

/* At the first start's 800 by 600 and divider 200 (the tests start with no
 * configuration), the Search tab gives its height to what holds results,
 * its rows fit the panel's width, cut in the middle, and the find bar's
 * options show their whole labels. */
TEST_F(SearchGroupsTest, SearchTabUsesItsSpaceAtTheFirstStartSize) {
  ASSERT_TRUE(xkeys_focus(hintor->window));
  /* The indexing line above the rows goes once the page text is indexed:
   * the rows keep their place from then on, under the pointer too. */
  ASSERT_TRUE(test_run_until(
      [&] {
        FulltextProgress window{};
        return index_fulltext_get_progress(hintor, &window) == 0 &&
               window.state >= FULLTEXT_STATE_DONE;
      },
      60000));
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(hintor->window), &width, &height);
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 600);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  GtkWidget *names = gtk_widget_get_parent(hintor->search_view);
  struct Case {
    const char *query;
    bool names; /* the name rows' list is on show */
    bool groups;
  };
  // Without name rows their list gives way to the groups, as for "gtk_widget_show". If nothing
  // matches at all the empty list stays, so the tab does not lose its content area.
  const Case cases[] = {
      {"gtk_widget_show", false, true},
      {"ls", true, true},
      {"passwd", true, true},
      {"nothing-matches-this", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    // Mapped is what counts here: a widget can be marked visible while a hidden parent keeps it
    // off the screen.
    ASSERT_TRUE(test_run_until([&] {
      return gtk_widget_get_mapped(groups->scrolled) == c.groups &&
             gtk_widget_get_mapped(names) == c.names;
    })) << "names "
        << gtk_widget_get_mapped(names) << ", groups " << gtk_widget_get_mapped(groups->scrolled);
    // Hidden views are passed over, since their adjustments need not have been updated for the
    // present rows.
    for (GtkWidget *view : {hintor->search_view, groups->best_view, groups->view})
      if (gtk_widget_get_mapped(view)) {
        EXPECT_FALSE(scrolls_sideways(view)) << "rows cut to the panel's width";
      }
  }

  /* The rows read whole through the accessibility tree. */
  search("gtk_widget_show");
  std::vector<std::string> read = accessible_names(groups->view);
  EXPECT_NE(std::find(read.begin(), read.end(), "gtk_widget_show_all  function · GTK Fixture"),
            read.end());

  /* A row cut to the width has it whole in its tooltip, then where it is
   * from. */
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(0, 1, -1);
  // The path above leads to the second hit under the first title, gtk_widget_show_all, whose text
  // is too wide for the side panel.
  GtkTreeView *best = GTK_TREE_VIEW(groups->best_view);
  ASSERT_TRUE(test_run_until([&] {
    return gtk_widget_get_mapped(groups->best_view) &&
           gdk_window_is_viewable(gtk_tree_view_get_bin_window(best));
  }));
  GtkTreeViewColumn *column = gtk_tree_view_get_column(best, 0);
  // Before the layout the column has no real width, and neither the test for a cut row nor the
  // cell's area would mean anything.
  ASSERT_TRUE(test_run_until([&] { return gtk_tree_view_column_get_width(column) > 1; }))
      << "the rows laid out";
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  // Confirms the condition for the tooltip check below: a row that fits would have no need to
  // repeat its text there.
  EXPECT_TRUE(search_rows_is_cut(best, column, GTK_CELL_RENDERER(cells->data), path));
  g_list_free(cells);
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(best, path, column, &cell);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_tree_view_get_bin_window(best), &x, &y);
  // The pointer first goes to the corner, so that the next move really enters the row, even if an
  // earlier test left it there. With --sync xdotool waits until the move has taken place.
  ASSERT_TRUE(xkeys::run({"mousemove", "--sync", "0", "0"}));
  ASSERT_TRUE(xkeys::run({"mousemove", "--sync", std::to_string(x + cell.x + 5),
                          std::to_string(y + cell.y + cell.height / 2)}));
  EXPECT_TRUE(test_run_until([] { return !tooltip_lines().empty(); }));
  std::vector<std::string> tip = tooltip_lines();
  ASSERT_GE(tip.size(), 2u);
  EXPECT_EQ(tip[0], "gtk_widget_show_all  function · GTK Fixture");
  // The second line begins with the name and a dash; what follows is the place, which depends on
  // the temporary directory and is left unchecked.
  EXPECT_EQ(tip[1].rfind("gtk_widget_show_all — ", 0), 0u) << tip[1];
  // Takes the pointer off the row, so that the tooltip does not stay over the window for the
  // checks that follow.
  ASSERT_TRUE(xkeys::run({"mousemove", "--sync", "0", "0"}));

  /* The entry has the bar's width but for the button beside it. */
  GtkWidget *bar = gtk_widget_get_parent(hintor->search_entry);
  std::vector<GtkWidget *> parts = test_children(bar);
  ASSERT_EQ(parts.size(), 2u);
  int spacing = gtk_box_get_spacing(GTK_BOX(bar));
  // For a bar of 200 pixels with a button of 34 and a spacing of 6, the entry must get 160. A
  // remainder would mean unused room beside it.
  EXPECT_EQ(gtk_widget_get_allocated_width(hintor->search_entry) + spacing +
                gtk_widget_get_allocated_width(parts[1]),
            gtk_widget_get_allocated_width(bar));

  /* The find bar's options show their whole labels. */
  tarvel_find(hintor, nullptr);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->find_wrap); }));
  for (GtkWidget *check : {hintor->find_case, hintor->find_backwards, hintor->find_wrap}) {
    SCOPED_TRACE(gtk_button_get_label(GTK_BUTTON(check)));
    int natural = 0;
    // The natural width is what the check button asks for to show its label uncut; the minimum is
    // not needed and passed as null.
    gtk_widget_get_preferred_width(check, nullptr, &natural);
    // A widget that has not been laid out yet reports a width of 1, which would fail the
    // comparison for the wrong reason.
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_allocated_width(check) > 1; }));
    EXPECT_GE(gtk_widget_get_allocated_width(check), natural);
  }
}

} // namespace
