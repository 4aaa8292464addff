/* The ghtml widget: a WebKit web view in a scrolled window behind the
 * ghtml_* functions, reporting to its host through tarvel_*. */
#include "ghtml_record.h"

#include <cctype>
#include <glib/gi18n-lib.h>

#include "corvane.h"

namespace {

constexpr double GHTML_ZOOM_STEP = 0.1;
constexpr double GHTML_ZOOM_MIN = 0.1;

/* Prefixes that make an address complete as it stands, compared with case;
 * "man:" is the program's own scheme of manual pages. */
constexpr const char *GHTML_SCHEMES[] = {"about:",   "file:/",  "ftp://", "http://",
                                         "https://", "mailto:", "man:",   "info:"};

WebKitWebView *ghtml_webview(GtkWidget *widget) {
  return ghtml_record(widget)->webview;
}

/* Runs when the record leaves its widget, by ghtml_delete or with the widget. */
void ghtml_record_release(gpointer data) {
  auto *ghtml = static_cast<GHtml *>(data);
  /* The view can outlive the record, held by whoever took a reference: a
   * signal it emits later must find no handler that looks the record up. */
  if (ghtml->webview != nullptr) {
    g_signal_handlers_disconnect_by_data(ghtml->webview, ghtml->widget);
    g_signal_handlers_disconnect_by_data(ghtml->webview, ghtml);
    ghtml_inspector_forget(ghtml);
    ghtml_own_page_forget(ghtml);
  }
  g_free(ghtml->pending_uri);
  g_free(ghtml->pending_html);
  g_free(ghtml->image_uri);
  g_free(ghtml->link_uri);
  g_free(ghtml->status);
  g_ptr_array_unref(ghtml->host_uris);
  ghtml_policy_forget(ghtml);
  g_free(ghtml->stopped_uri);
  g_free(ghtml->memory_reload_uri);
  object_delete(ghtml);
}

/* A handler runs before the widget's own destroy takes its child down, so the
 * view is still there to be disconnected. */
void ghtml_on_widget_destroy(GtkWidget *widget, gpointer) {
  ghtml_delete(widget);
}

} // namespace

extern "C" GHtml *ghtml_record(GtkWidget *widget) {
  return static_cast<GHtml *>(g_object_get_data(G_OBJECT(widget), GHTML_DATA_KEY));
}

extern "C" void ghtml_replace_string(char **field, const char *value) {
  g_free(*field);
  *field = g_strdup(value);
}

extern "C" char *ghtml_normalise_url(const char *url) {
  const unsigned char *rest = reinterpret_cast<const unsigned char *>(url);
  /* Bytes with the high bit set are never white space, whatever the locale. */
  while (*rest != '\0' && *rest < 0x80 && isspace(*rest))
    rest++;
  const char *text = reinterpret_cast<const char *>(rest);

  for (const char *scheme : GHTML_SCHEMES)
    if (g_str_has_prefix(text, scheme))
      return g_strdup(text);

  const char *prefix = "http://";
  if (text[0] == '/')
    prefix = "file:";
  else if (g_str_has_prefix(text, "ftp"))
    prefix = "ftp://";
  return g_strconcat(prefix, text, nullptr);
}

