/* The web inspector's own window, and a page's requests for new windows. */
#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "ghtml_record.h"
#include "log_watch.h"
#include "window_fixture.h"

namespace {

// Reads the live settings object of the view, so the result shows a change made by the code under
// test as well as one made by the test itself.
gboolean settings_extras(WebKitWebView *webview) {
  return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(webview));
}

/* How many handlers of this function with this data the inspector has. */
guint handlers_of(WebKitWebInspector *inspector, gpointer function, GHtml *ghtml) {
  auto match = GSignalMatchType(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);
  // Blocking returns how many handlers matched, which gives the count. The mask selects on
  // function and data alone, so the zero signal id and detail and the null closure are ignored.
  guint count = g_signal_handlers_block_matched(inspector, match, 0, 0, nullptr, function, ghtml);
  // Must mirror the call above with the same match, since a handler left blocked would no longer
  // run for the rest of the test.
  g_signal_handlers_unblock_matched(inspector, match, 0, 0, nullptr, function, ghtml);
  return count;
}

// Counts a toplevel once it is mapped, so windows that exist but are hidden, such as a closed
// inspector window, are left out.
std::vector<GtkWidget *> shown_toplevels() {
  std::vector<GtkWidget *> shown;
  for (GtkWindow *window : test_toplevels())
    if (gtk_widget_get_mapped(GTK_WIDGET(window)))
      shown.push_back(GTK_WIDGET(window));
  return shown;
}

class Inspector : public HintorWindowTest {
protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone. Without this wrapper the
    // next line would go on to use a hintor that may not have been made.
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ghtml = ghtml_record(hintor->view);
    // Borrowed from the web view, as ghtml is from the view's widget: neither is freed here, and
    // neither may be used once hintor is deleted.
    inspector = webkit_web_view_get_inspector(ghtml->webview);
  }

  // Files go under pages/, so one page can name another by a relative address, as opener.html does
  // with other.html. A failed assertion here ends the helper, not the test that called it.
  void load(const std::string &name, const std::string &content) {
    ASSERT_TRUE(test_load_and_wait(hintor->view, tree.file("pages/" + name, content)));
  }

  // Opening is asynchronous, so this runs the main loop until the window exists and is mapped. The
  // null test comes first because there is no window before the first inspection, and mapping is
  // checked because a closed window stays around hidden.
  bool inspector_shown() {
    return test_run_until([&] {
      return ghtml->inspector_window != nullptr && gtk_widget_get_mapped(ghtml->inspector_window);
    });
  }

  GHtml *ghtml = nullptr;
  WebKitWebInspector *inspector = nullptr;
};

TEST_F(Inspector, DeveloperExtrasAreSetBeforeTheInspectorOpens) {
  load("a.html", "<title>A</title><p>page</p>");
  ASSERT_FALSE(settings_extras(ghtml->webview));

  // Both handlers append to this list, which turns the order of two unrelated signals into
  // something that can be compared.
  std::vector<std::string> order;
  g_signal_connect(webkit_web_view_get_settings(ghtml->webview), "notify::enable-developer-extras",
                   G_CALLBACK(+[](GObject *, GParamSpec *, std::vector<std::string> *seen) {
                     seen->push_back("extras");
                   }),
                   &order);
  g_signal_connect(inspector, "open-window",
                   G_CALLBACK(+[](WebKitWebInspector *, std::vector<std::string> *seen) {
                     seen->push_back("open-window");
                     // FALSE reports the signal as not handled, so the emission goes on to the
                     // other handlers and the window still opens.
                     return FALSE;
                   }),
                   &order);

  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  // Comparing the whole list also checks the counts: a second change of the setting or a second
  // open-window would add an entry and fail.
  EXPECT_EQ(order, (std::vector<std::string>{"extras", "open-window"}));
  EXPECT_TRUE(settings_extras(ghtml->webview));

  GtkWidget *window = ghtml->inspector_window;
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  // The inspector's view has to be the direct child of the window, with no container between them.
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)),
            GTK_WIDGET(webkit_web_inspector_get_web_view(inspector)));
}

