/* The window builds, loads a real page and closes. */
#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "ghtml.h"

// Takes one window from creation to deletion around a single page load; the title is polled before
// it is compared, since it may still be unset when the load wait returns.
TEST(Smoke, WindowLoadsAPage) {
  TestTree tree;
  FixturePaths paths(tree);
  std::string page =
      tree.file("a.html", "<html><head><title>A page</title></head><body>x</body></html>");
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(test_load_and_wait(hintor->view, page));
  EXPECT_EQ(test_view_uri(hintor->view), "file://" + page);
  EXPECT_TRUE(test_run_until([&] { return ghtml_get_title(hintor->view) != nullptr; }, 5000));
  EXPECT_STREQ(ghtml_get_title(hintor->view), "A page");
  hintor_delete(hintor);
}
