/* The help window's commands reaching what they act on: the page's
 * selection and history, the current tab, the window and the find bar. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "ghtml.h"
#include "ghtml_record.h"
#include "window_fixture.h"

namespace {

// Adds to the shared window fixture only a way of writing small pages, so each test starts with a
// window record in hintor and a scratch tree that can be served to its view.
class CommandActions : public HintorWindowTest {
protected:
  // Writes the page into the test's tree and turns the path that comes back into a file address.
  // The body is put in unescaped, so markup in it would be read as HTML.
  std::string page(const std::string &name, const std::string &body) {
    return "file://" + tree.file(name, "<html><body><p>" + body + "</p></body></html>");
  }
};

/* Edit > Copy and Edit > Select All act on the text field that has the focus,
 * and on the page otherwise. */
TEST_F(CommandActions, EditEntriesActOnTheFocusedFieldElseOnThePage) {
  ASSERT_TRUE(test_load_and_wait(hintor->view, page("page.html", "page words to copy")));
  GtkWidget *copy = test_menu_item(hintor->menubar, "_Edit", "Cop_y");
  GtkWidget *select_all = test_menu_item(hintor->menubar, "_Edit", "Select _All");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(select_all, nullptr);
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::string text;
  // Polls until the clipboard holds the wanted text. The last content read is kept in text,
  // outside the lambda, so a failed expectation can print it; an empty or non-text clipboard gives
  // a null pointer, which becomes "".
  auto clipboard_holds = [&](const std::string &wanted) {
    return test_run_until([&] {
      g_autofree char *now = gtk_clipboard_wait_for_text(clipboard);
      text = now != nullptr ? now : "";
      return text == wanted;
    });
  };

  // The Search tab has to be the current page before its entry can take the focus.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  GtkEditable *entry = GTK_EDITABLE(hintor->search_entry);
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "side panel words");
  gtk_widget_grab_focus(hintor->search_entry);
  // Selected after the focus is taken, since an entry that grabs the focus selects all of its text
  // by default. In "side panel words" offsets 5 to 10, the end not included, are "panel".
  gtk_editable_select_region(entry, 5, 10);
  // A known text goes in first, so that "panel" can only have come from the Copy activated next.
  gtk_clipboard_set_text(clipboard, "before", -1);
  gtk_menu_item_activate(GTK_MENU_ITEM(copy));
  EXPECT_TRUE(clipboard_holds("panel")) << text;

  // Empties the selection, so the bounds read below can only be the work of Select All.
  gtk_editable_select_region(entry, 0, 0);
  gtk_menu_item_activate(GTK_MENU_ITEM(select_all));
  int start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(entry, &start, &end));
  EXPECT_EQ(start, 0);
  // 4 + 1 + 5 + 1 + 5 characters: the whole of "side panel words".
  EXPECT_EQ(end, 16);

  /* With the page focused, the same entries reach the page. */
  gtk_widget_child_focus(hintor->view, GTK_DIR_TAB_FORWARD);
  // A widget does not count as its own ancestor, so the focus has to be on something inside the
  // view and no longer on the entry.
  ASSERT_TRUE(
      gtk_widget_is_ancestor(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->view));
  gtk_menu_item_activate(GTK_MENU_ITEM(select_all));
  // WebKit carries out editing commands in another process, so the first Copy may come before the
  // selection is made. Copy is therefore activated again on each poll until the page's words
  // arrive.
  EXPECT_TRUE(test_run_until([&] {
    gtk_menu_item_activate(GTK_MENU_ITEM(copy));
    g_autofree char *now = gtk_clipboard_wait_for_text(clipboard);
    text = now != nullptr ? now : "";
    return text.find("page words to copy") != std::string::npos;
  })) << text;
  EXPECT_EQ(text.find("side panel"), std::string::npos);
}

