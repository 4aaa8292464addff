/* The web view widget on real pages: address normalisation, status and
 * progress, zoom steps, history, find and the script switch. */
#include <gtest/gtest.h>

#include <cstring>

#include "fixture_paths.h"
#include "ghtml_record.h"

namespace {

// One address as a caller gives it, and the exact text that ghtml_normalise_url must make of it.
struct NormaliseCase {
  const char *given;
  const char *loaded;
};

const NormaliseCase NORMALISE_CASES[] = {
    {"file:///usr/local/share/doc/html/x/index.html",
     "file:///usr/local/share/doc/html/x/index.html"},
    {"  /usr/share/doc/a.html", "file:/usr/share/doc/a.html"},
    {"\t/usr/share/doc/a.html", "file:/usr/share/doc/a.html"},
    {"\n\v\f\r /a.html", "file:/a.html"},
    {"/a.html  ", "file:/a.html  "},
    {"ftp.example.org/pub", "ftp://ftp.example.org/pub"},
    {"ftpx", "ftp://ftpx"},
    {"ftp://host/file", "ftp://host/file"},
    {"FILE:/x", "http://FILE:/x"},
    {"HTTP://x", "http://HTTP://x"},
    {"file:x", "http://file:x"},
    {"about:blank", "about:blank"},
    {"http://host/", "http://host/"},
    {"https://host/", "https://host/"},
    {"mailto:someone@example.org", "mailto:someone@example.org"},
    {"man:ls(1)", "man:ls(1)"},
    {" man:a%20b(1)?root=/usr/share/man", "man:a%20b(1)?root=/usr/share/man"},
    {"MAN:ls(1)", "http://MAN:ls(1)"},
    {"man", "http://man"},
    {"info:coreutils/ls%20invocation", "info:coreutils/ls%20invocation"},
    {"INFO:coreutils", "http://INFO:coreutils"},
    {"http:/half", "http://http:/half"},
    {"example.org", "http://example.org"},
    {"", "http://"},
    {"   \t ", "http://"},
    /* A byte with its high bit set is never white space. */
    {"\xa0/a.html", "http://\xa0/a.html"},
    {"\xc3\xa9t\xc3\xa9", "http://\xc3\xa9t\xc3\xa9"},
};

/* The built-in table with nothing for the loaders to read. */
FixtureRoots ghtml_roots(const TestTree &empty) {
  // Starts from the full table so that the fields not set below keep their built-in values. The
  // doc root is a single path, so it points at an empty directory, where the others become empty.
  FixtureRoots roots = fixture_roots_builtin();
  roots.gtkdoc = {};
  roots.manual = {};
  roots.doc = empty.root();
  roots.info = {};
  return roots;
}

// Builds a new window for each test, so history, zoom, status and the script switch start from
// their first values whatever ran before.
class GhtmlTest : public testing::Test {
protected:
  void SetUp() override {
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    view_ = hintor_->view;
  }
  void TearDown() override { hintor_delete(hintor_); }

  std::string page(const std::string &name, const std::string &html) {
    return "file://" + tree_.file(name, html);
  }

  // The order of these members matters: paths_ reads the root of empty_ while it is built, and it
  // is destroyed before both trees.
  TestTree tree_, empty_;
  FixturePaths paths_{ghtml_roots(empty_)};
  Hintor *hintor_ = nullptr;
  GtkWidget *view_ = nullptr;
};

} // namespace

TEST(GhtmlNormalise, Table) {
  for (const NormaliseCase &c : NORMALISE_CASES) {
    // The result is a new string that the caller owns, hence the g_free in each round.
    char *address = ghtml_normalise_url(c.given);
    EXPECT_STREQ(address, c.loaded) << "given [" << c.given << "]";
    g_free(address);
  }
}

TEST_F(GhtmlTest, LoadsTheNormalisedAddressAndReportsConnecting) {
  // Before the first load there is no status text, and progress is -1 rather than 0.
  EXPECT_EQ(ghtml_get_status(view_), nullptr);
  EXPECT_EQ(ghtml_get_progress(view_), -1.0);

  std::string url = page("dir/a.html", "<title>A</title><p>a</p>");
  std::string path = url.substr(strlen("file://"));
  ASSERT_TRUE(test_load_and_wait(view_, "  " + path));
  EXPECT_EQ(test_view_uri(view_), url);
  EXPECT_STREQ(ghtml_get_location(view_), url.c_str());
  // The status text still reads this way after the load has ended; only the progress of 1.0 tells
  // that it is complete.
  EXPECT_STREQ(ghtml_get_status(view_), "Connecting...");
  EXPECT_DOUBLE_EQ(ghtml_get_progress(view_), 1.0);
}

