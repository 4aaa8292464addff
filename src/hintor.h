/* The help window record and every hintor_* function of the program. */
#ifndef HINTOR_H
#define HINTOR_H

#include <gtk/gtk.h>

#include "base_report.h"
#include "tarvel.h"
#include "store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The index loaders' scan state; only the loaders see inside it. */
typedef struct _IndexLoad IndexLoad;
/* Page text indexing of the window (index/fulltext_stage.h). */
typedef struct _IndexFulltext IndexFulltext;
/* The remembered window state (state.h). */
typedef struct _HintorState HintorState;
/* The page shown for a missing page, while it is on show (missing_page.h). */
typedef struct _MissingPage MissingPage;
/* The window's bookmarks and history (marks.h). */
typedef struct _MarksWindow MarksWindow;
/* The find bar's state beside its widgets (findbar.h). */
typedef struct _FindBar FindBar;
/* The web view's late making (late_view.h). */
typedef struct _LateView LateView;

struct _Hintor {
  guint source;                  /* pending idle index loader, 0 when none */
  const char *const *loader_dir; /* the running loader's cursor into its list */
  GtkIconTheme *icontheme;       /* borrowed default icon theme */
  GtkWidget *window;
  GtkWidget *view_box; /* the web view, then the find bar */
  GtkWidget *menubar;
  GtkWidget *notebook; /* API reference, Contents, Manual, Search */
  IndexStore *store;
  GtkWidget *contents_view;
  GtkWidget *gtkdoc_view;
  GtkWidget *manual_view;
  GtkWidget *search_entry;
  GtkWidget *search_view;
  GtkWidget *view; /* the ghtml widget */
  GtkToolItem *fullscreen_button;
  GtkWidget *find_bar; /* NULL until the find bar is first opened */
  GtkWidget *find_entry;
  GtkWidget *find_case;
  GtkWidget *find_backwards;
  GtkWidget *find_wrap;
  IndexLoad *load;         /* the loaders' scan state, freed by hintor_delete */
  FindBar *find;           /* the find bar's state; NULL until the bar is made */
  IndexFulltext *fulltext; /* page text indexing, freed by hintor_delete */
  HintorState *state;      /* the remembered size, divider and zoom, saved by hintor_delete */
  MissingPage *missing;    /* the missing page on show, kept up to date; NULL when none */
  LateView *late;          /* the web view made after the first frame (late_view.h) */
  MarksWindow *marks;      /* its menus, dialogs and page on show; freed by hintor_delete */
};

/* The fixed name the program gives itself on standard error, in its usage
 * text, its About dialog and its own manual page, whatever it was started as. */
#define HINTOR_PROGRAM_NAME BASE_PROGRAM_NAME

/* Start-up: the whole program, as main runs it. */
int hintor_main(int argc, char **argv);
/* Test seam: called with the new window after the first page was asked for,
 * before the main loop runs. */
void hintor_main_set_ready_hook(void (*hook)(Hintor *hintor, gpointer data), gpointer data);
/* Test seam: the catalogue directory of the text domain; NULL restores the
 * installed one. */
void hintor_main_set_locale_dir(const char *dir);

/* The help window. */
Hintor *hintor_new(void);
void hintor_delete(Hintor *hintor);
gboolean hintor_on_delete_event(Hintor *hintor);
gboolean hintor_on_key_press(Hintor *hintor, GdkEventKey *event);
int hintor_error(Hintor *hintor, const char *message, int code);
/* The error dialog of hintor_error, over another window of the program (a
 * dialog that stays open behind it); parent may be NULL. */
void hintor_error_over(GtkWindow *parent, const char *message);
/* "hintor: " and perror's text for what on standard error; errno is kept. */
void hintor_perror(const char *what);

/* Menus, shortcuts and toolbar. */
void hintor_on_close(Hintor *hintor);
void hintor_on_copy(Hintor *hintor);
void hintor_on_select_all(Hintor *hintor);
void hintor_on_print(Hintor *hintor);
void hintor_on_zoom_in(Hintor *hintor);
void hintor_on_zoom_out(Hintor *hintor);
void hintor_on_zoom_reset(Hintor *hintor);
/* Control+K: the Search tab's entry; F6: between the side panel and the page. */
void hintor_on_search_focus(Hintor *hintor);
void hintor_on_pane_focus(Hintor *hintor);
void hintor_on_expand_all(Hintor *hintor);
void hintor_on_collapse_all(Hintor *hintor);
void hintor_on_fullscreen(Hintor *hintor);
void hintor_on_help_contents(Hintor *hintor);
void hintor_on_about(Hintor *hintor);
void hintor_on_back(Hintor *hintor);
void hintor_on_forward(Hintor *hintor);
/* Bookmarks and history (marks.cpp). */
void hintor_on_bookmark_add(Hintor *hintor);
void hintor_on_bookmark_remove(Hintor *hintor);
void hintor_on_bookmarks_edit(Hintor *hintor);
void hintor_on_history_show(Hintor *hintor);
void hintor_on_history_clear(Hintor *hintor);

