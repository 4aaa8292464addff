/* From a row of an index tab's view down to the store. */
#ifndef HINTOR_INDEX_VIEW_H
#define HINTOR_INDEX_VIEW_H

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converts a path of a tab's view (sort layer over filter layer) to the store
 * row; FALSE when the path names no row. */
gboolean index_view_get_store_row(GtkTreeView *view, GtkTreePath *path, GtkTreeIter *store_iter);

/* Collapses every expanded row of the view whose store row visible() no
 * longer admits, to be called before a refilter with that function. GTK 3.24's
 * tree view loses the child tree of an expanded row that a refilter removes
 * among its neighbours, a leak at every search. Works through the index's own
 * layers and GTK's sort and filter models alike. */
void index_view_collapse_hidden(GtkTreeView *view, GtkTreeModelFilterVisibleFunc visible,
                                gpointer data);

#ifdef __cplusplus
}
#endif

#endif