TEST_F(Inspector, OneWindowHiddenOnCloseAndPresentedAgain) {
  load("a.html", "<p>page</p>");
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  GtkWidget *window = ghtml->inspector_window;
  // GObject sets window to null when the object is destroyed, which is how the checks below tell a
  // destroyed window from a hidden one.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer *>(&window));

  gtk_window_close(GTK_WINDOW(window));
  // Null is tested first because the weak pointer may be cleared while the loop runs. Either
  // outcome ends the wait, and the next line then says which one it was.
  ASSERT_TRUE(test_run_until([&] { return window == nullptr || !gtk_widget_get_mapped(window); }));
  ASSERT_NE(window, nullptr) << "closing destroyed the inspector window";
  EXPECT_FALSE(gtk_widget_get_visible(window));

  /* With the window made, inspecting again neither sets the setting nor connects anew. */
  g_object_set(webkit_web_view_get_settings(ghtml->webview), "enable-developer-extras", FALSE,
               nullptr);
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  EXPECT_EQ(ghtml->inspector_window, window);
  EXPECT_FALSE(settings_extras(ghtml->webview));
  // Two inspections have happened by now, so connecting on each of them would give 2 here.
  EXPECT_EQ(handlers_of(inspector, reinterpret_cast<gpointer>(ghtml_on_inspect_web_view), ghtml),
            1u);
  EXPECT_EQ(handlers_of(inspector, reinterpret_cast<gpointer>(ghtml_on_inspected_uri), ghtml), 1u);
  // The weak pointer refers to a local variable. Left registered, it would make GTK write to a
  // dead stack slot when the window is destroyed later.
  g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer *>(&window));
}

TEST_F(Inspector, StaysInItsWindowWhenWebKitWouldAttachIt) {
  load("a.html", "<p>page</p>");
  /* Tall enough for WebKit to open the inspector attached to the page. */
  gtk_window_resize(GTK_WINDOW(hintor->window), 1200, 1000);
  // A resize is just a request, so the test waits until the page's view has really been given more
  // than 800 pixels of height before it inspects.
  ASSERT_TRUE(test_run_until(
      [&] { return gtk_widget_get_allocated_height(GTK_WIDGET(ghtml->webview)) > 800; }));
  // Started after the resize, so that what it counts comes from opening and moving the inspector.
  TestLogWatch complaints;
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  GtkWidget *view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
  EXPECT_EQ(gtk_widget_get_parent(view), ghtml->inspector_window);

  // Attach comes both first and last, so it is tried on a fresh inspector and again after a
  // detach.
  for (auto request :
       {webkit_web_inspector_attach, webkit_web_inspector_detach, webkit_web_inspector_attach}) {
    request(inspector);
    // Nothing signals that a view stayed where it was, so the loop runs for a fixed time to let a
    // wrong move happen before the checks.
    test_run_for(300);
    EXPECT_EQ(gtk_widget_get_parent(view), ghtml->inspector_window);
    EXPECT_TRUE(gtk_widget_get_mapped(ghtml->inspector_window));
  }
  /* A view given a second parent would have made GTK complain. */
  EXPECT_EQ(complaints.count("Gtk"), 0);
}

TEST_F(Inspector, InspectorClosedByWebKitComesBackInTheSameWindow) {
  load("a.html", "<p>page</p>");
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  GtkWidget *window = ghtml->inspector_window;

  // Closes from WebKit's side, unlike gtk_window_close, which goes through the window. The window
  // must be unmapped but kept, as the next inspection has to reuse it.
  webkit_web_inspector_close(inspector);
  ASSERT_TRUE(test_run_until([&] { return !gtk_widget_get_mapped(window); }));

  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  EXPECT_EQ(ghtml->inspector_window, window);
  // The inspector's view is asked for again on each pass, so the check holds whether or not
  // reopening brings a new view, and it allows for the child being put in place late.
  EXPECT_TRUE(test_run_until([&] {
    return gtk_bin_get_child(GTK_BIN(window)) ==
           GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
  }));
}

