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

#ifdef __cplusplus
}
#endif

#endif
