/* The ghtml widget: a WebKit web view in a scrolled window behind the
 * ghtml_* functions, reporting to its host through tarvel_*. */
#include "ghtml_record.h"

#include <cctype>
#include <glib/gi18n-lib.h>

#include "corvane.h"

namespace {

constexpr double GHTML_ZOOM_STEP = 0.1;
constexpr double GHTML_ZOOM_MIN = 0.1;
/* How long ghtml_find waits for WebKit's answer before it counts as not found. */
constexpr guint GHTML_FIND_TIMEOUT_MS = 3000;

/* Prefixes that make an address complete as it stands, compared with case. */
constexpr const char *GHTML_SCHEMES[] = {"about:",  "file:/",   "ftp://",
                                         "http://", "https://", "mailto:"};

WebKitWebView *ghtml_webview(GtkWidget *widget) {
  return ghtml_record(widget)->webview;
}

/* Runs when the record leaves its widget, by ghtml_delete or with the widget. */
void ghtml_record_release(gpointer data) {
  auto *ghtml = static_cast<GHtml *>(data);
  /* The view can outlive the record, held by whoever took a reference: a
   * signal it emits later must find no handler that looks the record up. */
  g_signal_handlers_disconnect_by_data(ghtml->webview, ghtml->widget);
  ghtml_inspector_forget(ghtml);
  g_free(ghtml->image_uri);
  g_free(ghtml->link_uri);
  g_free(ghtml->status);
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

extern "C" GtkWidget *ghtml_new(Hintor *host) {
  auto *ghtml = static_cast<GHtml *>(object_new(sizeof(GHtml)));
  if (ghtml == nullptr)
    return nullptr;

  ghtml->host = host;
  ghtml->status = nullptr;
  ghtml->image_uri = nullptr;
  ghtml->link_uri = nullptr;
  ghtml->widget = gtk_scrolled_window_new(nullptr, nullptr);
  ghtml->webview = WEBKIT_WEB_VIEW(webkit_web_view_new());
  ghtml->inspector_window = nullptr;
  /* The widget owns the record: it goes with ghtml_delete or with the widget. */
  g_object_set_data_full(G_OBJECT(ghtml->widget), GHTML_DATA_KEY, ghtml, ghtml_record_release);
  g_signal_connect(ghtml->widget, "destroy", G_CALLBACK(ghtml_on_widget_destroy), nullptr);

  g_signal_connect(ghtml->webview, "context-menu", G_CALLBACK(ghtml_on_context_menu),
                   ghtml->widget);
  g_signal_connect(ghtml->webview, "create", G_CALLBACK(ghtml_on_create), ghtml->widget);
  g_signal_connect(ghtml->webview, "load-failed", G_CALLBACK(ghtml_on_load_failed), ghtml->widget);
  g_signal_connect(ghtml->webview, "decide-policy", G_CALLBACK(ghtml_on_decide_policy),
                   ghtml->widget);

  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(ghtml->widget), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(ghtml->widget), GTK_WIDGET(ghtml->webview));
  return ghtml->widget;
}

extern "C" void ghtml_delete(GtkWidget *widget) {
  /* GLib takes the record off the widget before it releases it, so nothing
   * finds a released record; a second call finds none and does nothing. */
  g_object_set_data(G_OBJECT(widget), GHTML_DATA_KEY, nullptr);
}

extern "C" void ghtml_load_url(GtkWidget *widget, const char *url) {
  GHtml *ghtml = ghtml_record(widget);
  if (url != nullptr) {
    g_autofree char *address = ghtml_normalise_url(url);
    webkit_web_view_load_uri(ghtml->webview, address);
  }
  tarvel_set_progress(ghtml->host, 0.0);
  tarvel_set_security(ghtml->host, 0);
  const char *status = _("Connecting...");
  ghtml_replace_string(&ghtml->status, status);
  tarvel_set_status(ghtml->host, status);
}

namespace {

struct GhtmlFindWait {
  GMainLoop *loop;
  int found;
  guint timeout;
};

void ghtml_on_found(WebKitFindController *, guint, GhtmlFindWait *wait) {
  wait->found = 1;
  g_main_loop_quit(wait->loop);
}

void ghtml_on_not_found(WebKitFindController *, GhtmlFindWait *wait) {
  wait->found = 0;
  g_main_loop_quit(wait->loop);
}

gboolean ghtml_on_find_timeout(GhtmlFindWait *wait) {
  wait->timeout = 0;
  g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

} // namespace

extern "C" int ghtml_find(GtkWidget *widget, const char *text, int sensitive, int backwards,
                          int wrap) {
  WebKitFindController *controller = webkit_web_view_get_find_controller(ghtml_webview(widget));
  guint32 options = WEBKIT_FIND_OPTIONS_NONE;
  if (!sensitive)
    options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
  if (backwards)
    options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  if (wrap)
    options |= WEBKIT_FIND_OPTIONS_WRAP_AROUND;

  /* WebKit answers later through signals; wait for it, for a bounded time. */
  GhtmlFindWait wait = {g_main_loop_new(nullptr, FALSE), 0, 0};
  gulong found = g_signal_connect(controller, "found-text", G_CALLBACK(ghtml_on_found), &wait);
  gulong failed =
      g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(ghtml_on_not_found), &wait);
  wait.timeout = g_timeout_add(GHTML_FIND_TIMEOUT_MS, G_SOURCE_FUNC(ghtml_on_find_timeout), &wait);

