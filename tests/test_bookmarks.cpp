/* Bookmarks and history in the real window over fixture pages: added with
 * Control+D and from the menu, listed in the menus, renamed, moved and
 * removed in the Edit bookmarks dialog, opened from the menus and the
 * Search tab; the history newest first, without the program's own pages;
 * both read back by the next window; a kept page that is gone. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "bookmarks.h"
#include "commands.h"
#include "fixture_paths.h"
#include "ghtml.h"
#include "index/search_groups.h"
#include "locate/shown.h"
#include "mark_file.h"
#include "marks.h"
#include "marks_window.h"
#include "support.h"
#include "xkeys.h"

namespace {

// Keeps the order of the store, which is what the tests compare: bookmarks in the order they were
// added or moved to, history with the latest visit first.
std::vector<std::string> addresses(MarkStore *store) {
  std::vector<std::string> result;
  for (const MarkEntry &entry : mark_store_list(store))
    result.push_back(entry.address);
  return result;
}

// The program's own directory below the user's data directory, which the tests' main has pointed
// at a scratch place.
std::string data_dir() {
  g_autofree char *dir = g_build_filename(g_get_user_data_dir(), "hintor", nullptr);
  return dir;
}

// Opens a real window on empty lists for each test. page() writes a fixture page, show() loads it
// and waits for its title, and menu_items() and menu_item() read the menus. A test may delete the
// window and call open_window() again to see what was kept.
class Bookmarks : public testing::Test {
protected:
  void SetUp() override {
    /* Each test starts with nothing kept. */
    std::error_code ignored;
    // Has to come before the window is made, as a new window reads both lists from there. The
    // error_code form reports trouble through its argument instead of throwing.
    std::filesystem::remove_all(data_dir(), ignored);
    open_window();
  }
  void TearDown() override {
    // A test that deleted the window itself sets hintor to null, so that it is not deleted twice.
    if (hintor != nullptr)
      hintor_delete(hintor);
  }
  void open_window() {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
    ASSERT_NE(test_webview(hintor->view), nullptr);
    // The lists are read while the main loop runs. A test that compared or added entries before
    // both were in would work on a list that is not yet complete.
    ASSERT_TRUE(test_run_until([&] {
      return mark_store_loaded(marks_bookmarks(hintor)) && mark_store_loaded(marks_history(hintor));
    })) << "both lists are read";
  }

  /* A page of the documentation tree with that title. */
  std::string page(const std::string &name, const std::string &title) {
    // The title goes into the HTML as it is given, so a caller escapes markup itself: "Alpha
    // &lt;&amp;&gt; _x" is shown as "Alpha <&> _x".
    return "file://" +
           tree.file("doc/" + name, "<html><head><title>" + title + "</title></head><body><p>" +
                                        name + "</p></body></html>");
  }
  /* Runs act() until the view finished a load of url. */
  bool shown_after(const std::function<void()> &act, const std::string &url) {
    bool finished = false;
    // Connected before act() runs, so a load that ends quickly is not missed.
    gulong handler =
        g_signal_connect(test_webview(hintor->view), "load-changed",
                         G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *flag) {
                           if (event == WEBKIT_LOAD_FINISHED)
                             *flag = true;
                         }),
                         &finished);
    act();
    // Both conditions are needed: the finished flag can come from a load begun before act(), and
    // the address can change while the page is still loading.
    bool ok = test_run_until([&] {
      return finished &&
             g_strcmp0(webkit_web_view_get_uri(test_webview(hintor->view)), url.c_str()) == 0;
    });
    // The handler writes to a local variable, so it must be gone before this function returns.
    g_signal_handler_disconnect(test_webview(hintor->view), handler);
    EXPECT_TRUE(ok) << "awaited " << url << ", the view shows "
                    << (webkit_web_view_get_uri(test_webview(hintor->view)) ?: "nothing")
                    << (finished ? ", loaded" : ", loading");
    return ok;
  }
  /* A fixture page, shown with its title: WebKit may tell the title after
   * the load is over. */
  bool show(const std::string &url) {
    // The second wait begins only when the page was shown. It compares the window's current title
    // with the cleaned page title, so that a bookmark added right after show() does not miss its
    // title.
    return shown_after([&] { locate_load_url(hintor, url.c_str()); }, url) && test_run_until([&] {
             const char *title = webkit_web_view_get_title(test_webview(hintor->view));
             return title != nullptr && title[0] != '\0' &&
                    hintor->marks->current_title == marks_clean_title(title);
           });
  }

  MarkStore *bookmarks() { return marks_bookmarks(hintor); }
  MarkStore *history() { return marks_history(hintor); }

  /* The items of a menu of the bar as it shows: (label, tooltip), the
   * table's entries by their labels and separators as "-". */
  std::vector<std::pair<std::string, std::string>> menu_items(int index) {
    // The index is the title's place in the menu bar, as the HINTOR_MENUBAR_ constants give it.
    GtkWidget *title = test_children(hintor->menubar)[size_t(index)];
    GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    // Showing the menu runs what is connected to its show signal, so the items are read as a user
    // opening the menu would find them. It is hidden again below.
    gtk_widget_show(menu);
    std::vector<std::pair<std::string, std::string>> items;
    for (GtkWidget *item : test_children(menu)) {
      // Tested first, because a separator is a GtkMenuItem too and would otherwise be listed with
      // a label.
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        items.emplace_back("-", "");
        continue;
      }
      const char *label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
      g_autofree char *tip = gtk_widget_get_tooltip_text(item);
      // Items that carry the marks data show page titles, and a title may hold an underscore: with
      // mnemonics on, "_x" would be shown as an underlined x. The table's own items, such as "_Add
      // bookmark", do use mnemonics and pass, having no such data.
      EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(item)) &&
                   g_object_get_data(G_OBJECT(item), "hintor-marks-item") != nullptr)
          << "a title has no mnemonic: " << label;
      items.emplace_back(label != nullptr ? label : "", tip != nullptr ? tip : "");
    }
    gtk_widget_hide(menu);
    return items;
  }
  // Finds an item by its label, underscore included, for the test to activate. With several of the
  // same label the last one is answered, and NULL when there is none.
  GtkWidget *menu_item(int index, const std::string &label) {
    GtkWidget *title = test_children(hintor->menubar)[size_t(index)];
    GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    gtk_widget_show(menu);
    GtkWidget *found = nullptr;
    for (GtkWidget *item : test_children(menu))
      if (GTK_IS_MENU_ITEM(item) &&
          g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), label.c_str()) == 0)
        found = item;
    gtk_widget_hide(menu);
    return found;
  }

  // Declared before paths, which is built from it and so is destroyed before it.
  TestTree tree;
  FixturePaths paths{tree};
  Hintor *hintor = nullptr;
};