TEST_F(GhtmlTest, NullAddressLoadsNothingButSetsTheStatus) {
  ghtml_load_url(view_, nullptr);
  EXPECT_EQ(test_view_uri(view_), "");
  EXPECT_STREQ(ghtml_get_status(view_), "Connecting...");
}

TEST_F(GhtmlTest, ZoomSteps) {
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 1.0);
  ghtml_zoom_in(view_);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 1.1);
  // One step is 0.1, so stepping out from 0.15 would give 0.05. The lower limit holds it at 0.1,
  // and a further step out leaves it there.
  ghtml_set_zoom(view_, 0.15);
  ghtml_zoom_out(view_);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 0.1);
  ghtml_zoom_out(view_);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 0.1);
  // Stepping in is not held back at this size: 7.5 goes to 7.6.
  ghtml_set_zoom(view_, 7.5);
  ghtml_zoom_in(view_);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 7.6);
  ghtml_zoom_reset(view_);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(view_), 1.0);
}

TEST_F(GhtmlTest, HistoryBackAndForward) {
  std::string first = page("1.html", "<p>one</p>");
  std::string second = page("2.html", "<p>two</p>");
  ASSERT_TRUE(test_load_and_wait(view_, first));
  EXPECT_EQ(ghtml_can_go_back(view_), 0);
  EXPECT_EQ(ghtml_go_back(view_), 0);
  // Lets events run for a while, so that a navigation started despite the answer 0 would show in
  // the address checked next.
  test_run_for(100);
  EXPECT_EQ(test_view_uri(view_), first);

  ASSERT_TRUE(test_load_and_wait(view_, second));
  EXPECT_EQ(ghtml_can_go_back(view_), 1);
  EXPECT_EQ(ghtml_go_forward(view_), 0);
  EXPECT_EQ(ghtml_go_back(view_), 1);
  // Going back only starts a load, so the address is compared after that load has ended. The same
  // holds for going forward below.
  ASSERT_TRUE(test_wait_loaded(view_));
  EXPECT_EQ(test_view_uri(view_), first);
  EXPECT_EQ(ghtml_can_go_forward(view_), 1);
  EXPECT_EQ(ghtml_go_forward(view_), 1);
  ASSERT_TRUE(test_wait_loaded(view_));
  EXPECT_EQ(test_view_uri(view_), second);
}

TEST_F(GhtmlTest, FindAnswersFromWebKit) {
  /* Each text differs from the one before, so no search goes on from an earlier match. */
  ASSERT_TRUE(
      test_load_and_wait(view_, page("find.html", "<p>Alpha beta gamma delta Epsilon</p>")));
  // Each row is one call to ghtml_find with its three switches and the expected answer. "BETA"
  // matches "beta" when case is ignored, while "GAMMA" with case respected does not match "gamma".
  struct {
    const char *text;
    int sensitive, backwards, wrap;
    int found;
  } const cases[] = {
      {"BETA", 0, 0, 0, 1}, {"GAMMA", 1, 0, 0, 0}, {"Epsilon", 1, 0, 0, 1},
      {"zeta", 0, 0, 1, 0}, {"alpha", 0, 1, 1, 1}, {"Delta", 1, 0, 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ghtml_find(view_, c.text, c.sensitive, c.backwards, c.wrap), c.found)
        << c.text << " sensitive " << c.sensitive << " backwards " << c.backwards;
}

TEST_F(GhtmlTest, FindWrapsOnlyWhenAsked) {
  ASSERT_TRUE(test_load_and_wait(view_, page("wrap.html", "<p>one needle here</p>")));
  /* The first match is found; searching on from it finds a second only by wrapping. */
  ASSERT_EQ(ghtml_find(view_, "needle", 0, 0, 0), 1);
  // The page holds the word once, so without wrapping the search runs off the end and answers 0.
  // With wrapping it comes round to the same word and answers 1.
  EXPECT_EQ(ghtml_find(view_, "needle", 0, 0, 0), 0);
  EXPECT_EQ(ghtml_find(view_, "needle", 0, 0, 1), 1);
}

TEST_F(GhtmlTest, ScriptsDoNotRunInTheHelpWindow) {
  // The script rewrites the title, so the title alone tells whether scripts ran.
  const char *html = "<html><head><title>original</title>"
                     "<script>document.title = 'changed';</script></head><body>x</body></html>";
  ASSERT_TRUE(test_load_and_wait(view_, page("script.html", html)));
  // The title can arrive after the load has ended, so this waits for it. The answer is not checked
  // here because a title that is still null fails the comparison below.
  test_run_until([&] { return ghtml_get_title(view_) != nullptr; }, 5000);
  EXPECT_STREQ(ghtml_get_title(view_), "original");

  /* The same page does change its title once scripts are allowed. */
  EXPECT_EQ(ghtml_set_enable_javascript(view_, 1), 0);
  ASSERT_TRUE(test_load_and_wait(view_, page("script2.html", html)));
  // Waits for the value itself, since the title may read "original" before the script has changed
  // it.
  EXPECT_TRUE(
      test_run_until([&] { return g_strcmp0(ghtml_get_title(view_), "changed") == 0; }, 5000));
}

TEST_F(GhtmlTest, UnsupportedCallsAnswerFixedValues) {
  EXPECT_EQ(ghtml_set_proxy(view_, "http://proxy:3128"), -1);
  EXPECT_EQ(ghtml_set_user_agent(view_, "agent"), -1);
  EXPECT_EQ(ghtml_get_favicon(view_), nullptr);
  EXPECT_EQ(ghtml_get_link_message(view_), nullptr);
  EXPECT_EQ(ghtml_get_source(view_), nullptr);
  EXPECT_EQ(ghtml_get_security(view_), 0);
}

TEST(GhtmlRecord, HangsOnTheWidgetUntilDeleted) {
  GtkWidget *widget = ghtml_new(nullptr);
  ASSERT_NE(widget, nullptr);
  // A new widget has a floating reference. Taking it over keeps the widget's memory valid through
  // gtk_widget_destroy, until the unref at the end.
  g_object_ref_sink(widget);
  GHtml *ghtml = ghtml_record(widget);
  ASSERT_NE(ghtml, nullptr);
  EXPECT_EQ(ghtml->widget, widget);
  EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(ghtml->webview), widget));
  EXPECT_EQ(ghtml->inspector_window, nullptr);
  ghtml_delete(widget);
  EXPECT_EQ(ghtml_record(widget), nullptr);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

