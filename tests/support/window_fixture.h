/* A help window made for each test and deleted after it, its documentation
 * roots pointed at a scratch tree that holds nothing. */
#ifndef HINTOR_TEST_WINDOW_FIXTURE_H
#define HINTOR_TEST_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "support.h"

class HintorWindowTest : public testing::Test {
protected:
  /* Key presses and the window manager's answers need the window on screen. */
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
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
