/* The page's own context menu. */
#include "ghtml_record.h"

extern "C" gboolean ghtml_on_context_menu(WebKitWebView *, WebKitContextMenu *, GdkEvent *,
                                          WebKitHitTestResult *, GtkWidget *) {
  return FALSE;
}