TEST_F(Inspector, WindowGoesWithTheViewAndNothingRunsOnTheReleasedRecord) {
  load("a.html", "<p>page</p>");
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  GtkWidget *window = ghtml->inspector_window;
  // The window is expected to be destroyed here, so the cleared pointer is the sign of success.
  // Once cleared it needs no removal.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer *>(&window));
  /* Releases the record, then destroys the view, which closes the inspector. */
  hintor_delete(hintor);
  // The window is gone, so the fixture must not keep a pointer to it.
  hintor = nullptr;
  EXPECT_TRUE(test_run_until([&] { return window == nullptr; }, 5000));
  // Gives callbacks still queued a chance to run while the test is active, so that one still bound
  // to the released record would show up here.
  test_run_for(300);
}

TEST_F(Inspector, TitleNamesTheInspectedAddress) {
  // A null address drops the separator along with the address, while an empty one keeps the
  // separator and ends in a space.
  struct {
    const char *uri;
    std::string title;
  } cases[] = {
      {nullptr, "WebKit Web Inspector"},
      {"", "WebKit Web Inspector - "},
      {"file:///doc/a.html", "WebKit Web Inspector - file:///doc/a.html"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uri != nullptr ? c.uri : "(null)");
    g_autofree char *title = ghtml_inspector_title_new(c.uri);
    EXPECT_EQ(title, c.title);
  }

  /* Long and made of two-byte characters: kept whole, never cut inside one. */
  std::string address = "file:///doc/";
  // 200 characters of two bytes after the 12 bytes of the prefix make 412 bytes. With the 23 bytes
  // of "WebKit Web Inspector - " the title is 435 bytes long.
  for (int i = 0; i < 200; i++)
    address += "\xc3\xa9";
  g_autofree char *title = ghtml_inspector_title_new(address.c_str());
  EXPECT_EQ(title, "WebKit Web Inspector - " + address);
  EXPECT_TRUE(g_utf8_validate(title, -1, nullptr));
}

TEST_F(Inspector, WindowTitleFollowsTheInspectedPage) {
  load("first.html", "<title>First</title><p>one</p>");
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  GtkWidget *window = ghtml->inspector_window;
  // Builds the expected title from the address WebKit reports now, so the title is compared with
  // the current page. A null address counts as not current, which keeps the waits below going
  // until one is known.
  auto title_is_current = [&] {
    const char *uri = webkit_web_inspector_get_inspected_uri(inspector);
    g_autofree char *expected = ghtml_inspector_title_new(uri);
    return uri != nullptr && g_strcmp0(gtk_window_get_title(GTK_WINDOW(window)), expected) == 0;
  };
  // The file name is checked as well as the title, because a title can agree with its address
  // while both still belong to another page.
  EXPECT_TRUE(test_run_until([&] {
    const char *uri = webkit_web_inspector_get_inspected_uri(inspector);
    return uri != nullptr && strstr(uri, "first.html") != nullptr && title_is_current();
  }));

  // Loads with the inspector already open and without inspecting again, so the title has to follow
  // the change of address by itself.
  load("second.html", "<title>Second</title><p>two</p>");
  EXPECT_TRUE(test_run_until([&] {
    const char *uri = webkit_web_inspector_get_inspected_uri(inspector);
    return uri != nullptr && strstr(uri, "second.html") != nullptr && title_is_current();
  }));
}

