/* Input the page view handles before WebKit does: Control with the wheel
 * zooms, and Tab into the page goes straight to its first (or last) link. */
#include "ghtml_record.h"

namespace {

constexpr const char *GHTML_WHEEL_KEY = "ghtml-wheel";

/* One zoom step for each whole unit of scrolling; a touchpad's fractions of
 * a unit add up first. */
gboolean ghtml_on_scroll(GtkWidget *webview, GdkEventScroll *event, GtkWidget *widget) {
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK)
    return FALSE;
  int steps = 0;
  if (event->direction == GDK_SCROLL_UP) {
    steps = -1;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    steps = 1;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    auto *pending = static_cast<double *>(g_object_get_data(G_OBJECT(webview), GHTML_WHEEL_KEY));
    if (pending == nullptr) {
      pending = g_new0(double, 1);
      g_object_set_data_full(G_OBJECT(webview), GHTML_WHEEL_KEY, pending, g_free);
    }
    *pending += event->delta_y;
    steps = static_cast<int>(*pending);
    *pending -= steps;
  } else {
    return FALSE;
  }
  for (; steps < 0; steps++)
    ghtml_zoom_in(widget);
  for (; steps > 0; steps--)
    ghtml_zoom_out(widget);
  return TRUE;
}

bool ghtml_is_tab(const GdkEvent *event) {
  if (event == nullptr || event->type != GDK_KEY_PRESS)
    return false;
  guint key = event->key.keyval;
  return key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab;
}

/* WebKit takes the keyboard focus as a whole page with nothing in it
 * focused, a stop that shows nothing; given the Tab that brought the focus
 * in, it moves on to the page's first link (the last, backwards), or out of
 * a page that has none. */
gboolean ghtml_on_focus(GtkWidget *webview, GtkDirectionType direction, GtkWidget *) {
  if (gtk_widget_has_focus(webview) ||
      (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD))
    return FALSE;
  gtk_widget_grab_focus(webview);
  g_autoptr(GdkEvent) event = gtk_get_current_event();
  if (ghtml_is_tab(event) && gtk_widget_get_window(webview) != nullptr) {
    g_autoptr(GdkEvent) tab = gdk_event_copy(event);
    g_set_object(&tab->key.window, gtk_widget_get_window(webview));
    gtk_widget_event(webview, tab);
  }
  return TRUE;
}

/* The keyboard focus asked of the widget goes to the page inside it: the
 * scrolled window itself would hold the keys and show nothing. */
void ghtml_on_grab_focus(GtkWidget *widget, gpointer) {
  if (GtkWidget *webview = gtk_bin_get_child(GTK_BIN(widget))) {
    if (GTK_IS_VIEWPORT(webview))
      webview = gtk_bin_get_child(GTK_BIN(webview));
    if (webview != nullptr)
      gtk_widget_grab_focus(webview);
  }
}

} // namespace

extern "C" void ghtml_input_connect(GHtml *ghtml) {
  gtk_widget_set_can_focus(ghtml->widget, FALSE);
  g_signal_connect(ghtml->widget, "grab-focus", G_CALLBACK(ghtml_on_grab_focus), nullptr);
  g_signal_connect(ghtml->webview, "scroll-event", G_CALLBACK(ghtml_on_scroll), ghtml->widget);
  g_signal_connect(ghtml->webview, "focus", G_CALLBACK(ghtml_on_focus), ghtml->widget);
}
