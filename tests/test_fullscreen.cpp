/* Full screen on the real window under a window manager: F11, the toolbar
 * toggle, View > Fullscreen and the host call, each read back from the
 * window's own state. */
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

class Fullscreen : public HintorWindowTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_FALSE(test_window_fullscreen(hintor));
  }

  /* Waits for the window manager's answer, then checks everything that
   * follows the state. */
  void expect_state(bool fullscreen) {
    EXPECT_TRUE(test_run_until([&] { return test_window_fullscreen(hintor) == fullscreen; }))
        << "the window manager never made the window " << (fullscreen ? "full screen" : "normal");
    EXPECT_EQ(gtk_widget_get_visible(hintor->menubar), !fullscreen);
    EXPECT_EQ(test_fullscreen_button_active(hintor), fullscreen);
    GtkWidget *toolbar = gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button));
    EXPECT_TRUE(gtk_widget_get_visible(toolbar));
    EXPECT_TRUE(gtk_widget_get_visible(hintor->notebook));
  }
};

TEST_F(Fullscreen, F11TwiceReturnsToNormal) {
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(true);
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(false);
}

TEST_F(Fullscreen, ToolbarToggleThenF11) {
  GtkWidget *button = gtk_bin_get_child(GTK_BIN(hintor->fullscreen_button));
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(button));
  gtk_button_clicked(GTK_BUTTON(button));
  expect_state(true);
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(false);
  /* And the other way round: F11 in, the button out. */
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(true);
  gtk_button_clicked(GTK_BUTTON(button));
  expect_state(false);
}

TEST_F(Fullscreen, ViewMenuEntryEntersAndF11Leaves) {
  GtkWidget *item = test_menu_item(hintor->menubar, "_View", "_Fullscreen");
  ASSERT_NE(item, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  expect_state(true);
  /* With the menu bar gone the entry can't be reached; F11 still can. */
  EXPECT_FALSE(gtk_widget_get_mapped(hintor->menubar));
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(false);
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  expect_state(true);
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  expect_state(false);
}

TEST_F(Fullscreen, HostCallBothWaysAndRepeated) {
  tarvel_set_fullscreen(hintor, 1);
  expect_state(true);
  tarvel_set_fullscreen(hintor, 1);
  test_run_for(300);
  expect_state(true);
  tarvel_set_fullscreen(hintor, 0);
  expect_state(false);
  tarvel_set_fullscreen(hintor, 0);
  test_run_for(300);
  expect_state(false);
}

TEST_F(Fullscreen, HostCallLeavesWhatF11Entered) {
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(true);
  tarvel_set_fullscreen(hintor, 0);
  expect_state(false);
  tarvel_set_fullscreen(hintor, 1);
  expect_state(true);
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_F11));
  expect_state(false);
}

} // namespace

namespace {

/* Every button of the toolbar says what it does, to a screen reader and in
 * its tooltip, the full-screen toggle as the table's buttons do. */
TEST_F(HintorWindowTest, ToolbarButtonsHaveNamesAndTooltips) {
  GtkWidget *toolbar = gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button));
  struct Case {
    int item;
    const char *name;
  };
  const int n = gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar));
  const Case cases[] = {{0, "Back"}, {1, "Forward"}, {n - 1, "Fullscreen"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), c.item);
    ASSERT_NE(item, nullptr);
    /* The button inside the tool item shows the tooltip and is what a
     * screen reader reads. */
    GtkWidget *button = gtk_bin_get_child(GTK_BIN(item));
    ASSERT_NE(button, nullptr);
    g_autofree char *tip = gtk_widget_get_tooltip_text(button);
    EXPECT_STREQ(tip, c.name);
    const char *name = atk_object_get_name(gtk_widget_get_accessible(button));
    EXPECT_STREQ(name, c.name);
  }
  EXPECT_EQ(gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), n - 1), hintor->fullscreen_button);
}

} // namespace
