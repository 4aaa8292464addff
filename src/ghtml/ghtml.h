/* The ghtml widget: a WebKit web view in a scrolled window, driven only
 * through these functions. Callers hold the scrolled window. Strings passed
 * in are borrowed for the call; no function hands out a string or object
 * that the caller frees. */
#ifndef GHTML_H
#define GHTML_H

#include <gtk/gtk.h>

#include "tarvel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new widget, floating like any GTK widget until a container takes it, or
 * NULL. Its record goes with ghtml_delete, or with the widget when that is
 * destroyed first; ghtml_delete destroys no widget. */
GtkWidget *ghtml_new(Hintor *host);
void ghtml_delete(GtkWidget *widget);

void ghtml_load_url(GtkWidget *widget, const char *url);
/* Shows html, a page of the host's own, as what uri holds (uri is not
 * read; NULL stands for no address). The page may link to the host with
 * TARVEL_LINK_SCHEME addresses, which reach tarvel_open; it reaches no file
 * and runs no script of its own. */
void ghtml_load_html(GtkWidget *widget, const char *html, const char *uri);
int ghtml_find(GtkWidget *widget, const char *text, int sensitive, int backwards, int wrap);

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

/* Saves what uri holds into the file destination_path (a file name, which is
 * replaced if it exists), as the user asked: 0 once the file is written,
 * -1 when it could not be. Runs the main loop until the download ends. */
int ghtml_save_uri(GtkWidget *ghtml, const char *uri, const char *destination_path);
/* Shows the current page's HTML as plain text, in place of the page. */
void ghtml_view_source(GtkWidget *widget);

void ghtml_refresh(GtkWidget *widget);
void ghtml_reload(GtkWidget *widget);
void ghtml_stop(GtkWidget *widget);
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