extern "C" GtkWidget *ghtml_new_deferred(Hintor *host) {
  auto *ghtml = static_cast<GHtml *>(object_new(sizeof(GHtml)));
  if (ghtml == nullptr)
    return nullptr;

  ghtml->host = host;
  ghtml->webview = nullptr;
  ghtml->status = nullptr;
  ghtml->image_uri = nullptr;
  ghtml->link_uri = nullptr;
  ghtml->menu_serial = 0;
  ghtml->host_uris = g_ptr_array_new_with_free_func(g_free);
  ghtml->waiting = g_ptr_array_new_with_free_func(g_object_unref);
  ghtml->unfiltered = FALSE;
  ghtml->own_page_shown = FALSE;
  ghtml->stopped_uri = nullptr;
  ghtml->memory_reload_uri = nullptr;
  ghtml->zoom = 1.0;
  ghtml->javascript = -1;
  ghtml->pending_uri = nullptr;
  ghtml->pending_html = nullptr;
  ghtml->widget = gtk_scrolled_window_new(nullptr, nullptr);
  ghtml->inspector_window = nullptr;
  /* The widget owns the record: it goes with ghtml_delete or with the widget. */
  g_object_set_data_full(G_OBJECT(ghtml->widget), GHTML_DATA_KEY, ghtml, ghtml_record_release);
  g_signal_connect(ghtml->widget, "destroy", G_CALLBACK(ghtml_on_widget_destroy), nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(ghtml->widget), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  return ghtml->widget;
}

extern "C" GtkWidget *ghtml_new(Hintor *host) {
  GtkWidget *widget = ghtml_new_deferred(host);
  if (widget != nullptr)
    ghtml_create_view(widget);
  return widget;
}

extern "C" int ghtml_has_view(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  return ghtml != nullptr && ghtml->webview != nullptr ? 1 : 0;
}

extern "C" void ghtml_delete(GtkWidget *widget) {
  /* GLib takes the record off the widget before it releases it, so nothing
   * finds a released record; a second call finds none and does nothing. */
  g_object_set_data(G_OBJECT(widget), GHTML_DATA_KEY, nullptr);
}

namespace {

/* The host's loads still to be decided on that are kept; a load that
 * another replaced before it was decided on is never asked about. */
constexpr guint GHTML_HOST_LOADS = 8;

/* The host's load: the policy lets it through once, by the address WebKit
 * made of it. */
void ghtml_host_load(GHtml *ghtml, const char *address) {
  g_clear_pointer(&ghtml->stopped_uri, g_free);
  g_object_set_data(G_OBJECT(ghtml->webview), "ghtml-own-uri", nullptr);
  webkit_web_view_load_uri(ghtml->webview, address);
  const char *asked = webkit_web_view_get_uri(ghtml->webview);
  if (asked == nullptr)
    return;
  if (ghtml->host_uris->len == GHTML_HOST_LOADS)
    g_ptr_array_remove_index(ghtml->host_uris, 0);
  g_ptr_array_add(ghtml->host_uris, g_strdup(asked));
}

} // namespace

extern "C" void ghtml_create_view(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr || ghtml->webview != nullptr)
    return;
  ghtml->webview = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(ghtml->webview, "context-menu", G_CALLBACK(ghtml_on_context_menu),
                   ghtml->widget);
  g_signal_connect(ghtml->webview, "create", G_CALLBACK(ghtml_on_create), ghtml->widget);
  /* The host's own links are taken before the page policy sees them. */
  g_signal_connect(ghtml->webview, "load-failed", G_CALLBACK(ghtml_on_load_failed), ghtml->widget);
  g_signal_connect(ghtml->webview, "decide-policy", G_CALLBACK(ghtml_on_host_link), ghtml->widget);
  g_signal_connect(ghtml->webview, "web-process-terminated",
                   G_CALLBACK(ghtml_on_web_process_terminated), ghtml);
  g_signal_connect(ghtml->webview, "load-changed", G_CALLBACK(ghtml_on_load_changed), ghtml);
  ghtml_downloads_watch(webkit_web_view_get_context(ghtml->webview));
  ghtml_policy_attach(ghtml);
  ghtml_follow_connect(ghtml);
  ghtml_input_connect(ghtml);

  webkit_web_view_set_zoom_level(ghtml->webview, ghtml->zoom);
  if (ghtml->javascript >= 0)
    ghtml_set_enable_javascript(widget, ghtml->javascript);
  gtk_container_add(GTK_CONTAINER(ghtml->widget), GTK_WIDGET(ghtml->webview));
  gtk_widget_show(GTK_WIDGET(ghtml->webview));
  /* Focus given to the empty widget was meant for the page. */
  if (gtk_widget_is_focus(ghtml->widget))
    gtk_widget_grab_focus(GTK_WIDGET(ghtml->webview));
}

extern "C" gboolean ghtml_page_waits(GHtml *ghtml) {
  return ghtml->webview == nullptr || ghtml->waiting != nullptr || ghtml_own_page_on_its_way(ghtml);
}

extern "C" void ghtml_show_pending(GHtml *ghtml) {
  g_autofree char *uri = g_steal_pointer(&ghtml->pending_uri);
  g_autofree char *html = g_steal_pointer(&ghtml->pending_html);
  if (html != nullptr)
    ghtml_own_page_show(ghtml, html, uri);
  else if (uri != nullptr)
    ghtml_host_load(ghtml, uri);
}

extern "C" void ghtml_load_url(GtkWidget *widget, const char *url) {
  GHtml *ghtml = ghtml_record(widget);
  if (url != nullptr && ghtml_page_waits(ghtml)) {
    /* Loaded once it may be, unless another page is asked for first. */
    g_free(ghtml->pending_uri);
    ghtml->pending_uri = ghtml_normalise_url(url);
    g_clear_pointer(&ghtml->pending_html, g_free);
  } else if (url != nullptr) {
    g_autofree char *address = ghtml_normalise_url(url);
    ghtml_host_load(ghtml, address);
  }
  tarvel_set_progress(ghtml->host, 0.0);
  tarvel_set_security(ghtml->host, 0);
  const char *status = _("Connecting...");
  ghtml_replace_string(&ghtml->status, status);
  tarvel_set_status(ghtml->host, status);
}

extern "C" int ghtml_can_go_back(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  return webview != nullptr && webkit_web_view_can_go_back(webview) ? 1 : 0;
}

extern "C" int ghtml_can_go_forward(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  return webview != nullptr && webkit_web_view_can_go_forward(webview) ? 1 : 0;
}