TEST_F(Inspector, LongWindowTitleIsKeptWhole) {
  /* Two-byte characters placed so that byte 255 falls inside one. */
  std::string name = "x";
  // The name comes to 1 + 240 = 241 bytes, or 246 with ".html", which still fits the 255-byte
  // limit on file names of common Linux file systems.
  for (int i = 0; i < 120; i++)
    name += "\xc3\xa9";
  load(name + ".html", "<p>long</p>");
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  EXPECT_TRUE(test_run_until([&] {
    const char *uri = webkit_web_inspector_get_inspected_uri(inspector);
    return uri != nullptr && strstr(uri, ".html") != nullptr;
  }));
  const char *uri = webkit_web_inspector_get_inspected_uri(inspector);
  ASSERT_NE(uri, nullptr);
  std::string title = gtk_window_get_title(GTK_WINDOW(ghtml->inspector_window));
  EXPECT_EQ(title, std::string("WebKit Web Inspector - ") + uri);
  // Guards the test itself: a title of 255 bytes or fewer would pass the comparison without
  // showing that long ones are kept whole.
  EXPECT_GT(title.size(), 255u);
  EXPECT_TRUE(g_utf8_validate(title.c_str(), -1, nullptr));
}

TEST_F(Inspector, WindowTitleWithoutAnAddressIsTheBareName) {
  ghtml_on_inspect(ghtml);
  ASSERT_TRUE(inspector_shown());
  // No page has been loaded, so there is no address. This confirms that precondition, without
  // which the bare title would prove nothing.
  EXPECT_EQ(webkit_web_inspector_get_inspected_uri(inspector), nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ghtml->inspector_window)), "WebKit Web Inspector");
}

TEST_F(Inspector, InspectConsumesTheSavedLinkAddress) {
  load("a.html", "<p>page</p>");
  /* A link menu closed without a choice leaves its address behind. */
  WebKitHitTestResult *hit = WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                   WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
                   "link-uri", "file:///doc/left.html", nullptr));
  // A new menu has a floating reference. Sinking it makes the test an owner, so the menu lives
  // until the cleanup at the end. Building it for a link is what fills link_uri.
  GtkWidget *link_menu = GTK_WIDGET(g_object_ref_sink(ghtml_context_menu_build(ghtml, hit)));
  g_object_unref(hit);
  ASSERT_STREQ(ghtml->link_uri, "file:///doc/left.html");

  // The second hit has no link in its context, so its menu is the one for the page itself.
  hit = WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                                            WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
  GtkWidget *page_menu = GTK_WIDGET(g_object_ref_sink(ghtml_context_menu_build(ghtml, hit)));
  g_object_unref(hit);
  GtkWidget *inspect = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(page_menu));
  // The label is compared with its underscore, since GTK returns the text with the mnemonic mark
  // still in it.
  for (GList *l = children; l != nullptr; l = l->next)
    if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), "_Inspect this page") == 0)
      inspect = GTK_WIDGET(l->data);
  // Frees the list cells alone; the items belong to the menu, so inspect stays valid.
  g_list_free(children);
  ASSERT_NE(inspect, nullptr);

  gtk_menu_item_activate(GTK_MENU_ITEM(inspect));
  EXPECT_EQ(ghtml->link_uri, nullptr);
  // Not a fatal assertion, so the menus below are still released when the window fails to appear.
  EXPECT_TRUE(inspector_shown());
  for (GtkWidget *menu : {link_menu, page_menu}) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
}

TEST_F(Inspector, NewWindowRequestIsRefusedAndItsRecordReleased) {
  // This first call is outside the measurement, so memory set aside once on first use is not
  // counted as growth.
  EXPECT_EQ(ghtml_on_create(ghtml->webview, nullptr, hintor->view), nullptr);

  /* Each refusal makes a blank Hintor; kept ones would add up to megabytes here. */
  constexpr int ROUNDS = 20000;
  // Bytes malloc has handed out and not yet got back, so blocks freed by each round cancel out.
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < ROUNDS; i++)
    ASSERT_EQ(ghtml_on_create(ghtml->webview, nullptr, hintor->view), nullptr);
  size_t after = mallinfo2().uordblks;
  // The sizes are unsigned, so a fall in use would wrap to a huge number without the conditional.
  // The limit is a quarter of a Hintor per round: if one were 400 bytes, 2,000,000 would be
  // allowed, while keeping them all would add at least 8,000,000.
  EXPECT_LT(after > before ? after - before : 0, ROUNDS * sizeof(Hintor) / 4);
}

