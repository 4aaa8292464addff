/* The tabs' views show the store through a sort layer over a filter layer;
 * this walks a view's row down both to the store. */
#include "index/view.h"

#include <vector>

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

namespace {

/* Takes a row one layer down, to the model under a sort or filter layer;
 * false when the model is no such layer. */
bool view_row_below(GtkTreeModel **model, GtkTreeIter *iter) {
  GtkTreeIter below;
  if (INDEX_IS_SORT(*model)) {
    index_sort_convert_iter_to_child_iter(INDEX_SORT(*model), &below, iter);
    *model = GTK_TREE_MODEL(index_sort_get_model(INDEX_SORT(*model)));
  } else if (INDEX_IS_FILTER(*model)) {
    index_filter_convert_iter_to_child_iter(INDEX_FILTER(*model), &below, iter);
    *model = GTK_TREE_MODEL(index_filter_get_model(INDEX_FILTER(*model)));
  } else if (GTK_IS_TREE_MODEL_SORT(*model)) {
    gtk_tree_model_sort_convert_iter_to_child_iter(GTK_TREE_MODEL_SORT(*model), &below, iter);
    *model = gtk_tree_model_sort_get_model(GTK_TREE_MODEL_SORT(*model));
  } else if (GTK_IS_TREE_MODEL_FILTER(*model)) {
    gtk_tree_model_filter_convert_iter_to_child_iter(GTK_TREE_MODEL_FILTER(*model), &below, iter);
    *model = gtk_tree_model_filter_get_model(GTK_TREE_MODEL_FILTER(*model));
  } else {
    return false;
  }
  *iter = below;
  return true;
}

} // namespace

extern "C" void index_view_collapse_hidden(GtkTreeView *view, GtkTreeModelFilterVisibleFunc visible,
                                           gpointer data) {
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  if (model == nullptr)
    return;
  /* Only the expanded rows are visited; they are collapsed once all are
   * known, as collapsing lets the layers drop the levels under them. */
  std::vector<GtkTreePath *> expanded;
  gtk_tree_view_map_expanded_rows(
      view,
      [](GtkTreeView *, GtkTreePath *path, gpointer list) {
        static_cast<std::vector<GtkTreePath *> *>(list)->push_back(gtk_tree_path_copy(path));
      },
      &expanded);
  std::vector<GtkTreePath *> hidden;
  for (GtkTreePath *path : expanded) {
    GtkTreeIter row;
    GtkTreeModel *below = model;
    if (!gtk_tree_model_get_iter(model, &row, path))
      continue;
    while (view_row_below(&below, &row))
      ;
    if (!visible(below, &row, data))
      hidden.push_back(path);
  }
  for (GtkTreePath *path : hidden)
    gtk_tree_view_collapse_row(view, path);
  for (GtkTreePath *path : expanded)
    gtk_tree_path_free(path);
}
