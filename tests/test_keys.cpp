/* The window's keys as a user presses them, through the X server: the
 * editing keys in the text fields and on the page, the keys that move the
 * focus, zoom by key, menu and wheel, and the find bar beside the side panel. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "findbar.h"
#include "ghtml.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

constexpr const char *KEYS_PAGE =
    "<html><head><title>keys</title></head><body><p>page words to copy</p>"
    "<p><a href='#one'>link one</a> <a href='#two'>link two</a></p></body></html>";

class Keys : public HintorWindowTest {
protected:
  void SetUp() override {
    url = "file://" + tree.file("page.html", KEYS_PAGE);
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_TRUE(test_load_and_wait(hintor->view, url));
    ASSERT_TRUE(xkeys_focus(hintor->window));
  }

  GtkWidget *focus() { return gtk_window_get_focus(GTK_WINDOW(hintor->window)); }
  bool page_has_focus() {
    GtkWidget *widget = focus();
    return widget != nullptr && gtk_widget_is_ancestor(widget, hintor->view);
  }
  void focus_page() {
    gtk_widget_child_focus(hintor->view, GTK_DIR_TAB_FORWARD);
    ASSERT_TRUE(page_has_focus());
  }

  GtkClipboard *clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
  std::string clipboard_text() {
    g_autofree char *text = gtk_clipboard_wait_for_text(clipboard());
    return text != nullptr ? text : "";
  }
  /* The page copies from its own process, a moment later. */
  bool clipboard_becomes(const std::string &wanted) {
    return test_run_until([&] { return clipboard_text() == wanted; });
  }

  GtkToolItem *tool(int i) {
    return gtk_toolbar_get_nth_item(
        GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button))), i);
  }

  std::string url;
};

/* The two text fields of the window, and how a user reaches each. */
enum class Field { FIND, SEARCH };

struct EditCase {
  const char *name;
  Field field;
  const char *chord;
  const char *text;           /* the field's text before the key */
  int select_from, select_to; /* the selection before the key; -1 for none */
  const char *clipboard;      /* the clipboard before the key */
  const char *typed;          /* typed after the key, or NULL */
  const char *text_after;     /* the field's text at the end */
  const char *clipboard_after;
};

/* Control+A selects the field's text, so that the next key replaces it. */
const EditCase EDIT_CASES[] = {
    {"FindSelectAll", Field::FIND, "ctrl+a", "abc", -1, -1, "before", "Z", "Z", "before"},
    {"SearchSelectAll", Field::SEARCH, "ctrl+a", "abc", -1, -1, "before", "Z", "Z", "before"},
    {"FindCopy", Field::FIND, "ctrl+c", "hello world", 0, 5, "before", nullptr, "hello world",
     "hello"},
    {"SearchCopy", Field::SEARCH, "ctrl+c", "hello world", 0, 5, "before", nullptr, "hello world",
     "hello"},
    {"FindCut", Field::FIND, "ctrl+x", "hello world", 0, 5, "before", nullptr, " world", "hello"},
    {"SearchCut", Field::SEARCH, "ctrl+x", "hello world", 0, 5, "before", nullptr, " world",
     "hello"},
    {"FindPaste", Field::FIND, "ctrl+v", "abc", -1, -1, "XY", nullptr, "abcXY", "XY"},
    {"SearchPaste", Field::SEARCH, "ctrl+v", "abc", -1, -1, "XY", nullptr, "abcXY", "XY"},
    /* GTK 3's entries have no undo: the key reaches the field, which keeps
     * its text, and nothing else acts on it. */
    {"FindUndo", Field::FIND, "ctrl+z", "abc", -1, -1, "before", nullptr, "abc", "before"},
    {"SearchUndo", Field::SEARCH, "ctrl+z", "abc", -1, -1, "before", nullptr, "abc", "before"},
};

class EditingKeys : public Keys, public testing::WithParamInterface<EditCase> {};

