/* Find on a page of 20 MB, whose one match is on its last line: the find bar
 * waits for WebKit's answer without holding the window, Escape gives the
 * search up, and the bounded ghtml_find says when it ran out of time. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "findbar.h"
#include "ghtml.h"
#include "ghtml_record.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

constexpr size_t BIG_PAGE_BYTES = 20u << 20;
constexpr int BIG_WAIT_MS = 120000;

std::string big_page() {
  std::string paragraph = "<p>";
  for (int i = 0; i < 100; i++)
    paragraph += "filler words that say nothing much at all ";
  paragraph += "</p>\n";
  std::string html = "<html><body>";
  html.reserve(BIG_PAGE_BYTES + paragraph.size() + 64);
  while (html.size() < BIG_PAGE_BYTES)
    html += paragraph;
  return html + "<p>zebracorn</p></body></html>";
}

class FindBig : public HintorWindowTest {
protected:
  void SetUp() override {
    std::string page = tree.file("big.html", big_page());
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page, BIG_WAIT_MS));
  }
  void TearDown() override {
    ghtml_find_set_timeout(0);
    HintorWindowTest::TearDown();
  }

  bool answered() {
    return test_run_until([&] { return !hintor_find_bar_searching(hintor); }, BIG_WAIT_MS);
  }
};

/* Regression: the bar gave up after 3 seconds and said "Text not found". */
TEST_F(FindBig, TheFindBarWaitsForTheAnswerAndEscapeGivesItUp) {
  int dialogs = 0;
  std::string said;
  TestDialogDriver driver([&](GtkDialog *dialog) {
    dialogs++;
    g_autofree char *secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    said = secondary != nullptr ? secondary : "";
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
  });
  ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
  ASSERT_TRUE(xkeys_type(hintor->window, "zebracorn"));

  /* Enter returns at once: the bar shows that it searches, and the window
   * goes on drawing meanwhile. */
  ASSERT_TRUE(xkeys_press(hintor->window, "Return"));
  ASSERT_TRUE(hintor_find_bar_searching(hintor));
  EXPECT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(find_bar_status(hintor)); }));
  ASSERT_TRUE(answered());
  EXPECT_EQ(dialogs, 0) << said;
  EXPECT_FALSE(gtk_widget_get_visible(find_bar_status(hintor)));

  /* Escape gives up a search that waits, and its answer is dropped: the
   * next search's miss is the only dialog. */
  ASSERT_TRUE(xkeys_press(hintor->window, "Return"));
  ASSERT_TRUE(hintor_find_bar_searching(hintor));
  ASSERT_TRUE(xkeys_press(hintor->window, "Escape"));
  EXPECT_FALSE(hintor_find_bar_searching(hintor));
  EXPECT_FALSE(gtk_widget_get_visible(find_bar_status(hintor)));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "unicornzebra");
  ASSERT_TRUE(xkeys_press(hintor->window, "Return"));
  ASSERT_TRUE(answered());
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(said, "Text not found");
}

/* Regression: a search that ran out of time counted as not found. */
TEST_F(FindBig, ATimeoutAndAStoppedPageAreReportedAsSuch) {
  ghtml_find_set_timeout(1);
  EXPECT_EQ(ghtml_find(hintor->view, "zebracorn", 0, 0, 0), -1);
  /* The search given up leaves the next one free to find the match. */
  ghtml_find_set_timeout(BIG_WAIT_MS);
  EXPECT_EQ(ghtml_find(hintor->view, "zebracorn", 0, 0, 0), 1);
  EXPECT_EQ(ghtml_find(hintor->view, "unicornzebra", 0, 0, 0), 0);

  /* A page whose process stops while the bar waits: the bar says so. */
  std::vector<std::string> said;
  TestDialogDriver driver([&](GtkDialog *dialog) {
    g_autofree char *secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    said.push_back(secondary != nullptr ? secondary : "");
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
  });
  tarvel_find(hintor, "zebracorn");
  hintor_on_find(hintor);
  ASSERT_TRUE(hintor_find_bar_searching(hintor));
  webkit_web_view_terminate_web_process(test_webview(hintor->view));
  ASSERT_TRUE(answered());
  EXPECT_EQ(said, std::vector<std::string>{"The page stopped before the search ended"});
}

} // namespace