extern "C" int ghtml_go_back(GtkWidget *widget) {
  if (!ghtml_can_go_back(widget))
    return 0;
  webkit_web_view_go_back(ghtml_webview(widget));
  return 1;
}

extern "C" int ghtml_go_forward(GtkWidget *widget) {
  if (!ghtml_can_go_forward(widget))
    return 0;
  webkit_web_view_go_forward(ghtml_webview(widget));
  return 1;
}

/* A page that waits to be loaded is the location already, as WebKit
 * answers with an address as soon as it is asked to load it. */
extern "C" const char *ghtml_get_location(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml->pending_uri != nullptr)
    return ghtml->pending_uri;
  return ghtml->webview != nullptr ? webkit_web_view_get_uri(ghtml->webview) : nullptr;
}

extern "C" const char *ghtml_get_title(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  return webview != nullptr ? webkit_web_view_get_title(webview) : nullptr;
}

extern "C" double ghtml_get_progress(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  double progress = webview != nullptr ? webkit_web_view_get_estimated_load_progress(webview) : 0.0;
  return progress == 0.0 ? -1.0 : progress;
}

extern "C" const char *ghtml_get_status(GtkWidget *widget) {
  return ghtml_record(widget)->status;
}

extern "C" double ghtml_get_zoom(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  return webview != nullptr ? webkit_web_view_get_zoom_level(webview) : ghtml_record(widget)->zoom;
}

extern "C" void ghtml_set_zoom(GtkWidget *widget, double zoom) {
  ghtml_record(widget)->zoom = zoom;
  if (WebKitWebView *webview = ghtml_webview(widget))
    webkit_web_view_set_zoom_level(webview, zoom);
}

extern "C" void ghtml_zoom_in(GtkWidget *widget) {
  ghtml_set_zoom(widget, ghtml_get_zoom(widget) + GHTML_ZOOM_STEP);
}

extern "C" void ghtml_zoom_out(GtkWidget *widget) {
  double zoom = ghtml_get_zoom(widget) - GHTML_ZOOM_STEP;
  ghtml_set_zoom(widget, zoom < GHTML_ZOOM_MIN ? GHTML_ZOOM_MIN : zoom);
}

extern "C" void ghtml_zoom_reset(GtkWidget *widget) {
  ghtml_set_zoom(widget, 1.0);
}

namespace {

void ghtml_editing(GtkWidget *widget, const char *command) {
  if (WebKitWebView *webview = ghtml_webview(widget))
    webkit_web_view_execute_editing_command(webview, command);
}

} // namespace

extern "C" void ghtml_copy(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_COPY);
}
extern "C" void ghtml_cut(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_CUT);
}
extern "C" void ghtml_paste(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_PASTE);
}
extern "C" void ghtml_undo(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_UNDO);
}
extern "C" void ghtml_redo(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_REDO);
}
extern "C" void ghtml_select_all(GtkWidget *widget) {
  ghtml_editing(widget, WEBKIT_EDITING_COMMAND_SELECT_ALL);
}
extern "C" void ghtml_unselect_all(GtkWidget *) {}

extern "C" void ghtml_refresh(GtkWidget *widget) {
  if (WebKitWebView *webview = ghtml_webview(widget))
    webkit_web_view_reload(webview);
}

extern "C" void ghtml_reload(GtkWidget *widget) {
  if (WebKitWebView *webview = ghtml_webview(widget))
    webkit_web_view_reload_bypass_cache(webview);
}

extern "C" void ghtml_stop(GtkWidget *widget) {
  if (WebKitWebView *webview = ghtml_webview(widget))
    webkit_web_view_stop_loading(webview);
}

extern "C" void ghtml_execute(GtkWidget *widget, const char *script) {
  WebKitWebView *webview = ghtml_webview(widget);
  if (webview == nullptr)
    return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_view_run_javascript(webview, script, nullptr, nullptr, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

extern "C" int ghtml_set_enable_javascript(GtkWidget *widget, int enable) {
  GHtml *ghtml = ghtml_record(widget);
  ghtml->javascript = enable ? 1 : 0;
  if (ghtml->webview == nullptr)
    return 0;
  /* This WebKit calls the page's script switch "enable-javascript". */
  WebKitSettings *settings = webkit_web_view_get_settings(ghtml->webview);
  g_object_set(settings, "enable-javascript", enable ? TRUE : FALSE, nullptr);
  return 0;
}

extern "C" int ghtml_set_proxy(GtkWidget *, const char *) {
  return -1;
}
extern "C" int ghtml_set_user_agent(GtkWidget *, const char *) {
  return -1;
}
extern "C" GdkPixbuf *ghtml_get_favicon(GtkWidget *) {
  return nullptr;
}
extern "C" const char *ghtml_get_link_message(GtkWidget *) {
  return nullptr;
}
extern "C" int ghtml_get_security(GtkWidget *) {
  return 0;
}
extern "C" const char *ghtml_get_source(GtkWidget *) {
  return nullptr;
}
