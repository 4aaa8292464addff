/* The filter layer of an index tab: the store's rows for which a visibility
 * function answers true, a page row only under a shown group, in store order.
 * Appending to the store costs it one question per row. */
#ifndef HINTOR_INDEX_FILTER_H
#define HINTOR_INDEX_FILTER_H

#include "store.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _IndexFilter IndexFilter;

#define INDEX_TYPE_FILTER (index_filter_get_type())
#define INDEX_FILTER(object) (G_TYPE_CHECK_INSTANCE_CAST((object), INDEX_TYPE_FILTER, IndexFilter))
#define INDEX_IS_FILTER(object) (G_TYPE_CHECK_INSTANCE_TYPE((object), INDEX_TYPE_FILTER))

GType index_filter_get_type(void);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(IndexFilter, g_object_unref)

/* The function is asked with the store and a store row. */
IndexFilter *index_filter_new(IndexStore *store, GtkTreeModelFilterVisibleFunc visible,
                              gpointer data, GDestroyNotify destroy);
IndexStore *index_filter_get_model(IndexFilter *filter);
void index_filter_convert_iter_to_child_iter(IndexFilter *filter, GtkTreeIter *child_iter,
                                             GtkTreeIter *filter_iter);
/* FALSE when the store row is not shown. */
gboolean index_filter_convert_child_iter_to_iter(IndexFilter *filter, GtkTreeIter *filter_iter,
                                                 GtkTreeIter *child_iter);
/* Asks the function about every row of the store again. */
void index_filter_refilter(IndexFilter *filter);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <vector>

#include "store_rows.h"

/* For the sort layer above: the shown pages of a shown group, by store page
 * number, and a hold that keeps a group's page level reported in signals
 * until it is released; every hold is released once, hidden group or not. */
const std::vector<guint> *index_filter_pages(IndexFilter *filter, guint group);
const std::vector<guint> &index_filter_groups(IndexFilter *filter);
void index_filter_hold_pages(IndexFilter *filter, guint group);
void index_filter_release_pages(IndexFilter *filter, guint group);

/* What a group's rows are held by: references on the group row, references
 * on its pages, and holds on its page level. */
struct IndexFilterRefs {
  int row = 0;
  int pages = 0;
  int holds = 0;
};
IndexFilterRefs index_filter_refs(IndexFilter *filter, guint group);
#endif

#endif
