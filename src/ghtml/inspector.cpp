/* The web inspector and the answer to a page's request for a new window. */
#include "ghtml_record.h"

extern "C" GtkWidget *ghtml_on_create(WebKitWebView *, WebKitNavigationAction *, GtkWidget *) {
  Hintor *host = tarvel_new(nullptr);
  if (host == nullptr)
    return nullptr;
  GtkWidget *view = tarvel_get_view(host);
  if (view == nullptr) {
    tarvel_delete(host);
    return nullptr;
  }
  return GTK_WIDGET(ghtml_record(view)->webview);
}
