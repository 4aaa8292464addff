/* The tabs' views show the store through a sort layer over a filter layer;
 * this walks a view's row down both to the store. */
#include "index/view.h"

#include "sort.h"

extern "C" gboolean index_view_get_store_row(GtkTreeView *view, GtkTreePath *path,
                                             GtkTreeIter *store_iter) {
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter sort_iter, filter_iter;
  if (!INDEX_IS_SORT(model) || !gtk_tree_model_get_iter(model, &sort_iter, path))
    return FALSE;
  IndexSort *sort = INDEX_SORT(model);
  index_sort_convert_iter_to_child_iter(sort, &filter_iter, &sort_iter);
  index_filter_convert_iter_to_child_iter(index_sort_get_model(sort), store_iter, &filter_iter);
  return TRUE;
}
