/* Direct access to the store's rows for the index's own layers: a row is a
 * group number and a page number, 0 for the group row itself and n for its
 * n-th page. */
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
/* The row's name, owned by the store; NULL when unset. */
const char *index_store_peek_name(IndexStore *store, IndexRowId row);
/* The collation key of the row's name (as g_utf8_collate_key), made once. */
const char *index_store_name_key(IndexStore *store, IndexRowId row);

#endif
