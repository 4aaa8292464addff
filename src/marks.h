/* Bookmarks and history in the help window: the lists every window of the
 * process shares, the page on show, and the commands, menus and windows
 * that show them. */
#ifndef HINTOR_MARKS_WINDOW_H
#define HINTOR_MARKS_WINDOW_H

#include <gtk/gtk.h>

#include "hintor.h"
#include "mark_store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The window's part: its menus, dialogs and the page on show. */
typedef struct _MarksWindow MarksWindow;

/* Made by hintor_new once the menu bar exists; reads nothing. */
void marks_window_new(Hintor *hintor);
/* Once the window's first frame is on screen: the lists are read in the
 * background (at once for the first window of the process). */
void marks_window_start(Hintor *hintor);
/* By hintor_delete: the last window of the process writes what is left. */
void marks_window_free(Hintor *hintor);

/* A page finished loading in the window's view: a documentation page at
 * url (recorded in the history), or, with a NULL url, a page of the
 * program's own (recorded nowhere). */
void marks_page_shown(Hintor *hintor, const char *url, const char *title);
/* The page's title changed after it was shown. */
void marks_title_changed(Hintor *hintor, const char *title);
/* What the man: scheme answers for url: a page the program makes itself
 * (own, an error page), which is never recorded, or the manual page. */
void marks_own_page(const char *url, int own);

/* The process's lists, read from now on; NULL for a blank host record. */
MarkStore *marks_bookmarks(Hintor *hintor);
MarkStore *marks_history(Hintor *hintor);
/* The address of the documentation page on show, or NULL. */
const char *marks_current(Hintor *hintor);
/* Opens a kept address in the window: a page that is gone gives the
 * not-found page with its suggestions. */
void marks_open(Hintor *hintor, const char *address);

/* The Search tab's "Bookmarks and history" group for the query, appended to
 * the groups store (src/index/search_groups.h columns). */
void marks_search_add_group(Hintor *hintor, GtkTreeStore *store, const char *query);

/* The window's menus: their entries after the table's (marks_menus.cpp). */
void marks_menus_attach(Hintor *hintor);
/* Edit bookmarks (bookmarks_dialog.cpp) and all history (history_window.cpp);
 * each window has one of each, raised when asked again. */
void marks_bookmarks_dialog_show(Hintor *hintor);
void marks_history_window_show(Hintor *hintor);
void marks_dialogs_free(Hintor *hintor);

/* How many bookmarks the menu lists, and history entries. */
#define MARKS_MENU_BOOKMARKS 50
#define MARKS_MENU_HISTORY 15
/* Titles in menus are cut to this many characters with an ellipsis. */
#define MARKS_MENU_CHARS 60

/* The label shown for an entry: its title, or its address without one; a
 * new string (g_free). */
char *marks_label(const char *title, const char *address);

#ifdef __cplusplus
}
#endif

#endif
