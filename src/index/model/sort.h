/* The sort layer of an index tab over its filter layer. It shows the filter's
 * rows by a sort column, or in store order while it has none; each level is
 * kept in a balanced tree, so that an appended row finds its place and its
 * path in logarithmic time. */
#ifndef HINTOR_INDEX_SORT_H
#define HINTOR_INDEX_SORT_H

#include "filter.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _IndexSort IndexSort;

#define INDEX_TYPE_SORT (index_sort_get_type())
#define INDEX_SORT(object) (G_TYPE_CHECK_INSTANCE_CAST((object), INDEX_TYPE_SORT, IndexSort))
#define INDEX_IS_SORT(object) (G_TYPE_CHECK_INSTANCE_TYPE((object), INDEX_TYPE_SORT))

GType index_sort_get_type(void);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(IndexSort, g_object_unref)

IndexSort *index_sort_new(IndexFilter *filter);
IndexFilter *index_sort_get_model(IndexSort *sort);
void index_sort_convert_iter_to_child_iter(IndexSort *sort, GtkTreeIter *child_iter,
                                           GtkTreeIter *sort_iter);

#ifdef __cplusplus
}
#endif

#endif
