/* Pages of the host's own in the view: shown in place of what an address
 * holds, with links back to the host, and the host's say when a page fails
 * to load; and a page's source, shown as text. */
#include "ghtml_record.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>

namespace {

/* A page's own origin is this one: it may link to the host and show what it
 * carries, but reach no file nor anything else. */
constexpr const char *GHTML_OWN_BASE = "about:blank";

/* A page's source: its text in a block that keeps every line and space. */
constexpr const char *GHTML_SOURCE_SCHEME = "view-source:";
constexpr const char *GHTML_SOURCE_HEAD =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
    "pre{font-family:monospace;white-space:pre-wrap;word-wrap:break-word;margin:.5em}"
    "</style></head><body><pre id=\"source\">";
constexpr const char *GHTML_SOURCE_TAIL = "</pre></body></html>";

/* WebKit may show a page given as alternate HTML even over a load asked for
 * right after it, in the same turn of the main loop, and even after that
 * load was in (a row opened just as the page for a failed one goes in). So
 * while such a page is on its way, pages asked for wait for it to be in
 * (the last one wins), and are loaded then. Kept on the view meanwhile. */
struct GhtmlOwnPending {
  std::string uri; /* the page's address */
  WebKitWebView *webview;
  GtkWidget *widget;
  guint timer; /* pages stop waiting after a while, whatever WebKit does */
  ~GhtmlOwnPending() {
    if (timer != 0)
      g_source_remove(timer);
  }
};

/* The wait ends when the page is in, or when its process is gone; this
 * bound only ends a wait WebKit would never end, and lies far beyond what a
 * loaded machine takes to show a page that needs no file. */
constexpr guint GHTML_OWN_WAIT_MS = 30000;

constexpr const char *GHTML_OWN_PENDING_KEY = "ghtml-own-pending";
constexpr const char *GHTML_OWN_WATCHED_KEY = "ghtml-own-watched";
constexpr const char *GHTML_OWN_URI_KEY = "ghtml-own-uri";

GhtmlOwnPending *ghtml_own_pending(WebKitWebView *webview) {
  return static_cast<GhtmlOwnPending *>(
      g_object_get_data(G_OBJECT(webview), GHTML_OWN_PENDING_KEY));
}

void ghtml_own_page_in(WebKitWebView *webview, GtkWidget *widget) {
  g_object_set_data(G_OBJECT(webview), GHTML_OWN_PENDING_KEY, nullptr);
  if (GHtml *ghtml = ghtml_record(widget))
    ghtml_show_pending(ghtml);
}

/* In once it is committed, or once whatever load went on in its place
 * finished. */
void ghtml_on_own_load_changed(WebKitWebView *webview, WebKitLoadEvent event, GtkWidget *widget) {
  GhtmlOwnPending *pending = ghtml_own_pending(webview);
  bool own =
      pending != nullptr && g_strcmp0(webkit_web_view_get_uri(webview), pending->uri.c_str()) == 0;
  /* Whatever page goes in, the host's own or another, says what is on show. */
  if (event == WEBKIT_LOAD_COMMITTED)
    if (GHtml *ghtml = ghtml_record(widget))
      ghtml->own_page_shown = own;
  if (pending == nullptr || (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED))
    return;
  if (event == WEBKIT_LOAD_COMMITTED && !own)
    return;
  ghtml_own_page_in(webview, widget);
}

void ghtml_on_own_process_gone(WebKitWebView *webview, WebKitWebProcessTerminationReason,
                               GtkWidget *widget) {
  if (ghtml_own_pending(webview) != nullptr)
    ghtml_own_page_in(webview, widget);
}

gboolean ghtml_on_own_wait_over(gpointer data) {
  auto *pending = static_cast<GhtmlOwnPending *>(data);
  pending->timer = 0;
  ghtml_own_page_in(pending->webview, pending->widget);
  return G_SOURCE_REMOVE;
}

bool ghtml_is_host_link(const char *uri) {
  size_t length = strlen(TARVEL_LINK_SCHEME);
  return uri != nullptr && strncmp(uri, TARVEL_LINK_SCHEME, length) == 0 && uri[length] == ':';
}

} // namespace

extern "C" void ghtml_own_page_show(GHtml *ghtml, const char *html, const char *uri) {
  GObject *webview = G_OBJECT(ghtml->webview);
  if (g_object_get_data(webview, GHTML_OWN_WATCHED_KEY) == nullptr) {
    g_object_set_data(webview, GHTML_OWN_WATCHED_KEY, webview);
    g_signal_connect(webview, "load-changed", G_CALLBACK(ghtml_on_own_load_changed), ghtml->widget);
    g_signal_connect(webview, "web-process-terminated", G_CALLBACK(ghtml_on_own_process_gone),
                     ghtml->widget);
  }
  auto *pending = new GhtmlOwnPending{uri, ghtml->webview, ghtml->widget, 0};
  pending->timer = g_timeout_add(GHTML_OWN_WAIT_MS, ghtml_on_own_wait_over, pending);
  g_object_set_data_full(webview, GHTML_OWN_PENDING_KEY, pending,
                         [](gpointer data) { delete static_cast<GhtmlOwnPending *>(data); });
  /* Whatever else is on its way meanwhile, this address is the host's page
   * until the host loads another (ghtml_own_page_at). */
  g_object_set_data_full(webview, GHTML_OWN_URI_KEY, g_strdup(uri), g_free);
  webkit_web_view_load_alternate_html(ghtml->webview, html, uri, GHTML_OWN_BASE);
}

