/* The widget's own record and handlers, shared by the widget's files (and
 * their tests) but not by its callers. */
#ifndef GHTML_RECORD_H
#define GHTML_RECORD_H

#include <webkit2/webkit2.h>

#include "ghtml.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GHTML_DATA_KEY "ghtml"

/* One per widget, from object_new; the widget owns it under GHTML_DATA_KEY and
 * releases it, with its three strings, on ghtml_delete or when destroyed. */
typedef struct _GHtml {
  Hintor *host;
  GtkWidget *widget; /* the GtkScrolledWindow handed to callers */
  WebKitWebView *webview;
  GtkWidget *inspector_window;
  /* GLib strings owned by the record (g_free), or NULL. */
  char *status;
  char *image_uri;
  char *link_uri;
} GHtml;

/* The widget's record, or NULL once it is released. */
GHtml *ghtml_record(GtkWidget *widget);

/* Frees an owned string field and stores a copy of value (NULL empties it). */
void ghtml_replace_string(char **field, const char *value);

/* Address normalisation of ghtml_load_url: a new string the caller frees
 * with g_free. */
char *ghtml_normalise_url(const char *url);

/* Context menu. */
gboolean ghtml_on_context_menu(WebKitWebView *webview, WebKitContextMenu *proposed, GdkEvent *event,
                               WebKitHitTestResult *hit, GtkWidget *widget);
GtkWidget *ghtml_context_menu_build(GHtml *ghtml, WebKitHitTestResult *hit);
void ghtml_on_open_link(GHtml *ghtml);
void ghtml_on_view_image(GHtml *ghtml);
void ghtml_on_open_tab(GHtml *ghtml);
void ghtml_on_open_window(GHtml *ghtml);
void ghtml_on_save_link(GHtml *ghtml);
void ghtml_on_copy_link(GHtml *ghtml);
void ghtml_on_save_image(GHtml *ghtml);

/* Pages of the host's own: a failed load offered to the host, and the
 * navigations to the host's links handed to it. */
gboolean ghtml_on_load_failed(WebKitWebView *webview, WebKitLoadEvent event, const char *uri,
                              GError *error, GtkWidget *widget);
gboolean ghtml_on_decide_policy(WebKitWebView *webview, WebKitPolicyDecision *decision,
                                WebKitPolicyDecisionType type, GtkWidget *widget);
/* A load of uri was asked for: it wins over a page of the host's own still
 * on its way. */
void ghtml_own_page_superseded(GtkWidget *widget, const char *uri);

/* Inspector and new-window requests. */
void ghtml_on_inspect(GHtml *ghtml);
GtkWidget *ghtml_on_create(WebKitWebView *webview, WebKitNavigationAction *action,
                           GtkWidget *widget);
void ghtml_on_ready_to_show(WebKitWebView *webview, GtkWidget *widget);
/* WebKit asks for a window of the inspector's own ("open-window") and for it
 * to be raised ("bring-to-front"); both answer TRUE when they did it. */
gboolean ghtml_on_inspect_web_view(WebKitWebInspector *inspector, GHtml *ghtml);
gboolean ghtml_on_inspector_show(WebKitWebInspector *inspector, GHtml *ghtml);
void ghtml_on_inspector_closed(WebKitWebInspector *inspector, GHtml *ghtml);
/* Attached or not, as WebKit sees it, the inspector stays in its own window. */
gboolean ghtml_on_inspector_attach(WebKitWebInspector *inspector, GHtml *ghtml);
gboolean ghtml_on_inspector_delete(GHtml *ghtml);
void ghtml_on_inspected_uri(WebKitWebInspector *inspector, GParamSpec *pspec, GHtml *ghtml);
/* Takes the record's handlers off the inspector and its window, for ghtml_delete. */
void ghtml_inspector_forget(GHtml *ghtml);
/* The inspector window's title for the inspected address (may be NULL); g_free. */
char *ghtml_inspector_title_new(const char *uri);
/* Applies the window properties a page asked for to the host's window. */
void ghtml_window_properties_apply(Hintor *host, WebKitWindowProperties *properties);

/* Test seam: how long ghtml_find waits, in milliseconds; 0 restores the
 * program's bound. */
void ghtml_find_set_timeout(guint ms);

/* The page's title and history reported to the host as they change. */
void ghtml_follow_connect(GHtml *ghtml);
/* Control with the wheel, and Tab into the page. */
void ghtml_input_connect(GHtml *ghtml);

#ifdef __cplusplus
}
#endif

#endif