TEST_F(CommandActions, ExpandAndCollapseAllActOnTheCurrentTabOnly) {
  // All three groups go into one store as top-level rows, each with one child to make it
  // expandable. Paths are counted per view: "pkg" is appended third, yet it is row "0" of the
  // contents view.
  GtkTreeIter group, row;
  const char *sections[] = {"Section 1", "Section 2"};
  for (const char *section : sections) {
    index_store_append(hintor->store, &group, nullptr, INDEX_KIND_MANUAL, nullptr, section, nullptr,
                       "1", nullptr);
    index_store_append(hintor->store, &row, &group, INDEX_KIND_MANUAL, nullptr, "ls", nullptr, "1",
                       "/man");
  }
  index_store_append(hintor->store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, "pkg", nullptr,
                     nullptr, nullptr);
  index_store_append(hintor->store, &row, &group, INDEX_KIND_CONTENTS, nullptr, "ls", nullptr,
                     nullptr, nullptr);
  GtkTreeView *manual = GTK_TREE_VIEW(hintor->manual_view);
  GtkTreeView *contents = GTK_TREE_VIEW(hintor->contents_view);
  GtkTreeView *search = GTK_TREE_VIEW(hintor->search_view);
  // The parsed path belongs to the caller and is freed here. GTK answers false for a path that
  // does not exist as well as for a closed row.
  auto expanded = [](GtkTreeView *view, const char *where) {
    GtkTreePath *path = gtk_tree_path_new_from_string(where);
    bool open = gtk_tree_view_row_expanded(view, path);
    gtk_tree_path_free(path);
    return open;
  };
  GtkWidget *expand = test_menu_item(hintor->menubar, "_View", "_Expand all");
  GtkWidget *collapse = test_menu_item(hintor->menubar, "_View", "_Collapse all");
  ASSERT_NE(expand, nullptr);
  ASSERT_NE(collapse, nullptr);
  GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);

  // Page 2 goes with the manual view, page 1 with the contents view and page 3 with the search
  // results.
  gtk_notebook_set_current_page(notebook, 2);
  gtk_menu_item_activate(GTK_MENU_ITEM(expand));
  EXPECT_TRUE(expanded(manual, "0"));
  EXPECT_TRUE(expanded(manual, "1"));
  EXPECT_FALSE(expanded(contents, "0"));

  gtk_notebook_set_current_page(notebook, 1);
  gtk_menu_item_activate(GTK_MENU_ITEM(expand));
  EXPECT_TRUE(expanded(contents, "0"));
  gtk_menu_item_activate(GTK_MENU_ITEM(collapse));
  EXPECT_FALSE(expanded(contents, "0"));
  // The manual groups were opened from the other tab and must survive a collapse made here.
  EXPECT_TRUE(expanded(manual, "0"));

  gtk_notebook_set_current_page(notebook, 2);
  gtk_menu_item_activate(GTK_MENU_ITEM(collapse));
  EXPECT_FALSE(expanded(manual, "0"));
  EXPECT_FALSE(expanded(manual, "1"));

  /* The Search tab's page is no single-child container: nothing happens. */
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "Section");
  hintor_on_search(hintor);
  // Without at least one result row, the check that row "0" stays closed would prove nothing.
  ASSERT_GT(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(search), nullptr), 0);
  gtk_notebook_set_current_page(notebook, 3);
  gtk_menu_item_activate(GTK_MENU_ITEM(expand));
  EXPECT_FALSE(expanded(search, "0"));
  EXPECT_FALSE(expanded(manual, "0"));
  EXPECT_FALSE(expanded(contents, "0"));
}

