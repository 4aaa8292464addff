/* When WebKit's web process dies, the view shows a page of the program's own
 * that says so and offers the page again; a page that ran out of memory is
 * loaded again once by itself. */
#include "ghtml_record.h"

#include <glib/gi18n-lib.h>

extern "C" char *ghtml_stopped_page_new(const char *uri, WebKitWebProcessTerminationReason reason) {
  g_autofree char *title = g_markup_escape_text(_("Page stopped"), -1);
  g_autofree char *why = g_markup_escape_text(
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
          ? _("The program that showed this page ran out of memory and was stopped.")
          : _("The program that showed this page stopped unexpectedly."),
      -1);
  g_autofree char *reload = nullptr;
  if (uri != nullptr) {
    g_autofree char *href = g_markup_escape_text(uri, -1);
    g_autofree char *label = g_markup_escape_text(_("Reload the page"), -1);
    reload = g_strdup_printf("<p><a href=\"%s\">%s</a></p>", href, label);
  }
  return g_strdup_printf("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title>"
                         "</head><body><h1>%s</h1><p>%s</p>%s</body></html>",
                         title, title, why, reload != nullptr ? reload : "");
}

extern "C" void ghtml_on_web_process_terminated(WebKitWebView *webview,
                                                WebKitWebProcessTerminationReason reason,
                                                GHtml *ghtml) {
  const char *uri = webkit_web_view_get_uri(webview);
  /* With no page on show, nothing was lost: the next load starts a process. */
  if (uri == nullptr)
    return;
  /* Memory comes back with the new process, but a page that takes too much
   * of it would be reloaded for ever: once per page. */
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT &&
      g_strcmp0(uri, ghtml->memory_reload_uri) != 0) {
    ghtml_replace_string(&ghtml->memory_reload_uri, uri);
    webkit_web_view_reload(webview);
    return;
  }
  g_autofree char *page = ghtml_stopped_page_new(uri, reason);
  /* The page stands in for the one that stopped, under its address: the
   * reload link and the view's own reload bring that one back. */
  ghtml_replace_string(&ghtml->stopped_uri, uri);
  webkit_web_view_load_alternate_html(webview, page, uri, nullptr);
}

extern "C" void ghtml_on_load_changed(WebKitWebView *webview, WebKitLoadEvent event, GHtml *ghtml) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  /* Another page is on show: the next memory kill may reload again. */
  if (g_strcmp0(webkit_web_view_get_uri(webview), ghtml->memory_reload_uri) != 0)
    g_clear_pointer(&ghtml->memory_reload_uri, g_free);
}
