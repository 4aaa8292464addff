/* The index store and the conversion from a tab's rows to store rows. */
#include "store.h"

// Creates the tree store, appends rows to it, and traces a row shown in a view back to its store
// row. The view's model is taken as a sort model over a filter model over the store, so a position
// on screen has to be undone one layer at a time.
extern "C" IndexStore *index_store_new(void) {
  return gtk_tree_store_new(INDEX_N_COLUMNS, G_TYPE_UINT, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                            G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
}

extern "C" void index_store_append(IndexStore *store, GtkTreeIter *iter, GtkTreeIter *parent,
                                   guint kind, GdkPixbuf *icon, const char *name,
                                   const char *book_dir, const char *section, const char *man_dir) {
  GtkTreeIter row;
  // Inserting with the values announces the row already filled, so filters listening to the store
  // see its kind at once. Position -1 means last.
  gtk_tree_store_insert_with_values(store, &row, parent, -1, INDEX_COL_KIND, kind, INDEX_COL_ICON,
                                    icon, INDEX_COL_NAME, name, INDEX_COL_BOOK_DIR, book_dir,
                                    INDEX_COL_SECTION, section, INDEX_COL_MAN_DIR, man_dir, -1);
  if (iter != nullptr)
    *iter = row;
}

extern "C" gboolean index_view_get_store_row(GtkTreeView *view, GtkTreePath *path,
                                             GtkTreeIter *store_iter) {
  GtkTreeModel *sort = gtk_tree_view_get_model(view);
  GtkTreeIter sort_iter, filter_iter;
  // A path that names no row leaves store_iter untouched.
  if (!gtk_tree_model_get_iter(sort, &sort_iter, path))
    return FALSE;
  gtk_tree_model_sort_convert_iter_to_child_iter(GTK_TREE_MODEL_SORT(sort), &filter_iter,
                                                 &sort_iter);
  GtkTreeModel *filter = gtk_tree_model_sort_get_model(GTK_TREE_MODEL_SORT(sort));
  gtk_tree_model_filter_convert_iter_to_child_iter(GTK_TREE_MODEL_FILTER(filter), store_iter,
                                                   &filter_iter);
  return TRUE;
}
