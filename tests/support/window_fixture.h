/* A help window made for each test and deleted after it, its documentation
 * roots pointed at a scratch tree that holds nothing; and what tests read
 * back from a window. */
#ifndef HINTOR_TEST_WINDOW_FIXTURE_H
#define HINTOR_TEST_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "support.h"

/* Whether the window manager made the window full screen. */
inline bool test_window_fullscreen(Hintor *hintor) {
  GdkWindow *window = gtk_widget_get_window(hintor->window);
  return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

/* Whether the toolbar's full-screen toggle is down. */
inline bool test_fullscreen_button_active(Hintor *hintor) {
  return gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(hintor->fullscreen_button));
}

class HintorWindowTest : public testing::Test {
protected:
  /* Key presses and the window manager's answers need the window on screen. */
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
    /* The page view follows the window onto the screen. */
    ASSERT_NE(test_webview(hintor->view), nullptr);
  }
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  TestTree tree;
  FixturePaths paths{tree};
  Hintor *hintor = nullptr;
};

#endif