TEST_P(EditingKeys, ActOnTheFocusedField) {
  const EditCase &c = GetParam();
  GtkWidget *entry;
  if (c.field == Field::FIND) {
    ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
    entry = hintor->find_entry;
  } else {
    ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+k"));
    entry = hintor->search_entry;
  }
  ASSERT_EQ(focus(), entry);
  gtk_entry_set_text(GTK_ENTRY(entry), c.text);
  if (c.select_from >= 0)
    gtk_editable_select_region(GTK_EDITABLE(entry), c.select_from, c.select_to);
  else
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  gtk_clipboard_set_text(clipboard(), c.clipboard, -1);
  ASSERT_TRUE(clipboard_becomes(c.clipboard));

  /* The field sees the key before anything else in the window. */
  int seen_by_entry = 0;
  gulong watch = g_signal_connect(entry, "key-press-event",
                                  G_CALLBACK(+[](GtkWidget *, GdkEventKey *, int *seen) {
                                    (*seen)++;
                                    return FALSE;
                                  }),
                                  &seen_by_entry);
  ASSERT_TRUE(xkeys_press(hintor->window, c.chord));
  g_signal_handler_disconnect(entry, watch);
  EXPECT_GE(seen_by_entry, 1);
  if (c.typed != nullptr) {
    ASSERT_TRUE(xkeys_type(hintor->window, c.typed));
  }

  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), c.text_after);
  EXPECT_TRUE(clipboard_becomes(c.clipboard_after)) << clipboard_text();
  EXPECT_EQ(focus(), entry);
}

INSTANTIATE_TEST_SUITE_P(Fields, EditingKeys, testing::ValuesIn(EDIT_CASES),
                         [](const testing::TestParamInfo<EditCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Keys, EditingKeysActOnThePageWhenItHasTheFocus) {
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "side panel words");
  ASSERT_NO_FATAL_FAILURE(focus_page());
  gtk_clipboard_set_text(clipboard(), "before", -1);
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+a"));
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+c"));
  std::string text;
  EXPECT_TRUE(test_run_until([&] {
    text = clipboard_text();
    return text.find("page words to copy") != std::string::npos;
  })) << text;
  EXPECT_EQ(text.find("side panel"), std::string::npos);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "side panel words");
}

TEST_F(Keys, ControlKAndControlShiftFGoToTheSearchEntry) {
  for (const char *chord : {"ctrl+k", "ctrl+shift+f"}) {
    SCOPED_TRACE(chord);
    /* From the page, and from the find bar's own entry. */
    gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 0);
    ASSERT_NO_FATAL_FAILURE(focus_page());
    ASSERT_TRUE(xkeys_press(hintor->window, chord));
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(hintor->notebook)), 3);
    EXPECT_EQ(focus(), hintor->search_entry);

    ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
    ASSERT_EQ(focus(), hintor->find_entry);
    ASSERT_TRUE(xkeys_press(hintor->window, chord));
    EXPECT_EQ(focus(), hintor->search_entry);
  }
  /* Control+F still opens the find bar rather than the Search tab. */
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
}

TEST_F(Keys, F6MovesBetweenTheSidePanelAndThePage) {
  gtk_widget_grab_focus(hintor->gtkdoc_view);
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  EXPECT_TRUE(page_has_focus());
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  EXPECT_EQ(focus(), hintor->gtkdoc_view);

  /* The side panel's stop is the current tab's: the Search tab's entry. */
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  EXPECT_TRUE(page_has_focus());
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  EXPECT_EQ(focus(), hintor->search_entry);

  /* From the find bar, F6 goes to the page. */
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  EXPECT_TRUE(page_has_focus());
}

TEST_F(Keys, EscapeClosesTheFindBarAndGivesThePageTheKeys) {
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
  ASSERT_TRUE(xkeys_type(hintor->window, "kept"));
  ASSERT_TRUE(xkeys_press(hintor->window, "Escape"));
  EXPECT_FALSE(gtk_widget_get_visible(hintor->find_bar));
  EXPECT_TRUE(page_has_focus());
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "kept");
}

