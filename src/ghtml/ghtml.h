/* The ghtml widget: a WebKit web view in a scrolled window, driven only
 * through these functions. Callers hold the scrolled window. Strings passed
 * in are borrowed for the call; no function hands out a string or object
 * that the caller frees. */
#ifndef GHTML_H
#define GHTML_H

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "tarvel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new widget, floating like any GTK widget until a container takes it, or
 * NULL. Its record goes with ghtml_delete, or with the widget when that is
 * destroyed first; ghtml_delete destroys no widget. */
GtkWidget *ghtml_new(Hintor *host);
/* As ghtml_new, but the web view is made only by ghtml_create_view, so that
 * a window can be on screen before WebKit starts. Until then the widget
 * keeps the last page asked for (ghtml_load_url or ghtml_load_html), the
 * zoom and the script switch, and shows them once the view is there; every
 * other call does nothing and answers as a view with no page would. */
GtkWidget *ghtml_new_deferred(Hintor *host);
/* Makes the widget's web view if it has none yet. */
void ghtml_create_view(GtkWidget *widget);
/* 1 once the widget has its web view, 0 before. */
int ghtml_has_view(GtkWidget *widget);
void ghtml_delete(GtkWidget *widget);

void ghtml_load_url(GtkWidget *widget, const char *url);
/* Shows html, a page of the host's own, as what uri holds (uri is not
 * read; NULL stands for no address). The page may link to the host with
 * TARVEL_LINK_SCHEME addresses, which reach tarvel_open; it reaches no file
 * and runs no script of its own. */
void ghtml_load_html(GtkWidget *widget, const char *html, const char *uri);
/* Saves what uri points to into the file at destination_path, replacing it
 * (GTK's file chooser asks the user before a file is replaced): the one way
 * a download starts. 0 when the download started, -1 when it could not; a
 * failure on the way is reported through tarvel_error. */
int ghtml_save_uri(GtkWidget *widget, const char *uri, const char *destination_path);

/* Finds text in the page and shows the match. The same text, with the same
 * case setting, as the last search that found something goes on from that
 * match to the next one (the previous one, backwards) and, without wrap,
 * stays on the last match when there is none further; any other text starts
 * from the top (the bottom, backwards). ghtml_find waits in a nested main
 * loop: 1 found, 0 not found, -1 when WebKit gave no answer within a few
 * seconds (the search is then abandoned). ghtml_find_async calls back from
 * the main loop; ghtml_find_finish then answers 1 or 0, or -1 with the error
 * (G_IO_ERROR_CANCELLED when cancelled; once cancelled, the search's
 * answer is dropped). */
int ghtml_find(GtkWidget *widget, const char *text, int sensitive, int backwards, int wrap);
void ghtml_find_async(GtkWidget *widget, const char *text, int sensitive, int backwards, int wrap,
                      GCancellable *cancellable, GAsyncReadyCallback callback, gpointer data);
int ghtml_find_finish(GtkWidget *widget, GAsyncResult *result, GError **error);
/* Highlights every match of term, whatever its case, and shows the first:
 * on the page now loading (also one asked for before the web view is made)
 * once it is in, else on the page shown. It is a search of the widget's
 * own, answered to no caller, in turn with those of ghtml_find. A later
 * call replaces a term still waiting; NULL or "" drops it. */
void ghtml_find_highlight(GtkWidget *widget, const char *term);

int ghtml_can_go_back(GtkWidget *widget);
int ghtml_can_go_forward(GtkWidget *widget);
int ghtml_go_back(GtkWidget *widget);
int ghtml_go_forward(GtkWidget *widget);

/* Location and title are the web view's own strings and the status the
 * record's: the caller copies what it keeps. Each may be NULL. */
const char *ghtml_get_location(GtkWidget *widget);
const char *ghtml_get_title(GtkWidget *widget);
double ghtml_get_progress(GtkWidget *widget);
const char *ghtml_get_status(GtkWidget *widget);

double ghtml_get_zoom(GtkWidget *widget);
void ghtml_set_zoom(GtkWidget *widget, double zoom);
void ghtml_zoom_in(GtkWidget *widget);
void ghtml_zoom_out(GtkWidget *widget);
void ghtml_zoom_reset(GtkWidget *widget);

void ghtml_copy(GtkWidget *widget);
void ghtml_cut(GtkWidget *widget);
void ghtml_paste(GtkWidget *widget);
void ghtml_undo(GtkWidget *widget);
void ghtml_redo(GtkWidget *widget);
void ghtml_select_all(GtkWidget *widget);
void ghtml_unselect_all(GtkWidget *widget);

/* Shows the current page's HTML as plain text, in place of the page. */
void ghtml_view_source(GtkWidget *widget);

void ghtml_refresh(GtkWidget *widget);
void ghtml_reload(GtkWidget *widget);
void ghtml_stop(GtkWidget *widget);
/* Runs GTK's print dialog over the widget's window and prints the page as
 * chosen there; a failure is reported to the host. */
void ghtml_print(GtkWidget *widget);
void ghtml_execute(GtkWidget *widget, const char *script);

int ghtml_set_enable_javascript(GtkWidget *widget, int enable);
int ghtml_set_proxy(GtkWidget *widget, const char *proxy);
int ghtml_set_user_agent(GtkWidget *widget, const char *user_agent);

/* Not supported: NULL (no icon, message or source) and 0. */
GdkPixbuf *ghtml_get_favicon(GtkWidget *widget);
const char *ghtml_get_link_message(GtkWidget *widget);
int ghtml_get_security(GtkWidget *widget);
const char *ghtml_get_source(GtkWidget *widget);

#ifdef __cplusplus
}
#endif

#endif