// Adds one page with the key and one from the menu, then checks the list, the menu's items with
// their tooltips, opening from the menu and removal.
TEST_F(Bookmarks, AddedWithTheKeyAndTheMenuListedAndRemoved) {
  // The first title holds markup characters and an underscore, which must come through to the list
  // and the menu unchanged.
  std::string a = page("a.html", "Alpha &lt;&amp;&gt; _x"), b = page("b.html", "Beta");
  ASSERT_TRUE(show(a));
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+d"));
  ASSERT_TRUE(test_run_until([&] { return addresses(bookmarks()).size() == 1; }));
  EXPECT_EQ(mark_store_list(bookmarks())[0].title, "Alpha <&> _x");
  ASSERT_TRUE(show(b));
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(HINTOR_MENUBAR_BOOKMARKS, "_Add bookmark")));
  /* Once only, however often it is asked. */
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+d"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{a, b}));

  auto items = menu_items(HINTOR_MENUBAR_BOOKMARKS);
  // Four items come before the bookmarks, the last of them the separator at index 3; two bookmarks
  // make 4 + 2 = 6.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[3].first, "-");
  EXPECT_EQ(items[4], std::make_pair(std::string("Alpha <&> _x"), a));
  EXPECT_EQ(items[5], std::make_pair(std::string("Beta"), b));

  /* Opened from the menu. */
  ASSERT_TRUE(shown_after(
      [&] {
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(HINTOR_MENUBAR_BOOKMARKS, "Alpha <&> _x")));
      },
      a));
  // Removes the bookmark of the page on show. That is the first page, since the step before opened
  // it, so the second one stays and the menu falls to 4 + 1 = 5 items.
  gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(HINTOR_MENUBAR_BOOKMARKS, "_Remove bookmark")));
  EXPECT_EQ(addresses(bookmarks()), std::vector<std::string>{b});
  EXPECT_EQ(menu_items(HINTOR_MENUBAR_BOOKMARKS).size(), 5u);
}