/* The find bar. */
void hintor_find_bar_show(Hintor *hintor);
/* Enter and the Find button search in the bar's direction; F3 and Shift+F3
 * search forwards and backwards. The answer comes from the main loop. */
void hintor_on_find(Hintor *hintor);
void hintor_on_find_next(Hintor *hintor);
void hintor_on_find_previous(Hintor *hintor);
/* TRUE while a search waits for the page's answer. */
gboolean hintor_find_bar_searching(Hintor *hintor);
void hintor_on_find_clear(Hintor *hintor);
void hintor_on_find_close(Hintor *hintor);

/* The index tabs and the search filter. */
void hintor_tabs_build(Hintor *hintor);
gboolean hintor_filter_gtkdoc(GtkTreeModel *model, GtkTreeIter *iter, gpointer data);
gboolean hintor_filter_contents(GtkTreeModel *model, GtkTreeIter *iter, gpointer data);
gboolean hintor_filter_manual(GtkTreeModel *model, GtkTreeIter *iter, gpointer data);
gboolean hintor_filter_search(GtkTreeModel *model, GtkTreeIter *iter, gpointer hintor);
int hintor_search_match(GtkTreeModel *model, GtkTreeIter *iter, const char *pattern);
void hintor_on_search(Hintor *hintor);
void hintor_on_search_clear(Hintor *hintor);

/* The index loaders, chained idle callbacks on the Hintor record. */
gboolean hintor_idle_gtkdoc(gpointer hintor);
gboolean hintor_idle_contents(gpointer hintor);
gboolean hintor_idle_docbase(gpointer hintor);
gboolean hintor_idle_manual(gpointer hintor);
gboolean hintor_idle_info(gpointer hintor);

/* Page locators: 0 when a URL was handed to the web view, -1 otherwise. */
int hintor_open(Hintor *hintor, const char *url);
int hintor_open_contents(Hintor *hintor, const char *package, const char *command);
int hintor_open_manual(Hintor *hintor, const char *section, const char *page, const char *root);
/* As hintor_open_manual with no root, for a caller that has another page to
 * try: a page that is not installed loads nothing and is not told. */
int hintor_open_manual_if_found(Hintor *hintor, const char *section, const char *page);
/* Opens a manual page row as the loader found it: file, relative to root, is
 * a rendering in an html<key> directory (its file:// URL) or a source in a
 * man<key> directory (its man: address). With no file, hintor_open_manual. */
int hintor_open_manual_file(Hintor *hintor, const char *section, const char *page, const char *root,
                            const char *file);
int hintor_open_gtkdoc(Hintor *hintor, const char *root, const char *book);
/* The page of a package in Debian's trees, where the package root has no
 * such page: package is a doc-base Document key, a Title or a package name,
 * a NULL page asks for its start page. */
int hintor_open_debian(Hintor *hintor, const char *package, const char *page);
int hintor_open_dialog(Hintor *hintor);
/* Opens an Info node by its address ("info:coreutils/ls%20invocation", or
 * "info:coreutils" for the manual's top node), read off the main loop; a
 * manual or node that is not installed gets the not-found page. 0 when the
 * address was taken, -1 when it does not parse. */
int hintor_open_info(Hintor *hintor, const char *url);

/* Row activation. */
void hintor_on_gtkdoc_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *column,
                                Hintor *hintor);
void hintor_on_contents_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *column,
                                  Hintor *hintor);
void hintor_on_manual_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *column,
                                Hintor *hintor);
void hintor_on_search_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *column,
                                Hintor *hintor);
/* Opens a page row of the store as its tab would: 0, or -1 for a group row. */
int hintor_open_row(Hintor *hintor, GtkTreeIter *row);
/* A link to a store row, for pages of the program's own ("hintor:row/3:5"):
 * a new string that the caller frees with g_free. */
char *hintor_row_link(Hintor *hintor, GtkTreeIter *row);
/* Follows such a link: 0, or -1 when it names no page row. */
int hintor_open_link(Hintor *hintor, const char *url);

/* The page of the program's own shown where a page is missing: what was
 * looked for and where, and the closest names of the index as links. For a
 * file:// page that failed to load, with the web view's reason: 1 when the
 * page was shown (always, for a file:// URL), 0 otherwise. */
int hintor_show_missing_file(Hintor *hintor, const char *url, const char *reason);

#ifdef __cplusplus
}
#endif

#endif