TEST_F(Inspector, PageAskingForANewWindowGetsNone) {
  ghtml_set_enable_javascript(hintor->view, 1);
  // The page calls window.open without a user's click, which WebKit would otherwise block before
  // any "create" signal.
  g_object_set(webkit_web_view_get_settings(ghtml->webview),
               "javascript-can-open-windows-automatically", TRUE, nullptr);
  int requests = 0;
  /* Runs after the widget's own handler, which refused. */
  g_signal_connect(ghtml->webview, "create",
                   G_CALLBACK(+[](WebKitWebView *, WebKitNavigationAction *, int *count) {
                     // Counting is possible because a null answer lets the emission go on to the
                     // next handler. Had the widget's handler returned a view, this one would not
                     // be reached.
                     ++*count;
                     return static_cast<GtkWidget *>(nullptr);
                   }),
                   &requests);
  size_t shown = shown_toplevels().size();
  tree.file("pages/other.html", "<p>other</p>");
  load("opener.html", "<p>opener</p><script>window.open('other.html', 'x', "
                      "'width=300,height=200')</script>");
  ASSERT_TRUE(test_run_until([&] { return requests > 0; }));
  // One request has arrived; the extra time lets a second request or an unwanted window appear
  // before the counts are checked.
  test_run_for(300);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(shown_toplevels().size(), shown);
  // The opener must still be at its own address, which rules out other.html having been loaded in
  // place of a new window.
  EXPECT_EQ(test_view_uri(hintor->view), "file://" + tree.path("pages/opener.html"));
}

/* A second help window stands in for the host of a new window. */
class ReadyToShow : public Inspector {
protected:
  void SetUp() override {
    Inspector::SetUp();
    other = hintor_new();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(other->window); }));
    ASSERT_NE(test_webview(other->view), nullptr);
    // A mapped window may still be settling, so the loop runs on before the size is recorded as
    // the one that refused cases must leave unchanged.
    test_run_for(200);
    gtk_window_get_size(GTK_WINDOW(other->window), &start_width, &start_height);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the second window goes before the base fixture takes down the
    // first.
    hintor_delete(other);
    Inspector::TearDown();
  }

  Hintor *other = nullptr;
  int start_width = 0, start_height = 0;
};

struct PropertiesCase {
  const char *name;
  int width, height;
  gboolean fullscreen;
  // Whether the host should take the size. When false, it must keep the size recorded in SetUp.
  bool resized;
};

TEST_F(ReadyToShow, WindowPropertiesReachTheHost) {
  // The resizing case has to stay last, because the cases before it compare with the starting size
  // and all share one window. With "width 0" the valid height of 400 must be dropped too, so one
  // bad side rejects both.
  const PropertiesCase cases[] = {
      {"width 0", 0, 400, FALSE, false},
      {"height 0", 400, 0, FALSE, false},
      {"negative", -5, 300, FALSE, false},
      {"both sizes", 520, 410, FALSE, true},
  };
  /* GTK refuses a size of 0 or less with a critical: none may be asked for. */
  TestLogWatch refusals;
  for (const PropertiesCase &c : cases) {
    SCOPED_TRACE(c.name);
    GdkRectangle geometry = {0, 0, c.width, c.height};
    auto *properties = WEBKIT_WINDOW_PROPERTIES(g_object_new(
        WEBKIT_TYPE_WINDOW_PROPERTIES, "geometry", &geometry, "fullscreen", c.fullscreen,
        "menubar-visible", TRUE, "toolbar-visible", TRUE, "statusbar-visible", TRUE, nullptr));
    ghtml_window_properties_apply(other, properties);
    g_object_unref(properties);
    if (c.resized) {
      EXPECT_TRUE(test_run_until([&] {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(other->window), &width, &height);
        return width == c.width && height == c.height;
      }));
    } else {
      // A size that must not change gives nothing to wait for, so the loop runs for a fixed time
      // and the size is then read once.
      test_run_for(200);
      int width = 0, height = 0;
      gtk_window_get_size(GTK_WINDOW(other->window), &width, &height);
      EXPECT_EQ(width, start_width);
      EXPECT_EQ(height, start_height);
    }
    EXPECT_FALSE(test_fullscreen_button_active(other));
  }
  EXPECT_EQ(refusals.count("Gtk"), 0);
}