/* Regression: the first Tab into the page stopped on the page as a whole,
 * which shows nothing, and the Tab out of it skipped the next stop. */
TEST_F(Keys, TabVisitsEveryStopOnceWithNoneInvisible) {
  /* Back is a stop once there is a page to go back to. */
  std::string first = "file://" + tree.file("first.html", "<p>first</p>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, first));
  ASSERT_TRUE(test_load_and_wait(hintor->view, url));
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_is_sensitive(GTK_WIDGET(tool(0))); }));
  GtkWidget *back = gtk_bin_get_child(GTK_BIN(tool(0)));
  gtk_widget_grab_focus(back);
  ASSERT_EQ(focus(), back);

  struct Stop {
    const char *name;
    GtkWidget *widget; /* NULL for the page */
  } const stops[] = {{"tab strip", hintor->notebook},
                     {"tree", hintor->gtkdoc_view},
                     {"link one", nullptr},
                     {"link two", nullptr},
                     {"back again", back},
                     {"tab strip again", hintor->notebook}};
  for (const Stop &stop : stops) {
    SCOPED_TRACE(stop.name);
    ASSERT_TRUE(xkeys_press(hintor->window, "Tab"));
    /* WebKit moves the focus out of the page from its own process. */
    EXPECT_TRUE(test_run_until(
        [&] { return stop.widget != nullptr ? focus() == stop.widget : page_has_focus(); }, 3000));
  }
}

TEST_F(Keys, TabIntoAPageLandsOnItsFirstLinkAndShiftTabOnItsLast) {
  gtk_widget_grab_focus(hintor->gtkdoc_view);
  ASSERT_TRUE(xkeys_press(hintor->window, "Tab"));
  ASSERT_TRUE(page_has_focus());
  /* Enter follows the focused link. */
  ASSERT_TRUE(xkeys_press(hintor->window, "Return"));
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == url + "#one"; }))
      << test_view_uri(hintor->view);

  /* Backwards from the first stop of the window, round to a fresh page: one
   * that holds a focused link goes on from it. */
  ASSERT_TRUE(test_load_and_wait(hintor->view, url));
  GtkWidget *fullscreen = gtk_bin_get_child(GTK_BIN(hintor->fullscreen_button));
  gtk_widget_grab_focus(fullscreen);
  ASSERT_TRUE(xkeys_press(hintor->window, "shift+Tab"));
  ASSERT_TRUE(page_has_focus());
  ASSERT_TRUE(xkeys_press(hintor->window, "Return"));
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == url + "#two"; }))
      << test_view_uri(hintor->view);
}

