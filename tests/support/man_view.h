/* Reading back what the help window's real web view shows, for the tests of
 * manual pages: loads waited for, scripts of the test's own run in the page,
 * and a real click on a link through the X server. */
#ifndef HINTOR_TEST_MAN_VIEW_H
#define HINTOR_TEST_MAN_VIEW_H

#include <cstdio>
#include <functional>
#include <string>
#include <webkit2/webkit2.h>

#include "ghtml_record.h"
#include "support.h"

class ManView {
public:
  /* The tests read pages back through scripts of their own; the pages' own
   * scripts stay off, as in the help window. */
  explicit ManView(Hintor *hintor) : view_(hintor->view), webview_(test_webview(hintor->view)) {
    g_object_set(webkit_web_view_get_settings(webview_), "enable-javascript", TRUE,
                 "enable-javascript-markup", FALSE, nullptr);
  }

  WebKitWebView *webview() const { return webview_; }

  /* Runs start, then the loop until WebKit reports a load finished. */
  bool until_loaded(const std::function<void()> &start, int timeout_ms = 20000) {
    bool finished = false;
    gulong handler = g_signal_connect(
        webview_, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *f) {
          if (event == WEBKIT_LOAD_FINISHED)
            *f = true;
        }),
        &finished);
    start();
    bool ok = test_run_until([&] { return finished; }, timeout_ms);
    g_signal_handler_disconnect(webview_, handler);
    return ok;
  }

  /* Loads an address as the program asks for a page, and waits for the
   * load to end. */
  bool load(const std::string &uri) {
    return until_loaded([&] { ghtml_load_url(view_, uri.c_str()); });
  }

  /* Runs a script in the page, as the tests' reader, and answers its value. */
  std::string script(const std::string &code) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_web_view_run_javascript(
        webview_, code.c_str(), nullptr,
        [](GObject *view, GAsyncResult *res, gpointer data) {
          auto *r = static_cast<Result *>(data);
          g_autoptr(GError) error = nullptr;
          WebKitJavascriptResult *js =
              webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
          if (js != nullptr) {
            g_autofree char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
            r->text = text;
            webkit_javascript_result_unref(js);
          } else {
            r->text = std::string("script failed: ") + error->message;
          }
          r->done = true;
        },
        &result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    test_run_until([&] { return result.done; }, 10000);
    return result.text;
  }

  /* Runs an async function body in the page and answers what it resolves to. */
  std::string async_script(const std::string &body) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    webkit_web_view_call_async_javascript_function(
        webview_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject *view, GAsyncResult *res, gpointer data) {
          auto *r = static_cast<Result *>(data);
          g_autoptr(GError) error = nullptr;
          JSCValue *value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), res, &error);
          if (value != nullptr) {
            g_autofree char *text = jsc_value_to_string(value);
            r->text = text;
            g_object_unref(value);
          } else {
            r->text = std::string("script failed: ") + error->message;
          }
          r->done = true;
        },
        &result);
    test_run_until([&] { return result.done; }, 10000);
    return result.text;
  }

  std::string text() { return script("document.body.innerText"); }

  /* The view's title, once WebKit has reported the loaded page's one. */
  std::string title(const std::string &expected) {
    auto current = [&] {
      const char *t = webkit_web_view_get_title(webview_);
      return std::string(t != nullptr ? t : "");
    };
    test_run_until([&] { return current() == expected; }, 3000);
    return current();
  }

  std::string uri() {
    const char *u = webkit_web_view_get_uri(webview_);
    return u != nullptr ? u : "";
  }

  /* Clicks the middle of the first element that selector finds, scrolled
   * into view, with the X server's pointer (xdotool), and waits for the load
   * that follows; "" when it went well, else what went wrong. */
  std::string click(const std::string &selector) {
    g_autofree char *xdotool = g_find_program_in_path("xdotool");
    if (xdotool == nullptr)
      return "xdotool is not installed";
    if (!test_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(webview_)); }))
      return "the view is not on screen";
    std::string place = script("var a = document.querySelector('" + selector +
                               "'); a.scrollIntoView(); var r = a.getBoundingClientRect();"
                               "Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + "
                               "r.height / 2)");
    int x = 0, y = 0;
    if (sscanf(place.c_str(), "%d %d", &x, &y) != 2)
      return "no element " + selector + ": " + place;
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(webview_)), &origin_x, &origin_y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(webview_), &allocation);
    if (!gtk_widget_get_has_window(GTK_WIDGET(webview_))) {
      origin_x += allocation.x;
      origin_y += allocation.y;
    }
    TestProcess clicked;
    bool loaded = until_loaded([&] {
      clicked = test_spawn({xdotool, "mousemove", "--sync", std::to_string(origin_x + x),
                            std::to_string(origin_y + y), "click", "1"});
    });
    if (clicked.status != 0)
      return "xdotool failed: " + clicked.err;
    return loaded ? "" : "no load followed the click";
  }

private:
  GtkWidget *view_;
  WebKitWebView *webview_;
};

#endif
