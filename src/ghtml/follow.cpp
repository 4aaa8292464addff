/* The page's title and history reported to the host as they change, so that
 * the window's title and its Back and Forward buttons follow the page. */
#include "ghtml_record.h"

namespace {

void ghtml_on_title_changed(WebKitWebView *webview, GParamSpec *, GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr)
    return;
  /* A page without a title has the empty one: the host then shows its own. */
  const char *title = webkit_web_view_get_title(webview);
  tarvel_set_title(ghtml->host, title != nullptr && title[0] != '\0' ? title : nullptr);
}

void ghtml_on_history_changed(WebKitBackForwardList *, WebKitBackForwardListItem *, GList *,
                              GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr)
    return;
  tarvel_set_history(ghtml->host, ghtml_can_go_back(widget), ghtml_can_go_forward(widget));
}

/* Which page is in, once its load is committed (a load that fails before
 * never is): a page of the host's own is told as none. */
void ghtml_on_follow_load_changed(WebKitWebView *webview, WebKitLoadEvent event,
                                  GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr || event != WEBKIT_LOAD_COMMITTED)
    return;
  const char *uri = webkit_web_view_get_uri(webview);
  bool own = ghtml->own_page_shown || ghtml_own_page_at(ghtml, uri) ||
             (ghtml->stopped_uri != nullptr && g_strcmp0(uri, ghtml->stopped_uri) == 0);
  tarvel_page_shown(ghtml->host, own ? nullptr : uri, webkit_web_view_get_title(webview));
}

} // namespace

extern "C" void ghtml_follow_connect(GHtml *ghtml) {
  g_signal_connect(ghtml->webview, "notify::title", G_CALLBACK(ghtml_on_title_changed),
                   ghtml->widget);
  /* After the widget's own handlers, which say whether the page is the host's. */
  g_signal_connect_after(ghtml->webview, "load-changed", G_CALLBACK(ghtml_on_follow_load_changed),
                         ghtml->widget);
  /* The list is the view's, which may outlive the widget. */
  g_signal_connect_object(webkit_web_view_get_back_forward_list(ghtml->webview), "changed",
                          G_CALLBACK(ghtml_on_history_changed), ghtml->widget, GConnectFlags(0));
}