TEST_F(CommandActions, BackAndForwardByKeyAndButton) {
  std::string first = page("first.html", "first");
  std::string second = page("second.html", "second");
  ASSERT_TRUE(test_load_and_wait(hintor->view, first));
  ASSERT_TRUE(test_load_and_wait(hintor->view, second));
  /* Each step waits for its load to end: a history load still running would
   * land after the next one. */
  auto step = [&](const std::function<void()> &go, const std::string &url) {
    // The address is compared only after the load has ended, and a load that never ends fails the
    // step.
    return test_until_loaded(hintor->view, go) && test_view_uri(hintor->view) == url;
  };
  // Returns a function instead of sending the key at once, so that step decides when it is sent.
  // The key is captured by value because the parameter is gone by then.
  auto press = [&](guint key) {
    return [this, key] { EXPECT_TRUE(test_send_key(hintor->window, key, GDK_MOD1_MASK)); };
  };
  /* The toolbar holds the table's entries in order, before the full-screen toggle. */
  GtkToolbar *toolbar = GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button)));
  // A tool button is a container; the real button that emits the click is its child.
  auto click = [toolbar](int i) {
    return [toolbar, i] {
      GtkToolItem *item = gtk_toolbar_get_nth_item(toolbar, i);
      gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(item))));
    };
  };

  // The history is first, second, with second current. Each pair of steps goes back and then
  // forward again, so the toolbar's pair starts where the keys' pair started.
  EXPECT_TRUE(step(press(GDK_KEY_Left), first));
  EXPECT_TRUE(step(press(GDK_KEY_Right), second));
  EXPECT_TRUE(step(click(0), first));
  EXPECT_TRUE(step(click(1), second));
}

TEST_F(CommandActions, CloseHidesTheWindowAndEndsTheMainLoop) {
  struct Press {
    // GLib takes a plain function pointer, so the callback cannot capture anything and gets the
    // window and the result slot through this struct. It lives on the test's stack and must
    // outlast the idle call.
    Hintor *hintor;
    bool sent;
  } press{hintor, false};
  // The key is sent from an idle callback so that the main loop is already running when the
  // command ends it.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto *p = static_cast<Press *>(data);
        p->sent = test_send_key(p->hintor->window, GDK_KEY_w, GDK_CONTROL_MASK);
        return G_SOURCE_REMOVE;
      },
      &press);
  EXPECT_TRUE(test_run_main()) << "Control+W did not end the main loop";
  EXPECT_TRUE(press.sent);
  EXPECT_FALSE(gtk_widget_get_visible(hintor->window));
  /* Hidden, not destroyed: the record still holds a live window. */
  EXPECT_TRUE(GTK_IS_WINDOW(hintor->window));
}

TEST_F(CommandActions, FindKeyOpensTheFindBar) {
  // The key value is the lower-case f, as a keyboard sends it with Shift up.
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_f, GDK_CONTROL_MASK));
  ASSERT_NE(hintor->find_bar, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
}

/* Help > Contents opens the program's own page under its one root, whatever
 * other manual roots hold. */
TEST(CommandsHelp, ContentsOpensTheOwnPageWithoutProbing) {
  TestTree tree;
  // The own root is left empty and the only hintor.html lies under the other root, so a search
  // through the roots would end at the wrong copy.
  std::string own = tree.dir("own/man");
  tree.file("other/man/html1/hintor.html", "<html><body>other</body></html>");
  tree.dir("doc");
  // Set up before hintor_new, so the window starts with these roots, and declared after the tree,
  // so it is destroyed before the directories it names.
  FixturePaths paths{tree, {}, {}, "doc", {"other/man"}, {}, "own/man"};

  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
  std::string wanted = "file://" + own + "/html1/hintor.html";

  /* Missing under its own root, the page is still asked for there: the copy
   * under the other root is not looked for. */
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F1));
  // Only the address is checked, since no file is there to load.
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == wanted; }))
      << test_view_uri(hintor->view);

  GtkWidget *item = test_menu_item(hintor->menubar, "_Help", "_Contents");
  ASSERT_NE(item, nullptr);
  // Moves the view off the wanted address; otherwise the check after the menu entry would pass on
  // what F1 left behind.
  ASSERT_TRUE(test_load_and_wait(hintor->view, "about:blank"));
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == wanted; }));

  // No fixture owns this window, so the test deletes it itself.
  hintor_delete(hintor);
}

} // namespace