TEST_F(Keys, ZoomByKeyMenuAndWheel) {
  ASSERT_NO_FATAL_FAILURE(focus_page());
  struct Step {
    const char *how;
    double zoom;
  } const keys[] = {{"ctrl+plus", 1.1},   {"ctrl+equal", 1.2},       {"ctrl+KP_Add", 1.3},
                    {"ctrl+minus", 1.2},  {"ctrl+KP_Subtract", 1.1}, {"ctrl+0", 1.0},
                    {"ctrl+KP_Add", 1.1}, {"ctrl+KP_0", 1.0}};
  for (const Step &step : keys) {
    SCOPED_TRACE(step.how);
    ASSERT_TRUE(xkeys_press(hintor->window, step.how));
    EXPECT_NEAR(ghtml_get_zoom(hintor->view), step.zoom, 1e-9);
  }

  struct Item {
    const char *label;
    double zoom;
  } const items[] = {
      {"Zoom _In", 1.1}, {"Zoom _In", 1.2}, {"Zoom _Out", 1.1}, {"_Normal Size", 1.0}};
  for (const Item &item : items) {
    SCOPED_TRACE(item.label);
    GtkWidget *widget = test_menu_item(hintor->menubar, "_View", item.label);
    ASSERT_NE(widget, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    EXPECT_NEAR(ghtml_get_zoom(hintor->view), item.zoom, 1e-9);
  }

  /* Control with the wheel zooms; the wheel alone leaves the zoom be. */
  ASSERT_TRUE(xkeys_wheel(hintor->view, true, "ctrl"));
  EXPECT_NEAR(ghtml_get_zoom(hintor->view), 1.1, 1e-9);
  ASSERT_TRUE(xkeys_wheel(hintor->view, false, "ctrl"));
  ASSERT_TRUE(xkeys_wheel(hintor->view, false, "ctrl"));
  EXPECT_NEAR(ghtml_get_zoom(hintor->view), 0.9, 1e-9);
  ASSERT_TRUE(xkeys_wheel(hintor->view, true, ""));
  EXPECT_NEAR(ghtml_get_zoom(hintor->view), 0.9, 1e-9);
}

/* Closing with Control+W after the accessible tree was read, here with no
 * accessibility bus (test_accessibility has one), prints nothing. */
TEST_F(Keys, ControlWClosesQuietlyAfterTheTreeWasRead) {
  std::vector<AtkObject *> pending{gtk_widget_get_accessible(hintor->window)};
  int read = 0;
  while (!pending.empty()) {
    AtkObject *object = pending.back();
    pending.pop_back();
    atk_object_get_name(object);
    read++;
    for (int i = 0; i < atk_object_get_n_accessible_children(object); i++) {
      AtkObject *child = atk_object_ref_accessible_child(object, i);
      if (child != nullptr) {
        pending.push_back(child);
        /* The parent holds it; the walk needs no reference of its own. */
        g_object_unref(child);
      }
    }
  }
  EXPECT_GT(read, 20);
  StderrCapture capture;
  g_idle_add(
      +[](gpointer data) -> gboolean {
        EXPECT_TRUE(xkeys_press(static_cast<Hintor *>(data)->window, "ctrl+w"));
        return G_SOURCE_REMOVE;
      },
      hintor);
  gtk_main();
  EXPECT_FALSE(gtk_widget_get_visible(hintor->window));
  hintor_delete(hintor);
  hintor = nullptr;
  EXPECT_EQ(capture.text(), "");
}

/* Regression: the find bar squeezed the side panel from 200 pixels to 175,
 * leaving the Search entry three letters wide. */
TEST_F(Keys, FindBarLeavesTheSidePanelItsWidth) {
  GtkPaned *paned = GTK_PANED(gtk_widget_get_parent(hintor->notebook));
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->search_entry); }));
  ASSERT_TRUE(test_run_until([&] {
    return gtk_widget_get_allocated_width(hintor->search_entry) > 1;
  })) << "awaited: the Search entry allocated";
  test_run_for(200);
  int entry_width = gtk_widget_get_allocated_width(hintor->search_entry);
  ASSERT_EQ(gtk_paned_get_position(paned), 200);

  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->find_bar); }));
  /* Laid out with the bar in, then a while for anything that would follow. */
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_allocated_width(hintor->find_bar) > 1; }))
      << "awaited: the find bar allocated";
  test_run_for(300);
  EXPECT_EQ(gtk_paned_get_position(paned), 200);
  EXPECT_EQ(gtk_widget_get_allocated_width(hintor->search_entry), entry_width);
  /* The bar fits the page pane, its close button within the window. */
  int x = 0, y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(hintor->find_bar, hintor->window,
                                               gtk_widget_get_allocated_width(hintor->find_bar), 0,
                                               &x, &y));
  EXPECT_LE(x, gtk_widget_get_allocated_width(hintor->window));
  /* So does a search waiting, with its label shown. */
  gtk_widget_show(find_bar_status(hintor));
  ASSERT_TRUE(test_run_until([&] {
    return gtk_widget_get_mapped(find_bar_status(hintor)) &&
           gtk_widget_get_allocated_width(find_bar_status(hintor)) > 1;
  })) << "awaited: the search's label shown";
  test_run_for(300);
  EXPECT_EQ(gtk_paned_get_position(paned), 200);
}

} // namespace
