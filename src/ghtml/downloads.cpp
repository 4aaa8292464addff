/* Downloads: only those the user asked for, to the file the user chose.
 * Any other download WebKit starts is cancelled before it writes a byte. */
#include "ghtml_record.h"

#include <glib/gi18n-lib.h>

namespace {

/* Set on a download that ghtml_save_uri started. */
constexpr const char *GHTML_ASKED_KEY = "ghtml-asked";
/* Set on a web context once its downloads are watched. */
constexpr const char *GHTML_WATCHED_KEY = "ghtml-downloads";

/* The download ghtml_save_uri is starting, for WebKit may announce it before
 * the call returns it. */
const char *ghtml_asking_uri = nullptr;

/* The host of the view a download belongs to, or NULL. */
Hintor *ghtml_download_host(WebKitDownload *download) {
  WebKitWebView *webview = webkit_download_get_web_view(download);
  /* The widget holds the view, maybe through a viewport. */
  for (GtkWidget *widget = GTK_WIDGET(webview); widget != nullptr;
       widget = gtk_widget_get_parent(widget))
    if (GHtml *ghtml = ghtml_record(widget))
      return ghtml->host;
  return nullptr;
}

const char *ghtml_download_uri(WebKitDownload *download) {
  WebKitURIRequest *request = webkit_download_get_request(download);
  const char *uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

void ghtml_on_download_failed(WebKitDownload *download, GError *error, gpointer) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    return;
  /* TRANSLATORS: the first %s is an address, the second why saving failed. */
  const char *format = _("%s could not be saved: %s");
  g_autofree char *message = g_strdup_printf(format, ghtml_download_uri(download), error->message);
  Hintor *host = ghtml_download_host(download);
  if (host != nullptr)
    tarvel_error(host, message, -1);
  else
    tarvel_warning(nullptr, message);
}

/* "finished" follows "failed" too: the reference taken at the start goes. */
void ghtml_on_download_finished(WebKitDownload *download, gpointer) {
  g_object_unref(download);
}

} // namespace

extern "C" void ghtml_on_download_started(WebKitWebContext *, WebKitDownload *download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), GHTML_ASKED_KEY) != nullptr)
    return;
  if (ghtml_asking_uri != nullptr) {
    g_object_set_data(G_OBJECT(download), GHTML_ASKED_KEY, GINT_TO_POINTER(1));
    return;
  }
  /* The destination is decided after this signal, so nothing is written. */
  g_autofree char *uri = g_strdup(ghtml_download_uri(download));
  Hintor *host = ghtml_download_host(download);
  webkit_download_cancel(download);
  /* TRANSLATORS: %s is the address of a file that a page tried to download. */
  g_autofree char *message = g_strdup_printf(_("download refused: %s"), uri);
  tarvel_warning(host, message);
}

extern "C" void ghtml_downloads_watch(WebKitWebContext *context) {
  if (g_object_get_data(G_OBJECT(context), GHTML_WATCHED_KEY) != nullptr)
    return;
  g_object_set_data(G_OBJECT(context), GHTML_WATCHED_KEY, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(ghtml_on_download_started), nullptr);
}

extern "C" int ghtml_save_uri(GtkWidget *widget, const char *uri, const char *destination_path) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml->webview == nullptr || uri == nullptr || destination_path == nullptr)
    return -1;
  g_autoptr(GError) error = nullptr;
  g_autofree char *destination = g_filename_to_uri(destination_path, nullptr, &error);
  if (destination == nullptr) {
    tarvel_error(ghtml->host, error->message, -1);
    return -1;
  }
  ghtml_asking_uri = uri;
  WebKitDownload *download = webkit_web_view_download_uri(ghtml->webview, uri);
  ghtml_asking_uri = nullptr;
  if (download == nullptr)
    return -1;
  g_object_set_data(G_OBJECT(download), GHTML_ASKED_KEY, GINT_TO_POINTER(1));
  /* The file chooser has asked before an existing file is replaced. Set
   * before the transfer starts, the destination is kept: the name the server
   * suggests is never used. */
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, destination);
  g_signal_connect(download, "failed", G_CALLBACK(ghtml_on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(ghtml_on_download_finished), nullptr);
  return 0;
}