/* A text field with the focus keeps its keys: Control+D, which it does not
 * use, still bookmarks the page, and leaves its text as it was. */
TEST_F(Bookmarks, TheKeysReachTheWindowPastAFocusedEntry) {
  std::string a = page("a.html", "Alpha");
  ASSERT_TRUE(show(a));
  hintor_on_search_focus(hintor);
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "text");
  // With the cursor between "te" and "xt", a key press that the entry took as a forward delete
  // would leave "tet", and one that typed a letter would show as well.
  gtk_editable_set_position(GTK_EDITABLE(hintor->search_entry), 2);
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+d"));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "text");
  EXPECT_EQ(addresses(bookmarks()), std::vector<std::string>{a});
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+h"));
  EXPECT_NE(hintor->marks->history_window, nullptr);
}

// Searches the widget and its descendants depth first and answers the first tree view met, or
// NULL.
GtkTreeView *find_tree(GtkWidget *widget) {
  if (GTK_IS_TREE_VIEW(widget))
    return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  for (GtkWidget *child : test_children(widget))
    if (GtkTreeView *tree = find_tree(child))
      return tree;
  return nullptr;
}

// The texts of one column of the top-level rows, as the view's model has them at the moment; a
// null text becomes "". The column must hold strings, since each value is freed as one.
std::vector<std::string> rows(GtkTreeView *view, int column) {
  std::vector<std::string> result;
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
       more = gtk_tree_model_iter_next(model, &iter)) {
    g_autofree char *text = nullptr;
    gtk_tree_model_get(model, &iter, column, &text, -1);
    result.push_back(text != nullptr ? text : "");
  }
  return result;
}