TEST_F(ReadyToShow, FullScreenReachesTheHost) {
  // The size is unusable on purpose: full screen must reach the host even when the geometry is
  // rejected.
  GdkRectangle geometry = {0, 0, 0, 0};
  auto *properties = WEBKIT_WINDOW_PROPERTIES(g_object_new(
      WEBKIT_TYPE_WINDOW_PROPERTIES, "geometry", &geometry, "fullscreen", TRUE, nullptr));
  ghtml_window_properties_apply(other, properties);
  g_object_unref(properties);
  EXPECT_TRUE(test_fullscreen_button_active(other));
  EXPECT_FALSE(gtk_widget_get_visible(other->menubar));
  // The button and the menu bar are checked at once, but the window manager grants full screen
  // later, so this state is waited for.
  EXPECT_TRUE(test_run_until([&] { return test_window_fullscreen(other); }));
}

/* A real page's window.open, with a view that the test lets through. */
TEST_F(ReadyToShow, RealRequestAppliesTheSizeThePageAskedFor) {
  // Holds what a new view needs outside the widget's own code. The record lives on the stack, so
  // the widget's pointer to it must be removed before the test ends.
  struct NewView {
    GHtml record{};
    GtkWidget *widget = nullptr;
    WebKitWebView *webview = nullptr;
  } created;
  // The page's size is applied to the record's host, so it shows up on the second window.
  created.record.host = other;
  created.widget = GTK_WIDGET(g_object_ref_sink(gtk_scrolled_window_new(nullptr, nullptr)));
  created.record.widget = created.widget;
  // ghtml_on_ready_to_show is given just the widget, so the record is attached to it under the
  // key. No destroy function is set, as the record is not on the heap.
  g_object_set_data(G_OBJECT(created.widget), GHTML_DATA_KEY, &created.record);

  WebKitWebView *opener = ghtml->webview;
  ghtml_set_enable_javascript(hintor->view, 1);
  g_object_set(webkit_web_view_get_settings(opener), "javascript-can-open-windows-automatically",
               TRUE, nullptr);
  // Connected after the widget's own handler, whose null answer lets the emission reach this one.
  // The view returned here becomes the new window's.
  g_signal_connect(opener, "create",
                   G_CALLBACK(+[](WebKitWebView *view, WebKitNavigationAction *, NewView *made) {
                     // WebKit requires the view returned from "create" to be related to the
                     // opener. It is not put into a container, so the sunk reference is what keeps
                     // it alive.
                     made->webview = WEBKIT_WEB_VIEW(
                         g_object_ref_sink(webkit_web_view_new_with_related_view(view)));
                     made->record.webview = made->webview;
                     // Connected before the view is returned, so the signal cannot come before its
                     // handler.
                     g_signal_connect(made->webview, "ready-to-show",
                                      G_CALLBACK(ghtml_on_ready_to_show), made->widget);
                     return GTK_WIDGET(made->webview);
                   }),
                   &created);
  tree.file("pages/other.html", "<p>other</p>");
  load("opener.html", "<script>window.open('other.html', 'x', 'width=530,height=420')</script>");
  EXPECT_TRUE(test_run_until([&] {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(other->window), &width, &height);
    return width == 530 && height == 420;
  }));

  // Stays null when the page's request never arrived, in which case the wait above has already
  // recorded the failure.
  if (created.webview != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(created.webview));
    g_object_unref(created.webview);
  }
  // Detaches the stack record before the widget is destroyed, so nothing that runs during
  // destruction can find it through the key.
  g_object_steal_data(G_OBJECT(created.widget), GHTML_DATA_KEY);
  gtk_widget_destroy(created.widget);
  g_object_unref(created.widget);
}

} // namespace
