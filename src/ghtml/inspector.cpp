/* The web inspector and the answer to a page's request for a new window. */
#include "ghtml_record.h"

#include <glib/gi18n-lib.h>

namespace {

// Opens WebKit's inspector for a page in a top-level window of its own, and supplies the view when
// a page asks for a new window. ghtml_on_inspect connects the handlers and asks WebKit to show the
// inspector; the window is made only when WebKit answers with "open-window" or "attach", which
// both end in ghtml_on_inspect_web_view. Closing that window hides it, so the record's
// inspector_window can be used again. For a new window, ghtml_on_create makes a second host and
// hands back its view, and "ready-to-show" later sizes and shows that host.
constexpr int GHTML_INSPECTOR_WIDTH = 800;
constexpr int GHTML_INSPECTOR_HEIGHT = 600;
/* Set on the view once the record's handlers are on its inspector. */
constexpr const char *GHTML_INSPECTOR_KEY = "ghtml-inspector";

// The inspected address can change before there is a window to name, so this then does nothing;
// ghtml_on_inspect_web_view calls it once the window is made.
void ghtml_inspector_set_title(GHtml *ghtml, WebKitWebInspector *inspector) {
  if (ghtml->inspector_window == nullptr)
    return;
  g_autofree char *title =
      ghtml_inspector_title_new(webkit_web_inspector_get_inspected_uri(inspector));
  gtk_window_set_title(GTK_WINDOW(ghtml->inspector_window), title);
}

/* The inspector, if the record's handlers are on it; asking WebKit would make one. */
WebKitWebInspector *ghtml_inspector_connected(GHtml *ghtml) {
  return static_cast<WebKitWebInspector *>(
      g_object_get_data(G_OBJECT(ghtml->webview), GHTML_INSPECTOR_KEY));
}

/* The inspector's view moves into our window; it may still sit elsewhere. */
void ghtml_inspector_adopt(GHtml *ghtml, GtkWidget *view) {
  GtkWidget *parent = gtk_widget_get_parent(view);
  if (parent == ghtml->inspector_window)
    return;
  // A GtkBin holds one child, so a view left from before has to go before another is added.
  GtkWidget *old = gtk_bin_get_child(GTK_BIN(ghtml->inspector_window));
  if (old != nullptr)
    gtk_container_remove(GTK_CONTAINER(ghtml->inspector_window), old);
  // Removing the view drops its parent's reference, which may be the last; this one keeps it alive
  // between the two containers.
  g_object_ref(view);
  if (parent != nullptr)
    gtk_container_remove(GTK_CONTAINER(parent), view);
  gtk_container_add(GTK_CONTAINER(ghtml->inspector_window), view);
  g_object_unref(view);
}

} // namespace

// With uri "x" the untranslated title is "WebKit Web Inspector - x"; with NULL both later parts
// are empty and the name stands alone.
extern "C" char *ghtml_inspector_title_new(const char *uri) {
  return g_strdup_printf("%s%s%s", _("WebKit Web Inspector"), uri != nullptr ? " - " : "",
                         uri != nullptr ? uri : "");
}

extern "C" void ghtml_on_inspect(GHtml *ghtml) {
  /* Null unless a link menu was closed without a choice. */
  const char *address = ghtml->link_uri;
  WebKitWebInspector *inspector;
  if (ghtml->inspector_window == nullptr) {
    // WebKit offers its inspector only with this setting on, so it is set before the inspector is
    // shown.
    g_object_set(webkit_web_view_get_settings(ghtml->webview), "enable-developer-extras", TRUE,
                 nullptr);
    tarvel_open(ghtml->host, address);
    inspector = webkit_web_view_get_inspector(ghtml->webview);
    /* Until the window exists every call comes here; one set of handlers is enough. */
    if (ghtml_inspector_connected(ghtml) == nullptr) {
      g_signal_connect(inspector, "open-window", G_CALLBACK(ghtml_on_inspect_web_view), ghtml);
      g_signal_connect(inspector, "bring-to-front", G_CALLBACK(ghtml_on_inspector_show), ghtml);
      g_signal_connect(inspector, "notify::inspected-uri", G_CALLBACK(ghtml_on_inspected_uri),
                       ghtml);
      g_signal_connect(inspector, "closed", G_CALLBACK(ghtml_on_inspector_closed), ghtml);
      g_signal_connect(inspector, "attach", G_CALLBACK(ghtml_on_inspector_attach), ghtml);
      // A mark without a reference: the inspector belongs to the view. Without it, a second call
      // before the window exists would connect each handler twice.
      g_object_set_data(G_OBJECT(ghtml->webview), GHTML_INSPECTOR_KEY, inspector);
    }
  } else {
    tarvel_open(ghtml->host, address);
    inspector = webkit_web_view_get_inspector(ghtml->webview);
  }
  // This sets off the signals that build the window, so the handlers must be connected by now.
  webkit_web_inspector_show(inspector);
  // address points into this string, so it is freed only after tarvel_open has had it.
  g_clear_pointer(&ghtml->link_uri, g_free);
}

