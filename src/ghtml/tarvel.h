/* The browser host interface: how the web view widget reports to, and asks
 * things of, the window that holds it. The help window implements it; its
 * record is the host record passed first to every call. Strings passed in
 * are borrowed for the call; what is handed out (tarvel_prompt's answer, the
 * page sources) is the caller's to free. */
#ifndef TARVEL_H
#define TARVEL_H

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _Hintor Hintor;

/* Messages (a dialog over the window, or standard error without one). */
int tarvel_error(Hintor *hintor, const char *message, int code);
void tarvel_warning(Hintor *hintor, const char *message);
void tarvel_console_message(Hintor *hintor, const char *message, const char *source, long line);

/* Host records. tarvel_new hands out a record that the caller releases with
 * tarvel_delete; tarvel_get_view answers the view the record holds, or NULL. */
Hintor *tarvel_new(const char *url);
void tarvel_delete(Hintor *hintor);
GtkWidget *tarvel_get_view(Hintor *hintor);

/* Window state. */
void tarvel_set_favicon(Hintor *hintor, GdkPixbuf *icon);
void tarvel_set_fullscreen(Hintor *hintor, int fullscreen);
void tarvel_set_location(Hintor *hintor, const char *url);
void tarvel_set_progress(Hintor *hintor, double progress);
void tarvel_set_security(Hintor *hintor, int security);
void tarvel_set_status(Hintor *hintor, const char *status);
void tarvel_set_title(Hintor *hintor, const char *title);
/* Whether the view's history has a page before and after the current one;
 * the view reports it whenever its history changes. */
void tarvel_set_history(Hintor *hintor, int can_go_back, int can_go_forward);
/* A page's load is committed: a page at url with its title so far (either
 * may be NULL; the title may come later, through tarvel_set_title), or, with
 * a NULL url, a page of the host's own (ghtml_load_html) or the stopped
 * page. */
void tarvel_page_shown(Hintor *hintor, const char *url, const char *title);
void tarvel_resize(Hintor *hintor, int width, int height);
void tarvel_show_console(Hintor *hintor);
void tarvel_show_location(Hintor *hintor, int show);
void tarvel_show_menubar(Hintor *hintor, int show);
void tarvel_show_statusbar(Hintor *hintor, int show);
void tarvel_show_toolbar(Hintor *hintor, int show);
void tarvel_show_window(Hintor *hintor, int show);

/* Questions: 0 when answered, 1 when closed without an answer (and *answer
 * left as it was). The answer of tarvel_prompt is a new string that the
 * caller frees with g_free. */
int tarvel_confirm(Hintor *hintor, const char *message, int *answer);
int tarvel_prompt(Hintor *hintor, const char *message, const char *value, char **answer);

/* Where pages may come from: the documentation directories the host reads,
 * as absolute paths, and the URI schemes of the host's own pages (without
 * the colon). Each a new NULL-terminated array, freed with g_strfreev. */
char **tarvel_get_page_roots(Hintor *hintor);
char **tarvel_get_page_schemes(Hintor *hintor);

/* The scheme of the host's own links ("hintor:..."): a page that the view
 * shows for the host links back to it with them, and a click on one calls
 * tarvel_follow_link with its address. */
#define TARVEL_LINK_SCHEME "hintor"
void tarvel_follow_link(Hintor *hintor, const char *url);

/* A page failed to load (a file that is not there, or cannot be read);
 * reason is the web view's own account of it, or NULL. Answers 1 when the
 * host showed a page of its own in its place, 0 to let the view show its
 * default. */
int tarvel_load_failed(Hintor *hintor, const char *url, const char *reason);

/* Commands the page asks of the window. */
void tarvel_copy(Hintor *hintor);
int tarvel_download(Hintor *hintor, const char *url, const char *filename);
void tarvel_find(Hintor *hintor, const char *text);
int tarvel_go_back(Hintor *hintor);
int tarvel_go_forward(Hintor *hintor);
void tarvel_open(Hintor *hintor, const char *url);
void tarvel_open_tab(Hintor *hintor, const char *url);
void tarvel_print(Hintor *hintor);
void tarvel_refresh(Hintor *hintor);
void tarvel_save_dialog(Hintor *hintor);
void tarvel_select_all(Hintor *hintor);
void tarvel_view_source(Hintor *hintor);

#ifdef __cplusplus
}
#endif

#endif
