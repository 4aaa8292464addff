/* Printing the page: WebKit's print operation, with GTK's print dialog over
 * the widget's window. */
#include "ghtml_record.h"

#include <glib/gi18n-lib.h>

namespace {

void ghtml_on_print_failed(WebKitPrintOperation *, GError *error, GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr)
    return;
  /* TRANSLATORS: %s is the printing system's own account of the failure. */
  g_autofree char *message = g_strdup_printf(_("The page could not be printed: %s"),
                                             error != nullptr ? error->message : "");
  tarvel_error(ghtml->host, message, 0);
}

/* Printing goes on after the dialog has closed: the operation, and the widget
 * that the failure handler reports through, are held until it is over. */
void ghtml_on_print_finished(WebKitPrintOperation *operation, GtkWidget *widget) {
  g_signal_handlers_disconnect_by_data(operation, widget);
  g_object_unref(operation);
  g_object_unref(widget);
}

} // namespace

extern "C" void ghtml_print(GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml->webview == nullptr)
    return;
  WebKitPrintOperation *operation = webkit_print_operation_new(ghtml->webview);
  g_object_ref(widget);
  g_signal_connect(operation, "failed", G_CALLBACK(ghtml_on_print_failed), widget);
  g_signal_connect(operation, "finished", G_CALLBACK(ghtml_on_print_finished), widget);
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  GtkWindow *parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  if (webkit_print_operation_run_dialog(operation, parent) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    ghtml_on_print_finished(operation, widget);
}
