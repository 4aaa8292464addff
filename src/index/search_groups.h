/* The Search tab beyond its name rows: the groups of API symbols, manual page
 * descriptions and page text under them, and the completion popup of the
 * search entry. */
#ifndef HINTOR_INDEX_SEARCH_GROUPS_H
#define HINTOR_INDEX_SEARCH_GROUPS_H

#include <gtk/gtk.h>

#include "fulltext.h"
#include "hintor.h"
#include "index.h"
#include "loader.h"
#include "search.h"
#include "search_popup.h"

/* The columns of the groups store. */
enum {
  SEARCH_GROUPS_COL_TEXT,  /* string: markup shown */
  SEARCH_GROUPS_COL_TIP,   /* string: tooltip markup, or NULL */
  SEARCH_GROUPS_COL_TYPE,  /* int: one of the SEARCH_HIT_* values */
  SEARCH_GROUPS_COL_ENTRY, /* uint: the symbols entry of a symbol or description */
  SEARCH_GROUPS_COL_URL,   /* string: the address of a page text hit */
  SEARCH_GROUPS_COL_TERM,  /* string: the text to find on the opened page */
  SEARCH_GROUPS_N_COLS
};

/* A new tree store of the groups' columns, for the groups and the best
 * matches. */
GtkTreeStore *search_groups_new_store(void);

/* A list of the groups' rows over model: one column cut to the panel's
 * width with its tooltips, no headers, no sideways scrolling, on_activated
 * connected to "row-activated" with data. Answers the scrolled window that
 * holds it; *view receives the tree view. */
GtkWidget *search_groups_new_list(GtkTreeModel *model, GCallback on_activated, gpointer data,
                                  GtkWidget **view);

enum {
  SEARCH_HIT_GROUP, /* a group title */
  SEARCH_HIT_ENTRY, /* a symbol or a manual page description */
  SEARCH_HIT_TEXT,  /* a page found by its text */
  SEARCH_HIT_ROW,   /* a page row of the index store, its path in SEARCH_GROUPS_COL_URL */
};

/* The "Best matches" group holds this many hits. */
constexpr size_t SEARCH_GROUPS_BEST_HITS = 10;

/* The completion popup shows this many hits. */
constexpr size_t SEARCH_GROUPS_POPUP_HITS = 10;
/* Rows of the popup's cut walk that one idle call completes (a few ms). */
constexpr size_t SEARCH_GROUPS_COMPLETE_SLICE = 16384;

struct SearchGroups {
  Hintor *hintor;
  SymbolsIndex *index;
  SymbolsLoader *loader;  /* NULL until the main loop first runs */
  guint loader_start;     /* the idle that starts it, 0 once it ran */
  SymbolsSearch *typing;  /* the state of the per-keystroke search */
  guint completing;       /* the idle that completes its last walk, or 0 */
  FulltextSearcher *text; /* made on the first search */
  GtkTreeStore *store;
  GtkWidget *view;          /* the groups' tree view */
  GtkWidget *scrolled;      /* its scrolled window, shown while it has rows */
  GtkTreeStore *best;       /* the "Best matches" group, in SEARCH_GROUPS_* columns */
  GtkWidget *best_view;     /* its view, above the name rows */
  GtkWidget *best_scrolled; /* shown while it has rows */
  SearchPopup *popup_list;  /* the list under the entry while typing */
  GtkListStore *popup;      /* its rows, in SEARCH_GROUPS_* columns */
};

/* Makes the groups view at the end of the Search page and the popup of the
 * entry, and starts loading the symbols. */
SearchGroups *search_groups_new(Hintor *hintor, GtkWidget *page);
/* Fills the groups for the entry's text, after the name rows were refiltered. */
void search_groups_run(SearchGroups *groups);
/* Opens a row of the groups store or of the popup, and has its term
 * highlighted on the page once it is in. */
void search_groups_open(SearchGroups *groups, GtkTreeModel *model, GtkTreeIter *iter);
/* Stops the loader and frees what the widgets do not own. NULL is allowed. */
void search_groups_free(SearchGroups *groups);

/* The groups of the window, or NULL. */
SearchGroups *search_groups_of(Hintor *hintor);

/* The translated label of a kind of symbol ("function", "manual page"). */
const char *search_kind_label(SymbolsKind kind);

#endif
