/* Direct access to the store's rows for the index's own layers: a row is a
 * group number and a page number, 0 for the group row itself and n for its
 * n-th page. Every layer's iters name such a row. */
#ifndef HINTOR_INDEX_STORE_ROWS_H
#define HINTOR_INDEX_STORE_ROWS_H

#include "store.h"

struct IndexRowId {
  guint group;
  guint page;
};

/* FALSE when the iter is no row of this store. */
bool index_store_row_of(IndexStore *store, const GtkTreeIter *iter, IndexRowId *row);
void index_store_iter_of(IndexStore *store, IndexRowId row, GtkTreeIter *iter);
guint index_store_n_groups(IndexStore *store);
guint index_store_n_pages(IndexStore *store, guint group);
/* Whether the group's pages keep the order they were appended in. */
bool index_store_page_order_kept(IndexStore *store, guint group);
/* The row's INDEX_COL_KIND. */
guint index_store_peek_kind(IndexStore *store, IndexRowId row);
/* A group of this many pages or more has its pages' name keys made while
 * the main loop is idle, so that opening it sorts them at once. */
constexpr size_t INDEX_STORE_KEY_AHEAD_PAGES = 10000;
/* Whether the row's name key is made already. */
bool index_store_has_name_key(IndexStore *store, IndexRowId row);
/* The row's name, owned by the store; NULL when unset. */
const char *index_store_peek_name(IndexStore *store, IndexRowId row);
/* The collation key of the row's name, made once: case-folded, with numbers
 * in numeric order (g_utf8_collate_key_for_filename), compared with strcmp. */
const char *index_store_name_key(IndexStore *store, IndexRowId row);
/* A row's texts in place, owned by the store; NULL when unset. The shared
 * ones (book root, section, manual root and the file's parts around the
 * name) are pooled: they live as long as the store, and one text is one
 * pointer in every row that holds it. */
struct IndexStorePeek {
  guint kind;
  const char *name;
  const char *book_dir, *section, *man_dir;
  /* INDEX_COL_FILE: file_dir, the name and file_suffix when file_suffix is
   * not NULL; else file_dir alone. */
  const char *file_dir, *file_suffix;
};
void index_store_peek_row(IndexStore *store, IndexRowId row, IndexStorePeek *peek);
/* The row's value in a column, as gtk_tree_model_get_value gives it. */
void index_store_get_row_value(IndexStore *store, IndexRowId row, gint column, GValue *value);

/* The layers over the store hear of each appended row directly, before the
 * tree model's signals, which the store emits only when something else
 * listens: a signal handler, or a row reference on the store. Listeners are
 * told in the order they were added. */
using IndexStoreInserted = void (*)(IndexStore *store, IndexRowId row, gpointer data);
void index_store_listen(IndexStore *store, IndexStoreInserted inserted, gpointer data);
void index_store_unlisten(IndexStore *store, gpointer data);

/* What the tree model interface of the store and of every layer over it
 * answers alike: iters persist, and the columns are the store's. */
GtkTreeModelFlags index_rows_get_flags(GtkTreeModel *model);
gint index_rows_get_n_columns(GtkTreeModel *model);
GType index_rows_get_column_type(GtkTreeModel *model, gint column);

/* A model's stamp: never 0, which marks an invalid iter. */
inline int index_rows_new_stamp() {
  int stamp;
  do
    stamp = int(g_random_int());
  while (stamp == 0);
  return stamp;
}

/* An iter of a model names a row in user_data (group) and user_data2
 * (page) under the model's stamp. */
inline void index_rows_set_iter(GtkTreeIter *iter, int stamp, IndexRowId row) {
  iter->stamp = stamp;
  iter->user_data = GUINT_TO_POINTER(row.group);
  iter->user_data2 = GUINT_TO_POINTER(row.page);
  iter->user_data3 = nullptr;
}

/* Marks the iter invalid, as the tree model interface asks when a move
 * fails; answers FALSE for that move. */
inline gboolean index_rows_clear_iter(GtkTreeIter *iter) {
  iter->stamp = 0;
  return FALSE;
}

/* The row an iter names; false when it carries another stamp. Whether the
 * row is one of the model's own is for the model to check. */
inline bool index_rows_read_iter(const GtkTreeIter *iter, int stamp, IndexRowId *row) {
  if (iter == nullptr || iter->stamp != stamp)
    return false;
  row->group = GPOINTER_TO_UINT(iter->user_data);
  row->page = GPOINTER_TO_UINT(iter->user_data2);
  return true;
}

/* get_iter of a layer over the store, through its iter_nth_child. */
inline gboolean index_rows_iter_from_path(GtkTreeModel *model, GtkTreeIter *iter,
                                          GtkTreePath *path) {
  int depth = gtk_tree_path_get_depth(path);
  const int *indices = gtk_tree_path_get_indices(path);
  if (depth < 1 || depth > 2 || !gtk_tree_model_iter_nth_child(model, iter, nullptr, indices[0]))
    return index_rows_clear_iter(iter);
  if (depth == 1)
    return TRUE;
  GtkTreeIter group = *iter;
  return gtk_tree_model_iter_nth_child(model, iter, &group, indices[1]);
}

#endif