namespace {

/* How many of the web view's handlers carry the widget as their data. */
guint ghtml_handlers_for(WebKitWebView *webview, GtkWidget *widget) {
  // Blocking returns the number of handlers matched, which serves as the count. The unblock with
  // the same match restores them, so the count leaves no trace.
  guint count =
      g_signal_handlers_block_matched(webview, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, widget);
  g_signal_handlers_unblock_matched(webview, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, widget);
  return count;
}

/* What WebKit sends on a right click over a link: answers whether a handler took it. */
gboolean ghtml_emit_context_menu(WebKitWebView *webview) {
  WebKitHitTestResult *hit = WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                   WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
                   "link-uri", "file:///late.html", nullptr));
  WebKitContextMenu *proposed = webkit_context_menu_new();
  // Stays FALSE when no handler is left to answer the signal.
  gboolean handled = FALSE;
  g_signal_emit_by_name(webview, "context-menu", proposed, nullptr, hit, &handled);
  g_object_unref(proposed);
  g_object_unref(hit);
  return handled;
}

struct LateCase {
  const char *name;
  bool deleted; /* ghtml_delete before the widget is destroyed */
};

class GhtmlLate : public testing::TestWithParam<LateCase> {};

} // namespace

/* WebKit may keep the view alive past the record and emit on it then: the
 * released record must be out of reach, not looked up as NULL and used. */
TEST_P(GhtmlLate, SignalAfterTheRecordIsGoneDoesNothing) {
  GtkWidget *widget = ghtml_new(nullptr);
  ASSERT_NE(widget, nullptr);
  g_object_ref_sink(widget);
  // This extra reference keeps the web view alive after its widget is destroyed, which is the
  // state under test. It must be taken while the widget can still lead to the view.
  WebKitWebView *webview = WEBKIT_WEB_VIEW(g_object_ref(test_webview(widget)));
  // Without this the count of 0 after the delete would prove nothing.
  EXPECT_GT(ghtml_handlers_for(webview, widget), 0u);

  if (GetParam().deleted) {
    ghtml_delete(widget);
    EXPECT_EQ(ghtml_record(widget), nullptr);
    EXPECT_EQ(ghtml_handlers_for(webview, widget), 0u);
    EXPECT_FALSE(ghtml_emit_context_menu(webview));
  }
  // In the "destroyed" case nothing has released the record yet, so destroying the widget must do
  // it. The test's own reference keeps the pointer valid for the lookup that follows.
  gtk_widget_destroy(widget);
  EXPECT_EQ(ghtml_record(widget), nullptr);
  EXPECT_FALSE(ghtml_emit_context_menu(webview));
  /* Once released, a delete finds nothing to release. */
  ghtml_delete(widget);

  g_object_unref(widget);
  g_object_unref(webview);
}

INSTANTIATE_TEST_SUITE_P(Ways, GhtmlLate,
                         testing::Values(LateCase{"deleted", true}, LateCase{"destroyed", false}),
                         [](const testing::TestParamInfo<LateCase> &info) {
                           // Names the two runs "deleted" and "destroyed" in the test output
                           // instead of numbering them.
                           return std::string(info.param.name);
                         });