// TRUE tells WebKit the request is handled, so that it opens no window itself.
extern "C" gboolean ghtml_on_inspect_web_view(WebKitWebInspector *inspector, GHtml *ghtml) {
  if (ghtml->inspector_window == nullptr) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    ghtml->inspector_window = window;
    gtk_window_set_default_size(GTK_WINDOW(window), GHTML_INSPECTOR_WIDTH, GHTML_INSPECTOR_HEIGHT);
    gtk_window_set_title(GTK_WINDOW(window), _("WebKit Web Inspector"));
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(ghtml_on_inspector_delete), ghtml);
    /* A top-level window goes with no container: it goes with the view it inspects. */
    g_signal_connect_object(ghtml->webview, "destroy", G_CALLBACK(gtk_widget_destroy), window,
                            G_CONNECT_SWAPPED);
    ghtml_inspector_set_title(ghtml, inspector);
  }
  GtkWidget *view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
  ghtml_inspector_adopt(ghtml, view);
  gtk_widget_show(view);
  gtk_window_present(GTK_WINDOW(ghtml->inspector_window));
  return TRUE;
}

// FALSE, before there is a window, leaves the request to WebKit.
extern "C" gboolean ghtml_on_inspector_show(WebKitWebInspector *, GHtml *ghtml) {
  if (ghtml->inspector_window == nullptr)
    return FALSE;
  gtk_window_present(GTK_WINDOW(ghtml->inspector_window));
  return TRUE;
}

extern "C" gboolean ghtml_on_inspector_attach(WebKitWebInspector *inspector, GHtml *ghtml) {
  /* WebKit opens the inspector attached when the page is tall enough; it keeps its own window. */
  return ghtml_on_inspect_web_view(inspector, ghtml);
}

extern "C" void ghtml_on_inspector_closed(WebKitWebInspector *, GHtml *ghtml) {
  if (ghtml->inspector_window != nullptr)
    gtk_widget_hide(ghtml->inspector_window);
}

// TRUE stops GTK's default handling, which would destroy the window while the record still points
// to it.
extern "C" gboolean ghtml_on_inspector_delete(GHtml *ghtml) {
  gtk_widget_hide(ghtml->inspector_window);
  return TRUE;
}

extern "C" void ghtml_on_inspected_uri(WebKitWebInspector *inspector, GParamSpec *, GHtml *ghtml) {
  ghtml_inspector_set_title(ghtml, inspector);
}

extern "C" void ghtml_inspector_forget(GHtml *ghtml) {
  /* The view, and with it the inspector, outlives the record: the record's handlers go first. */
  WebKitWebInspector *inspector = ghtml_inspector_connected(ghtml);
  if (inspector != nullptr)
    g_signal_handlers_disconnect_by_data(inspector, ghtml);
  g_object_set_data(G_OBJECT(ghtml->webview), GHTML_INSPECTOR_KEY, nullptr);
  // Only handlers whose data is the record go; the view's "destroy" connection carries the window
  // instead, so the window still goes with the view.
  if (ghtml->inspector_window != nullptr)
    g_signal_handlers_disconnect_by_data(ghtml->inspector_window, ghtml);
}

// NULL gives the page no window; a host that has no view is deleted first, as nothing else would
// hold it.
extern "C" GtkWidget *ghtml_on_create(WebKitWebView *, WebKitNavigationAction *, GtkWidget *) {
  Hintor *host = tarvel_new(nullptr);
  if (host == nullptr)
    return nullptr;
  GtkWidget *view = tarvel_get_view(host);
  if (view == nullptr) {
    tarvel_delete(host);
    return nullptr;
  }
  WebKitWebView *webview = ghtml_record(view)->webview;
  g_signal_connect(webview, "ready-to-show", G_CALLBACK(ghtml_on_ready_to_show), view);
  return GTK_WIDGET(webview);
}

extern "C" void ghtml_window_properties_apply(Hintor *host, WebKitWindowProperties *properties) {
  /* Anything that can't be read counts as 0. */
  GdkRectangle *geometry = nullptr;
  // g_object_get hands out a copy of the rectangle, which is freed below once its numbers are
  // read.
  g_object_get(properties, "geometry", &geometry, nullptr);
  int width = geometry != nullptr ? geometry->width : 0;
  int height = geometry != nullptr ? geometry->height : 0;
  if (geometry != nullptr)
    g_boxed_free(GDK_TYPE_RECTANGLE, geometry);
  // Both sides must be positive: 640 by 0 leaves the host's size alone.
  if (width > 0 && height > 0)
    tarvel_resize(host, width, height);

  gboolean fullscreen = FALSE;
  g_object_get(properties, "fullscreen", &fullscreen, nullptr);
  // Full screen is only ever switched on here, while the three bars below are set either way.
  if (fullscreen == 1)
    tarvel_set_fullscreen(host, 1);

  gboolean menubar = FALSE;
  g_object_get(properties, "menubar-visible", &menubar, nullptr);
  tarvel_show_menubar(host, menubar);
  gboolean toolbar = FALSE;
  g_object_get(properties, "toolbar-visible", &toolbar, nullptr);
  tarvel_show_toolbar(host, toolbar);
  gboolean statusbar = FALSE;
  g_object_get(properties, "statusbar-visible", &statusbar, nullptr);
  tarvel_show_statusbar(host, statusbar);

  // Shown last, so that the window appears with its size and bars already settled.
  tarvel_show_window(host, 1);
}

extern "C" void ghtml_on_ready_to_show(WebKitWebView *webview, GtkWidget *widget) {
  ghtml_window_properties_apply(ghtml_record(widget)->host,
                                webkit_web_view_get_window_properties(webview));
}