extern "C" gboolean ghtml_own_page_at(GHtml *ghtml, const char *uri) {
  if (ghtml->webview == nullptr || uri == nullptr)
    return FALSE;
  const char *own =
      static_cast<const char *>(g_object_get_data(G_OBJECT(ghtml->webview), GHTML_OWN_URI_KEY));
  return own != nullptr && strcmp(own, uri) == 0;
}

extern "C" void ghtml_load_html(GtkWidget *widget, const char *html, const char *uri) {
  GHtml *ghtml = ghtml_record(widget);
  const char *address = uri != nullptr ? uri : GHTML_OWN_BASE;
  if (!ghtml_page_waits(ghtml)) {
    ghtml_own_page_show(ghtml, html, address);
    return;
  }
  /* Shown once it may be, unless another page is asked for first. */
  ghtml_replace_string(&ghtml->pending_uri, address);
  ghtml_replace_string(&ghtml->pending_html, html);
}

extern "C" void ghtml_own_page_forget(GHtml *ghtml) {
  if (ghtml->webview != nullptr)
    g_object_set_data(G_OBJECT(ghtml->webview), GHTML_OWN_PENDING_KEY, nullptr);
}

extern "C" gboolean ghtml_own_page_on_its_way(GHtml *ghtml) {
  return ghtml->webview != nullptr && ghtml_own_pending(ghtml->webview) != nullptr;
}

extern "C" gboolean ghtml_on_load_failed(WebKitWebView *, WebKitLoadEvent, const char *uri,
                                         GError *error, GtkWidget *widget) {
  /* Stopped, or handed over to a download: nothing failed. */
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  if (uri == nullptr || !g_str_has_prefix(uri, "file:"))
    return FALSE;
  GHtml *ghtml = ghtml_record(widget);
  return tarvel_load_failed(ghtml->host, uri, error != nullptr ? error->message : nullptr) != 0;
}

extern "C" gboolean ghtml_on_host_link(WebKitWebView *, WebKitPolicyDecision *decision,
                                       WebKitPolicyDecisionType type, GtkWidget *widget) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!ghtml_is_host_link(uri))
    return FALSE;
  /* The host's links are the host's to follow; WebKit has nothing to load.
   * They are followed from the host's own pages, where the user clicked
   * one: no page, nor a frame in it, drives the host by itself. */
  g_autofree char *link = g_strdup(uri);
  webkit_policy_decision_ignore(decision);
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml->own_page_shown && ghtml_user_clicked(action)) {
    tarvel_follow_link(ghtml->host, link);
  } else {
    /* TRANSLATORS: %s is the address of a link that was not followed. */
    g_autofree char *message =
        g_strdup_printf(_("not opened, only a click on its link opens it: %s"), link);
    tarvel_warning(ghtml->host, message);
  }
  return TRUE;
}

namespace {

/* The page's data arrives later: the view shows it as text then, unless it
 * has gone on to another page meanwhile. */
struct GhtmlSource {
  GtkWidget *widget;
  char *uri;
};

void ghtml_on_source_read(GObject *resource, GAsyncResult *result, gpointer data) {
  auto *source = static_cast<GhtmlSource *>(data);
  gsize length = 0;
  g_autofree guchar *bytes =
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, nullptr);
  GHtml *ghtml = ghtml_record(source->widget);
  if (bytes != nullptr && ghtml != nullptr &&
      g_strcmp0(webkit_web_view_get_uri(ghtml->webview), source->uri) == 0) {
    /* Shown as text, every character as it is: no markup read, no script
     * run. The page's address with "view-source:" before it says what the
     * view shows, and keeps the page itself one step back. */
    g_autofree char *valid =
        g_utf8_make_valid(reinterpret_cast<const char *>(bytes), gssize(length));
    g_autofree char *escaped = g_markup_escape_text(valid, -1);
    g_autofree char *html = g_strconcat(GHTML_SOURCE_HEAD, escaped, GHTML_SOURCE_TAIL, nullptr);
    g_autofree char *uri = g_strconcat(GHTML_SOURCE_SCHEME, source->uri, nullptr);
    ghtml_own_page_show(ghtml, html, uri);
  }
  g_object_unref(source->widget);
  g_free(source->uri);
  delete source;
}

} // namespace

extern "C" void ghtml_view_source(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  WebKitWebResource *resource =
      ghtml->webview != nullptr ? webkit_web_view_get_main_resource(ghtml->webview) : nullptr;
  if (resource == nullptr)
    return;
  auto *source = new GhtmlSource{GTK_WIDGET(g_object_ref(widget)),
                                 g_strdup(webkit_web_view_get_uri(ghtml->webview))};
  webkit_web_resource_get_data(resource, nullptr, ghtml_on_source_read, source);
}