TEST_F(Bookmarks, RenamedMovedAndRemovedInTheDialog) {
  std::string a = page("a.html", "A"), b = page("b.html", "B"), c = page("c.html", "C");
  for (const std::string &url : {a, b, c}) {
    ASSERT_TRUE(show(url));
    // Adds the page on show, so each page is loaded first and the list ends up in the order A, B,
    // C.
    hintor_on_bookmark_add(hintor);
  }
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+shift+d"));
  GtkWidget *dialog = hintor->marks->bookmarks_dialog;
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(dialog); }));
  GtkTreeView *view = find_tree(dialog);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(rows(view, 0), (std::vector<std::string>{"A", "B", "C"}));

  /* Renamed as the title cell is edited. */
  GtkTreeViewColumn *column = gtk_tree_view_get_column(view, 0);
  // Stands in for typing into the cell: the column's first renderer emits "edited" for the path
  // "1", the second row. The tab in the new title is expected back as a space. The list from
  // get_cells is the caller's to free, the renderers in it are not.
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  g_signal_emit_by_name(cells->data, "edited", "1", "Second\tone");
  g_list_free(cells);
  EXPECT_EQ(mark_store_list(bookmarks())[1].title, "Second one");
  EXPECT_EQ(rows(view, 0), (std::vector<std::string>{"A", "Second one", "C"}));

  /* Alt+Down and Alt+Up move the selected row. */
  gtk_widget_grab_focus(GTK_WIDGET(view));
  g_autoptr(GtkTreePath) first = gtk_tree_path_new_from_indices(0, -1);
  // Setting the cursor also selects the row, here A. The keys then take it along: A B C becomes B
  // A C, then B C A, and Alt+Up gives B A C again. The second press moves A once more, which shows
  // that the selection follows the row.
  gtk_tree_view_set_cursor(view, first, nullptr, FALSE);
  ASSERT_TRUE(xkeys_press(dialog, "alt+Down"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{b, a, c}));
  ASSERT_TRUE(xkeys_press(dialog, "alt+Down"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{b, c, a}));
  ASSERT_TRUE(xkeys_press(dialog, "alt+Up"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{b, a, c}));
  EXPECT_EQ(rows(view, 0), (std::vector<std::string>{"Second one", "A", "C"}));
  /* A drag within the list does to the rows what GtkListStore's own drag
   * and drop does: a copy where the row is dropped, then the old row out. */
  GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(view));
  GtkTreeIter dragged, copy;
  // Row 0 is B at this point. The copy goes in at position 3, the end, giving B A C B, and
  // removing the old row leaves A C B. For a moment the model holds the same address twice. The
  // iterator stays valid across the insertion, as GtkListStore's iterators persist.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &dragged, nullptr, 0));
  g_autofree char *title = nullptr, *address = nullptr, *tip = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(store), &dragged, 0, &title, 1, &address, 2, &tip, -1);
  gtk_list_store_insert(store, &copy, 3);
  gtk_list_store_set(store, &copy, 0, title, 1, address, 2, tip, -1);
  gtk_list_store_remove(store, &dragged);
  // The bookmarks follow from the changes to the dialog's model alone; the test calls nothing else
  // to hand over the new order.
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{a, c, b}));
  // The path is that of row 0, now A. Alt+Down takes it to the middle, C A B, and Delete then
  // removes it there because it is still selected, leaving C B.
  g_autoptr(GtkTreePath) middle = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_view_set_cursor(view, middle, nullptr, FALSE);
  ASSERT_TRUE(xkeys_press(dialog, "alt+Down"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{c, a, b}));
  ASSERT_TRUE(xkeys_press(dialog, "Delete"));
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{c, b}));
  EXPECT_EQ(rows(view, 1), (std::vector<std::string>{c, b}));
  // Answering the dialog closes it, and the window must forget it at once, so that the pointer
  // does not outlast the widget.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  EXPECT_EQ(hintor->marks->bookmarks_dialog, nullptr);
}

TEST_F(Bookmarks, HistoryNewestFirstWithoutTheProgramsOwnPages) {
  std::string a = page("a.html", "Alpha"), b = page("b.html", "Beta");
  std::string gone = "file://" + tree.path("doc/gone.html");
  ASSERT_TRUE(show(a));
  ASSERT_TRUE(show(b));
  ASSERT_TRUE(show(a));
  // Showing A, B and A again gives two entries, not three: a second visit moves the page to the
  // front.
  EXPECT_EQ(addresses(history()), (std::vector<std::string>{a, b}));
  /* Pages of the program's own: a page's source, a missing page, a manual
   * page's error page. */
  ASSERT_TRUE(shown_after([&] { ghtml_view_source(hintor->view); }, "view-source:" + a));
  /* The man: scheme's own page for a manual page that is nowhere. */
  ASSERT_TRUE(
      shown_after([&] { ghtml_load_url(hintor->view, "man:nosuchpage(1)"); }, "man:nosuchpage(1)"));
  ASSERT_TRUE(shown_after([&] { hintor_open(hintor, gone.c_str()); }, gone));
  // The address is the missing file's own, so it does not tell when the program's page has
  // replaced it; the text of the page does.
  ASSERT_TRUE(test_run_until([&] {
    return test_view_data(hintor->view).find("could not be opened") != std::string::npos;
  })) << "the not-found page is in";
  EXPECT_EQ(addresses(history()), (std::vector<std::string>{a, b}));
  // With no page to bookmark, the add command that follows must leave the bookmarks empty.
  EXPECT_EQ(marks_current(hintor), nullptr) << "no page to bookmark";
  hintor_on_bookmark_add(hintor);
  EXPECT_TRUE(addresses(bookmarks()).empty());

  auto items = menu_items(HINTOR_MENUBAR_HISTORY);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].first, "Alpha");
  // The tooltip begins with the address on a line of its own; rfind from position 0 answers 0 just
  // when the text starts with it.
  EXPECT_EQ(items[0].second.rfind(a + "\n", 0), 0u) << items[0].second;
  EXPECT_EQ(items[1].first, "Beta");
  EXPECT_EQ(items[2].first, "-");
  EXPECT_EQ(items[3].first, "_Show all history");

  /* All of it, narrowed by the filter. */
  hintor_on_history_show(hintor);
  GtkWidget *window = hintor->marks->history_window;
  ASSERT_NE(window, nullptr);
  GtkTreeView *view = find_tree(window);
  EXPECT_EQ(rows(view, 1), (std::vector<std::string>{"Alpha", "Beta"}));
  // The filter entry is found as the widget that has the window's focus, so this also checks that
  // one can type into the filter right after opening the window.
  GtkWidget *entry = gtk_window_get_focus(GTK_WINDOW(window));
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  // "BET" has to find "Beta", so the filter takes no notice of case. The window is already up, and
  // its rows must change with the text.
  gtk_entry_set_text(GTK_ENTRY(entry), "BET");
  EXPECT_EQ(rows(view, 1), std::vector<std::string>{"Beta"});
  // Row 0 of the narrowed list is Beta, so activating it loads the second page, and that visit
  // puts it before the first in the history.
  g_autoptr(GtkTreePath) first = gtk_tree_path_new_from_indices(0, -1);
  ASSERT_TRUE(shown_after(
      [&] { gtk_tree_view_row_activated(view, first, gtk_tree_view_get_column(view, 0)); }, b));
  EXPECT_EQ(addresses(history()), (std::vector<std::string>{b, a}));
  hintor_on_history_clear(hintor);
  EXPECT_TRUE(addresses(history()).empty());
  EXPECT_TRUE(rows(view, 1).empty());
}

