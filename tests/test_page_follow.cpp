/* The window follows the page it shows: its title is the page's, and Back
 * and Forward can be pressed only when the history has a page that way. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "ghtml.h"
#include "ghtml_record.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

/* Runs act() and the main loop until the view has finished loading url. */
bool test_until_loaded(GtkWidget *view, const std::function<void()> &act, const std::string &url) {
  bool finished = false;
  WebKitWebView *webview = test_webview(view);
  gulong handler = g_signal_connect(
      webview, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *flag) {
        if (event == WEBKIT_LOAD_FINISHED)
          *flag = true;
      }),
      &finished);
  act();
  bool ok = test_run_until([&] { return finished && test_view_uri(view) == url; });
  g_signal_handler_disconnect(webview, handler);
  return ok;
}

class PageFollow : public HintorWindowTest {
protected:
  std::string page(const std::string &name, const std::string &head) {
    return "file://" + tree.file(name, "<html><head>" + head + "</head><body><p>" + name +
                                           "</p></body></html>");
  }
  std::string title() { return gtk_window_get_title(GTK_WINDOW(hintor->window)); }
  bool title_becomes(const std::string &wanted) {
    return test_run_until([&] { return title() == wanted; });
  }
  GtkWidget *tool(int i) {
    return GTK_WIDGET(gtk_toolbar_get_nth_item(
        GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button))), i));
  }
  /* Back and Forward as they can be pressed, "--" to "BF". */
  std::string buttons() {
    return std::string(gtk_widget_is_sensitive(tool(0)) ? "B" : "-") +
           (gtk_widget_is_sensitive(tool(1)) ? "F" : "-");
  }
  bool buttons_become(const std::string &wanted) {
    return test_run_until([&] { return buttons() == wanted; });
  }
  void click(int i) { gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(tool(i))))); }
};

TEST_F(PageFollow, TheTitleIsThePagesOrTheBareName) {
  EXPECT_EQ(title(), "Help browser");
  std::string titled = page("ls.html", "<title>ls(1)</title>");
  std::string untitled = page("plain.html", "");
  ASSERT_TRUE(test_load_and_wait(hintor->view, titled));
  EXPECT_TRUE(title_becomes("Help browser - ls(1)")) << title();
  ASSERT_TRUE(test_load_and_wait(hintor->view, untitled));
  EXPECT_TRUE(title_becomes("Help browser")) << title();
  /* Going back brings the title back with the page. */
  ASSERT_TRUE(xkeys_press(hintor->window, "alt+Left"));
  EXPECT_TRUE(title_becomes("Help browser - ls(1)")) << title();
}

TEST_F(PageFollow, BackAndForwardFollowTheHistory) {
  std::string a = page("a.html", ""), b = page("b.html", ""), c = page("c.html", "");
  std::string d = page("d.html", "");
  auto load = [&](const std::string &url) {
    return [&, url] { ghtml_load_url(hintor->view, url.c_str()); };
  };
  auto press = [&](const char *chord) {
    return [&, chord] { EXPECT_TRUE(xkeys_press(hintor->window, chord)); };
  };
  auto press_button = [&](int i) { return [&, i] { click(i); }; };
  struct Step {
    const char *name;
    std::function<void()> act;
    std::string uri; /* the page the step ends on; "" when it loads none */
    const char *buttons;
  } const steps[] = {
      {"no page", [] {}, "", "--"},
      {"first page", load(a), a, "--"},
      {"second page", load(b), b, "B-"},
      {"third page", load(c), c, "B-"},
      {"back by key", press("alt+Left"), b, "BF"},
      {"back by button", press_button(0), a, "-F"},
      {"back with nothing before", press_button(0), "", "-F"},
      {"forward by button", press_button(1), b, "BF"},
      {"forward by key", press("alt+Right"), c, "B-"},
      {"back again", press_button(0), b, "BF"},
      {"a new page drops what was ahead", load(d), d, "B-"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    /* Each step waits for its load to end: a history load still running
     * would land after the next one. */
    if (step.uri.empty())
      step.act();
    else
      ASSERT_TRUE(test_until_loaded(hintor->view, step.act, step.uri));
    EXPECT_TRUE(buttons_become(step.buttons)) << buttons();
  }
}

} // namespace