  webkit_find_controller_search(controller, text, options, G_MAXUINT);
  g_main_loop_run(wait.loop);

  if (wait.timeout != 0)
    g_source_remove(wait.timeout);
  g_signal_handler_disconnect(controller, found);
  g_signal_handler_disconnect(controller, failed);
  g_main_loop_unref(wait.loop);
  return wait.found;
}

extern "C" int ghtml_can_go_back(GtkWidget *widget) {
  return webkit_web_view_can_go_back(ghtml_webview(widget)) ? 1 : 0;
}

extern "C" int ghtml_can_go_forward(GtkWidget *widget) {
  return webkit_web_view_can_go_forward(ghtml_webview(widget)) ? 1 : 0;
}

extern "C" int ghtml_go_back(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  if (!webkit_web_view_can_go_back(webview))
    return 0;
  webkit_web_view_go_back(webview);
  return 1;
}

extern "C" int ghtml_go_forward(GtkWidget *widget) {
  WebKitWebView *webview = ghtml_webview(widget);
  if (!webkit_web_view_can_go_forward(webview))
    return 0;
  webkit_web_view_go_forward(webview);
  return 1;
}

extern "C" const char *ghtml_get_location(GtkWidget *widget) {
  return webkit_web_view_get_uri(ghtml_webview(widget));
}

extern "C" const char *ghtml_get_title(GtkWidget *widget) {
  return webkit_web_view_get_title(ghtml_webview(widget));
}

extern "C" double ghtml_get_progress(GtkWidget *widget) {
  double progress = webkit_web_view_get_estimated_load_progress(ghtml_webview(widget));
  return progress == 0.0 ? -1.0 : progress;
}

extern "C" const char *ghtml_get_status(GtkWidget *widget) {
  return ghtml_record(widget)->status;
}

extern "C" double ghtml_get_zoom(GtkWidget *widget) {
  return webkit_web_view_get_zoom_level(ghtml_webview(widget));
}

extern "C" void ghtml_set_zoom(GtkWidget *widget, double zoom) {
  webkit_web_view_set_zoom_level(ghtml_webview(widget), zoom);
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
  webkit_web_view_execute_editing_command(ghtml_webview(widget), command);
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
  webkit_web_view_reload(ghtml_webview(widget));
}

extern "C" void ghtml_reload(GtkWidget *widget) {
  webkit_web_view_reload_bypass_cache(ghtml_webview(widget));
}

extern "C" void ghtml_stop(GtkWidget *widget) {
  webkit_web_view_stop_loading(ghtml_webview(widget));
}

namespace {

void ghtml_on_print_failed(WebKitPrintOperation *, GError *error, GHtml *ghtml) {
  tarvel_error(ghtml->host, error->message, -1);
}

} // namespace

extern "C" void ghtml_print(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  WebKitPrintOperation *operation = webkit_print_operation_new(ghtml->webview);
  g_signal_connect(operation, "failed", G_CALLBACK(ghtml_on_print_failed), ghtml);
  /* The operation prints after the dialog has gone, and goes when it is done. */
  g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  if (webkit_print_operation_run_dialog(operation,
                                        GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    g_object_unref(operation);
}

namespace {

struct GhtmlSaveWait {
  GMainLoop *loop;
  bool failed;
};

void ghtml_on_save_failed(WebKitDownload *, GError *, GhtmlSaveWait *wait) {
  wait->failed = true;
}

void ghtml_on_save_finished(WebKitDownload *, GhtmlSaveWait *wait) {
  g_main_loop_quit(wait->loop);
}

} // namespace

extern "C" int ghtml_save_uri(GtkWidget *ghtml, const char *uri, const char *destination_path) {
  if (uri == nullptr || destination_path == nullptr)
    return -1;
  g_autofree char *destination = g_filename_to_uri(destination_path, nullptr, nullptr);
  if (destination == nullptr)
    return -1;
  WebKitDownload *download = webkit_web_view_download_uri(ghtml_webview(ghtml), uri);
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, destination);
  /* A download reports its end later, through signals; the caller waits for it. */
  GhtmlSaveWait wait = {g_main_loop_new(nullptr, FALSE), false};
  gulong failed = g_signal_connect(download, "failed", G_CALLBACK(ghtml_on_save_failed), &wait);
  gulong finished =
      g_signal_connect(download, "finished", G_CALLBACK(ghtml_on_save_finished), &wait);
  g_main_loop_run(wait.loop);
  g_signal_handler_disconnect(download, failed);
  g_signal_handler_disconnect(download, finished);
  g_main_loop_unref(wait.loop);
  g_object_unref(download);
  return wait.failed ? -1 : 0;
}

extern "C" void ghtml_execute(GtkWidget *widget, const char *script) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_view_run_javascript(ghtml_webview(widget), script, nullptr, nullptr, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

extern "C" int ghtml_set_enable_javascript(GtkWidget *widget, int enable) {
  /* This WebKit calls the page's script switch "enable-javascript". */
  WebKitSettings *settings = webkit_web_view_get_settings(ghtml_webview(widget));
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