TEST_F(Bookmarks, ReadBackByTheNextWindow) {
  std::string a = page("a.html", "Alpha"), b = page("b.html", "Beta");
  ASSERT_TRUE(show(a));
  hintor_on_bookmark_add(hintor);
  ASSERT_TRUE(show(b));
  hintor_on_bookmark_add(hintor);
  // Renames through the store, without the dialog, so the title read back below can come only from
  // what was kept on disk.
  mark_store_apply(bookmarks(), MarkOp{MARK_OP_RENAME, a, "First", 0, 0});
  hintor_delete(hintor);
  // TearDown, or open_window below, must not meet the deleted window.
  hintor = nullptr;
  /* Written when the last window went. */
  g_autofree char *path = mark_file_path(MARK_BOOKMARKS);
  ASSERT_TRUE(g_file_test(path, G_FILE_TEST_IS_REGULAR));
  // Called directly and not through SetUp, which would remove the kept files first.
  open_window();
  EXPECT_EQ(addresses(bookmarks()), (std::vector<std::string>{a, b}));
  EXPECT_EQ(mark_store_list(bookmarks())[0].title, "First");
  EXPECT_EQ(addresses(history()), (std::vector<std::string>{b, a}));
}

TEST_F(Bookmarks, OpenedFromTheSearchTab) {
  std::string a = page("a.html", "Alpha page"), b = page("b.html", "Beta page");
  ASSERT_TRUE(show(a));
  hintor_on_bookmark_add(hintor);
  ASSERT_TRUE(show(b));
  hintor_on_search_focus(hintor);
  // The capitals match both titles in spite of their case.
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "PAGE");
  hintor_on_search(hintor);
  SearchGroups *groups = search_groups_of(hintor);
  ASSERT_NE(groups, nullptr);
  GtkTreeModel *model = GTK_TREE_MODEL(groups->store);
  GtkTreeIter group, row;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &group));
  g_autofree char *title = nullptr;
  gtk_tree_model_get(model, &group, SEARCH_GROUPS_COL_TEXT, &title, -1);
  EXPECT_STREQ(title, "Bookmarks and history");
  /* The bookmark, then the page read that is not one. */
  ASSERT_EQ(gtk_tree_model_iter_n_children(model, &group), 2);
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &row, &group, 1));
  g_autofree char *text = nullptr;
  gtk_tree_model_get(model, &row, SEARCH_GROUPS_COL_TEXT, &text, -1);
  EXPECT_STREQ(text, "Beta page");
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &row, &group, 0));
  ASSERT_TRUE(shown_after([&] { search_groups_open(groups, model, &row); }, a));
  /* An empty entry still empties the view. */
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "");
  hintor_on_search(hintor);
  // With a null parent the top-level rows are counted, so no group is left either.
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 0);
}

