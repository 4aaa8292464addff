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
 * releases it, with its strings, on ghtml_delete or when destroyed. */
typedef struct _GHtml {
  Hintor *host;
  GtkWidget *widget;      /* the GtkScrolledWindow handed to callers */
  WebKitWebView *webview; /* NULL until ghtml_create_view */
  GtkWidget *inspector_window;
  /* GLib strings owned by the record (g_free), or NULL. */
  char *status;
  char *image_uri;
  char *link_uri;
  /* Counts the context menus built, so that a closed menu forgets the link
   * it saved, and only that one. */
  guint menu_serial;
  /* The page policy: the addresses the host asked for, as WebKit holds
   * them, each let through once whatever it is (owned strings); the policy
   * decisions asked before the content filter was in place, taken once it
   * is (NULL from then on). */
  GPtrArray *host_uris;
  GPtrArray *waiting;
  /* No content filter could be put in place: pages from files are refused. */
  gboolean unfiltered;
  /* The page on show is one of the host's own (ghtml_own_page_show), whose
   * links to the host a click follows. */
  gboolean own_page_shown;
  /* The stopped page: the page it stands in for, let through once; the page
   * last loaded again after its process ran out of memory. */
  char *stopped_uri;
  char *memory_reload_uri;
  /* Kept for the view until it is made: the zoom and the script switch (-1:
   * as WebKit has it). The last page asked for while pages wait, its
   * address (normalised) and, for a page of the host's own, its HTML
   * (owned strings, or NULL). */
  double zoom;
  int javascript;
  char *pending_uri;
  char *pending_html;
} GHtml;

/* The widget's record, or NULL once it is released. */
GHtml *ghtml_record(GtkWidget *widget);

/* Frees an owned string field and stores a copy of value (NULL empties it). */
void ghtml_replace_string(char **field, const char *value);

/* Address normalisation of ghtml_load_url: a new string the caller frees
 * with g_free. */
char *ghtml_normalise_url(const char *url);

/* Page policy: pages come from the host's documentation directories and
 * schemes, links to the network go to the user's browser, resources from
 * the network are filtered out. */
void ghtml_policy_attach(GHtml *ghtml);
gboolean ghtml_on_decide_policy(WebKitWebView *webview, WebKitPolicyDecision *decision,
                                WebKitPolicyDecisionType type, GHtml *ghtml);
/* Whether a page, or a frame, may go to the address by itself: a
 * documentation file or an empty frame. */
gboolean ghtml_page_allowed(GHtml *ghtml, const char *uri);
/* Whether the address is of one of the host's own schemes, which a page
 * follows only where the user clicked a link (ghtml_user_clicked). */
gboolean ghtml_own_scheme(GHtml *ghtml, const char *uri);
gboolean ghtml_user_clicked(WebKitNavigationAction *action);
/* The content rules for the roots, in WebKit's JSON form; g_free. */
char *ghtml_filter_rules_new(char **roots);
/* The content filter is in place (or cannot be): the waiting decisions are
 * taken, and all later ones at once. */
void ghtml_filter_ready(GHtml *ghtml);
/* Whether a page the host asks for waits: until the view is made and its
 * content filter is in place, so that no navigation is kept waiting inside
 * WebKit; and while a page of the host's own is on its way, which WebKit
 * could show over it. */
gboolean ghtml_page_waits(GHtml *ghtml);
/* Loads the last page asked for while pages waited, if any. */
void ghtml_show_pending(GHtml *ghtml);
/* Refuses the decisions still waiting, for the record's release. */
void ghtml_policy_forget(GHtml *ghtml);
/* How the user's browser is started for a remote link: gtk_show_uri_on_window
 * unless a test puts another function in (NULL restores it). */
typedef gboolean (*GhtmlShowUriFunc)(GtkWindow *parent, const char *uri, guint32 timestamp,
                                     GError **error);
void ghtml_show_uri_override(GhtmlShowUriFunc func);

/* Downloads: those not started by ghtml_save_uri are cancelled. */
void ghtml_downloads_watch(WebKitWebContext *context);
void ghtml_on_download_started(WebKitWebContext *context, WebKitDownload *download, gpointer data);

/* The stopped page, shown when the web process dies. */
char *ghtml_stopped_page_new(const char *uri, WebKitWebProcessTerminationReason reason);
void ghtml_on_web_process_terminated(WebKitWebView *webview,
                                     WebKitWebProcessTerminationReason reason, GHtml *ghtml);
void ghtml_on_load_changed(WebKitWebView *webview, WebKitLoadEvent event, GHtml *ghtml);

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
gboolean ghtml_on_host_link(WebKitWebView *webview, WebKitPolicyDecision *decision,
                            WebKitPolicyDecisionType type, GtkWidget *widget);
/* Whether a page of the host's own is on its way into the view. */
gboolean ghtml_own_page_on_its_way(GHtml *ghtml);
/* Stops waiting for it, for the record's release. */
void ghtml_own_page_forget(GHtml *ghtml);
/* Shows html, a page of the host's own, as the page at uri, in the view. */
void ghtml_own_page_show(GHtml *ghtml, const char *html, const char *uri);
/* Whether uri is where the last page of the host's own was shown, and the
 * host has loaded no page since. */
gboolean ghtml_own_page_at(GHtml *ghtml, const char *uri);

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