TEST_F(Bookmarks, AKeptPageThatIsGoneGivesTheNotFoundPage) {
  std::string a = page("sub/gone.html", "Gone soon");
  ASSERT_TRUE(show(a));
  hintor_on_bookmark_add(hintor);
  // Puts another page on show, so that opening the bookmark afterwards is a load of its own.
  ASSERT_TRUE(show(page("other.html", "Other")));
  // The file goes after it was bookmarked; the bookmark keeps its address and title.
  g_unlink(tree.path("doc/sub/gone.html").c_str());
  ASSERT_TRUE(shown_after(
      [&] {
        gtk_menu_item_activate(GTK_MENU_ITEM(menu_item(HINTOR_MENUBAR_BOOKMARKS, "Gone soon")));
      },
      a));
  EXPECT_NE(hintor->missing, nullptr) << "the not-found page is on show";
  EXPECT_NE(test_view_data(hintor->view).find("could not be opened"), std::string::npos);
  // The missing page was visited earlier and is in the history already. Had this opening counted
  // as a visit, it would have moved to the front.
  EXPECT_EQ(addresses(history()).front(), "file://" + tree.path("doc/other.html"));
}

/* A hundred thousand bookmarks: the menu lists the first fifty, the Search
 * tab finds the others, and nothing is lost on the next write. */
TEST_F(Bookmarks, AHundredThousand) {
  // The fixture's window has read the empty lists by now. It is deleted before the file is
  // written, and the next window then reads the large one.
  hintor_delete(hintor);
  hintor = nullptr;
  MarkList list;
  // The addresses need no files, as the entries are listed and searched but not opened. The titles
  // run from "Page 0" to "Page 99999".
  for (int i = 0; i < 100000; i++)
    list.push_back(marks_entry("file:///many/" + std::to_string(i),
                               ("Page " + std::to_string(i)).c_str(), 1700000000));
  g_autofree char *path = mark_file_path(MARK_BOOKMARKS);
  // SetUp removed the directory, so it may have to be made before the file can be written.
  g_mkdir_with_parents(data_dir().c_str(), 0700);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the window reads it.
  std::ofstream(path) << mark_file_format(MARK_BOOKMARKS, list);
  open_window();
  EXPECT_EQ(mark_store_list(bookmarks()).size(), 100000u);
  auto items = menu_items(HINTOR_MENUBAR_BOOKMARKS);
  // The same four items come first as with a short list, then the first fifty bookmarks, the last
  // of them "Page 49" as the numbers start at 0.
  ASSERT_EQ(items.size(), 4u + MARKS_MENU_BOOKMARKS);
  EXPECT_EQ(items.back().first, "Page 49");
  // This is the last entry, far past what the menu lists. No other title contains "page 99999", so
  // one row is expected.
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "page 99999");
  hintor_on_search(hintor);
  GtkTreeModel *model = GTK_TREE_MODEL(search_groups_of(hintor)->store);
  GtkTreeIter group;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &group));
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, &group), 1);
  std::string a = page("a.html", "Alpha");
  ASSERT_TRUE(show(a));
  hintor_on_bookmark_add(hintor);
  // Has the list written now, since the file is read below while the window is still open.
  mark_store_flush(bookmarks());
  MarkList read;
  std::string error;
  // With no operations to apply, the update serves to read the file into the list; 0 means
  // success. The hundred thousand entries and the new one must be there, the new one last.
  ASSERT_EQ(mark_file_update(path, MARK_BOOKMARKS, {}, &read, &error), 0);
  EXPECT_EQ(read.size(), 100001u);
  EXPECT_EQ(read.back().address, a);
}

} // namespace
