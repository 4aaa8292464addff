/* The sort layer over an index filter. Sorted, every level is a treap whose
 * nodes count their subtree, so that inserting a row, finding the n-th row
 * and the position of a row are logarithmic; names compare by their collation
 * keys, ties by store order. */
#include "sort.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

struct SortNode {
  SortNode *left = nullptr, *right = nullptr, *up = nullptr;
  guint32 priority = 0;
  guint32 size = 1;
  IndexRowId row{};
};

struct SortLevel {
  SortNode *root = nullptr;
  std::vector<SortNode *> nodes; /* by group, or by page number less one */
  std::vector<guint> mirror;     /* the filter's rows of the level, in its order */
  bool built = false;
};

struct SortData {
  IndexFilter *filter = nullptr;
  IndexStore *store = nullptr;
  gint column = GTK_TREE_SORTABLE_DEFAULT_SORT_COLUMN_ID;
  GtkSortType order = GTK_SORT_ASCENDING;
  SortLevel groups;
  std::vector<SortLevel> pages;
  std::vector<int> page_refs; /* references on page rows, by group */
  gulong handlers[4] = {};
  int stamp = 0;
  guint32 seed = 0x9e3779b9u;

  bool sorted() const { return column >= 0; }
};

} // namespace

struct _IndexSort {
  GObject parent;
  SortData *data;
};

namespace {

struct IndexSortClass {
  GObjectClass parent;
};

void sort_model_init(GtkTreeModelIface *iface);
void sort_sortable_init(GtkTreeSortableIface *iface);

} // namespace

G_DEFINE_TYPE_WITH_CODE(IndexSort, index_sort, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, sort_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE, sort_sortable_init))

namespace {

SortData *sort_data(gpointer model) {
  return INDEX_SORT(model)->data;
}

/* The treap. */

guint32 node_size(const SortNode *node) {
  return node != nullptr ? node->size : 0;
}

void node_update(SortNode *node) {
  node->size = 1 + node_size(node->left) + node_size(node->right);
}

void treap_rotate_up(SortLevel &level, SortNode *node) {
  SortNode *parent = node->up, *grand = parent->up;
  if (parent->left == node) {
    parent->left = node->right;
    if (node->right != nullptr)
      node->right->up = parent;
    node->right = parent;
  } else {
    parent->right = node->left;
    if (node->left != nullptr)
      node->left->up = parent;
    node->left = parent;
  }
  parent->up = node;
  node->up = grand;
  if (grand == nullptr)
    level.root = node;
  else if (grand->left == parent)
    grand->left = node;
  else
    grand->right = node;
  node_update(parent);
  node_update(node);
}

int sort_compare(SortData *data, IndexRowId a, IndexRowId b);

void treap_insert(SortData *data, SortLevel &level, SortNode *node) {
  SortNode **link = &level.root, *parent = nullptr;
  while (*link != nullptr) {
    parent = *link;
    parent->size++;
    link = sort_compare(data, node->row, parent->row) < 0 ? &parent->left : &parent->right;
  }
  *link = node;
  node->up = parent;
  while (node->up != nullptr && node->up->priority < node->priority)
    treap_rotate_up(level, node);
}

void treap_remove(SortLevel &level, SortNode *node) {
  while (node->left != nullptr || node->right != nullptr) {
    SortNode *child = node->left == nullptr ? node->right
                      : node->right == nullptr || node->left->priority > node->right->priority
                          ? node->left
                          : node->right;
    treap_rotate_up(level, child);
  }
  for (SortNode *above = node->up; above != nullptr; above = above->up)
    above->size--;
  if (node->up == nullptr)
    level.root = nullptr;
  else if (node->up->left == node)
    node->up->left = nullptr;
  else
    node->up->right = nullptr;
  delete node;
}

guint treap_rank(const SortNode *node) {
  guint rank = node_size(node->left);
  for (; node->up != nullptr; node = node->up)
    if (node->up->right == node)
      rank += node_size(node->up->left) + 1;
  return rank;
}

SortNode *treap_select(const SortLevel &level, guint rank) {
  SortNode *node = level.root;
  while (node != nullptr) {
    guint left = node_size(node->left);
    if (rank < left) {
      node = node->left;
    } else if (rank == left) {
      return node;
    } else {
      rank -= left + 1;
      node = node->right;
    }
  }
  return nullptr;
}

SortNode *treap_step(SortNode *node, bool forward) {
  SortNode *SortNode::*ahead = forward ? &SortNode::right : &SortNode::left;
  SortNode *SortNode::*behind = forward ? &SortNode::left : &SortNode::right;
  if (node->*ahead != nullptr) {
    node = node->*ahead;
    while (node->*behind != nullptr)
      node = node->*behind;
    return node;
  }
  while (node->up != nullptr && node->up->*ahead == node)
    node = node->up;
  return node->up;
}

void treap_free(SortNode *node) {
  if (node == nullptr)
    return;
  treap_free(node->left);
  treap_free(node->right);
  delete node;
}

void level_clear(SortLevel &level) {
  treap_free(level.root);
  level = SortLevel();
}

/* Order of the rows. */

int sort_compare_values(SortData *data, IndexRowId a, IndexRowId b) {
  GtkTreeModel *store = GTK_TREE_MODEL(data->store);
  GtkTreeIter ia, ib;
  index_store_iter_of(data->store, a, &ia);
  index_store_iter_of(data->store, b, &ib);
  GValue va = G_VALUE_INIT, vb = G_VALUE_INIT;
  gtk_tree_model_get_value(store, &ia, data->column, &va);
  gtk_tree_model_get_value(store, &ib, data->column, &vb);
  int result = 0;
  if (G_VALUE_HOLDS_STRING(&va)) {
    const char *sa = g_value_get_string(&va), *sb = g_value_get_string(&vb);
    result = g_utf8_collate(sa != nullptr ? sa : "", sb != nullptr ? sb : "");
  } else if (G_VALUE_HOLDS_UINT(&va)) {
    guint ua = g_value_get_uint(&va), ub = g_value_get_uint(&vb);
    result = ua < ub ? -1 : ua > ub;
  }
  g_value_unset(&va);
  g_value_unset(&vb);
  return result;
}

int sort_compare(SortData *data, IndexRowId a, IndexRowId b) {
  int result = data->column == INDEX_COL_NAME ? strcmp(index_store_name_key(data->store, a),
                                                       index_store_name_key(data->store, b))
                                              : sort_compare_values(data, a, b);
  if (data->order == GTK_SORT_DESCENDING)
    result = -result;
  if (result != 0)
    return result;
  if (a.group != b.group)
    return a.group < b.group ? -1 : 1;
  return a.page < b.page ? -1 : a.page > b.page;
}

guint level_index(IndexRowId row) {
  return row.page == 0 ? row.group : row.page - 1;
}

void level_add(SortData *data, SortLevel &level, IndexRowId row) {
  auto *node = new SortNode;
  data->seed ^= data->seed << 13;
  data->seed ^= data->seed >> 17;
  data->seed ^= data->seed << 5;
  node->priority = data->seed;
  node->row = row;
  guint index = level_index(row);
  if (index >= level.nodes.size())
    level.nodes.resize(index + 1, nullptr);
  level.nodes[index] = node;
  treap_insert(data, level, node);
}

SortNode *level_node(const SortLevel &level, IndexRowId row) {
  guint index = level_index(row);
  return index < level.nodes.size() ? level.nodes[index] : nullptr;
}

void level_remove(SortLevel &level, IndexRowId row) {
  guint index = level_index(row);
  treap_remove(level, level.nodes[index]);
  level.nodes[index] = nullptr;
}

void sort_build_groups(SortData *data) {
  level_clear(data->groups);
  data->groups.mirror = index_filter_groups(data->filter);
  for (guint group : data->groups.mirror)
    level_add(data, data->groups, {group, 0});
  data->groups.built = true;
}

SortLevel &sort_level_of(SortData *data, guint group) {
  if (group >= data->pages.size())
    data->pages.resize(group + 1);
  return data->pages[group];
}

/* The sorted page level of a shown group, made on first use and kept current
 * from then on. */
SortLevel *sort_pages(SortData *data, guint group) {
  SortLevel &level = sort_level_of(data, group);
  if (level.built)
    return &level;
  const std::vector<guint> *pages = index_filter_pages(data->filter, group);
  if (pages == nullptr)
    return nullptr;
  level.mirror = *pages;
  for (guint page : level.mirror)
    level_add(data, level, {group, page});
  level.built = true;
  index_filter_hold_pages(data->filter, group);
  return &level;
}

/* Iters: a store row, as in the layers below. */

void sort_set_iter(SortData *data, GtkTreeIter *iter, IndexRowId row) {
  iter->stamp = data->stamp;
  iter->user_data = GUINT_TO_POINTER(row.group);
  iter->user_data2 = GUINT_TO_POINTER(row.page);
  iter->user_data3 = nullptr;
}

gboolean sort_invalid(GtkTreeIter *iter) {
  iter->stamp = 0;
  return FALSE;
}

bool sort_to_filter(SortData *data, IndexRowId row, GtkTreeIter *filter_iter) {
  GtkTreeIter store_iter;
  index_store_iter_of(data->store, row, &store_iter);
  return index_filter_convert_child_iter_to_iter(data->filter, filter_iter, &store_iter);
}

IndexRowId sort_from_filter(SortData *data, GtkTreeIter *filter_iter) {
  GtkTreeIter store_iter;
  index_filter_convert_iter_to_child_iter(data->filter, &store_iter, filter_iter);
  IndexRowId row{};
  index_store_row_of(data->store, &store_iter, &row);
  return row;
}

/* The row an iter names, when it is one of this layer's rows. */
bool sort_row(SortData *data, const GtkTreeIter *iter, IndexRowId *row) {
  if (iter == nullptr || iter->stamp != data->stamp)
    return false;
  row->group = GPOINTER_TO_UINT(iter->user_data);
  row->page = GPOINTER_TO_UINT(iter->user_data2);
  if (!data->sorted()) {
    GtkTreeIter filter_iter;
    return sort_to_filter(data, *row, &filter_iter);
  }
  if (level_node(data->groups, {row->group, 0}) == nullptr)
    return false;
  if (row->page == 0)
    return true;
  return row->group < data->pages.size() && data->pages[row->group].built &&
         level_node(data->pages[row->group], *row) != nullptr;
}

GtkTreePath *sort_path(SortData *data, IndexRowId row) {
  guint group = treap_rank(level_node(data->groups, {row.group, 0}));
  if (row.page == 0)
    return gtk_tree_path_new_from_indices(group, -1);
  return gtk_tree_path_new_from_indices(group, treap_rank(level_node(data->pages[row.group], row)),
                                        -1);
}

GtkTreeModelFlags sort_get_flags(GtkTreeModel *) {
  return GTK_TREE_MODEL_ITERS_PERSIST;
}

gint sort_get_n_columns(GtkTreeModel *model) {
  return gtk_tree_model_get_n_columns(GTK_TREE_MODEL(sort_data(model)->store));
}

GType sort_get_column_type(GtkTreeModel *model, gint column) {
  return gtk_tree_model_get_column_type(GTK_TREE_MODEL(sort_data(model)->store), column);
}

gboolean sort_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent, gint n) {
  SortData *data = sort_data(model);
  IndexRowId row{};
  if (n < 0 || (parent != nullptr && (!sort_row(data, parent, &row) || row.page != 0)))
    return sort_invalid(iter);
  if (!data->sorted()) {
    GtkTreeIter filter_parent, filter_iter;
    if (parent != nullptr)
      sort_to_filter(data, row, &filter_parent);
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(data->filter), &filter_iter,
                                       parent != nullptr ? &filter_parent : nullptr, n))
      return sort_invalid(iter);
    sort_set_iter(data, iter, sort_from_filter(data, &filter_iter));
    return TRUE;
  }
  SortLevel *level = parent == nullptr ? &data->groups : sort_pages(data, row.group);
  SortNode *node = level != nullptr ? treap_select(*level, guint(n)) : nullptr;
  if (node == nullptr)
    return sort_invalid(iter);
  sort_set_iter(data, iter, node->row);
  return TRUE;
}

gboolean sort_get_iter(GtkTreeModel *model, GtkTreeIter *iter, GtkTreePath *path) {
  int depth = gtk_tree_path_get_depth(path);
  const int *indices = gtk_tree_path_get_indices(path);
  if (depth < 1 || depth > 2 || !sort_iter_nth_child(model, iter, nullptr, indices[0]))
    return sort_invalid(iter);
  if (depth == 1)
    return TRUE;
  GtkTreeIter group = *iter;
  return sort_iter_nth_child(model, iter, &group, indices[1]);
}

GtkTreePath *sort_get_path(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  IndexRowId row;
  g_return_val_if_fail(sort_row(data, iter, &row), nullptr);
  if (!data->sorted()) {
    GtkTreeIter filter_iter;
    sort_to_filter(data, row, &filter_iter);
    return gtk_tree_model_get_path(GTK_TREE_MODEL(data->filter), &filter_iter);
  }
  return sort_path(data, row);
}

void sort_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value) {
  SortData *data = sort_data(model);
  IndexRowId row;
  g_return_if_fail(sort_row(data, iter, &row));
  GtkTreeIter store_iter;
  index_store_iter_of(data->store, row, &store_iter);
  gtk_tree_model_get_value(GTK_TREE_MODEL(data->store), &store_iter, column, value);
}

gboolean sort_iter_step(GtkTreeModel *model, GtkTreeIter *iter, bool forward) {
  SortData *data = sort_data(model);
  IndexRowId row;
  if (!sort_row(data, iter, &row))
    return sort_invalid(iter);
  if (!data->sorted()) {
    GtkTreeIter filter_iter;
    sort_to_filter(data, row, &filter_iter);
    GtkTreeModel *filter = GTK_TREE_MODEL(data->filter);
    if (!(forward ? gtk_tree_model_iter_next(filter, &filter_iter)
                  : gtk_tree_model_iter_previous(filter, &filter_iter)))
      return sort_invalid(iter);
    sort_set_iter(data, iter, sort_from_filter(data, &filter_iter));
    return TRUE;
  }
  const SortLevel &level = row.page == 0 ? data->groups : data->pages[row.group];
  SortNode *next = treap_step(level_node(level, row), forward);
  if (next == nullptr)
    return sort_invalid(iter);
  sort_set_iter(data, iter, next->row);
  return TRUE;
}

gboolean sort_iter_next(GtkTreeModel *model, GtkTreeIter *iter) {
  return sort_iter_step(model, iter, true);
}

gboolean sort_iter_previous(GtkTreeModel *model, GtkTreeIter *iter) {
  return sort_iter_step(model, iter, false);
}

gboolean sort_iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent) {
  return sort_iter_nth_child(model, iter, parent, 0);
}

gint sort_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  if (iter == nullptr)
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(data->filter), nullptr);
  IndexRowId row;
  GtkTreeIter filter_iter;
  if (!sort_row(data, iter, &row) || !sort_to_filter(data, row, &filter_iter))
    return 0;
  return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(data->filter), &filter_iter);
}

gboolean sort_iter_has_child(GtkTreeModel *model, GtkTreeIter *iter) {
  return sort_iter_n_children(model, iter) > 0;
}

gboolean sort_iter_parent(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *child) {
  SortData *data = sort_data(model);
  IndexRowId row;
  if (!sort_row(data, child, &row) || row.page == 0)
    return sort_invalid(iter);
  sort_set_iter(data, iter, {row.group, 0});
  return TRUE;
}

/* References are counted per group, and passed on to the filter while rows
 * are shown in its order; sorted levels hold their filter level themselves. */
void sort_ref_node(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  IndexRowId row;
  if (!sort_row(data, iter, &row) || row.page == 0)
    return;
  if (row.group >= data->page_refs.size())
    data->page_refs.resize(row.group + 1, 0);
  data->page_refs[row.group]++;
  GtkTreeIter filter_iter;
  if (!data->sorted() && sort_to_filter(data, row, &filter_iter))
    gtk_tree_model_ref_node(GTK_TREE_MODEL(data->filter), &filter_iter);
}

void sort_unref_node(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  IndexRowId row;
  if (!sort_row(data, iter, &row) || row.page == 0)
    return;
  if (row.group < data->page_refs.size() && data->page_refs[row.group] > 0)
    data->page_refs[row.group]--;
  GtkTreeIter filter_iter;
  if (!data->sorted() && sort_to_filter(data, row, &filter_iter))
    gtk_tree_model_unref_node(GTK_TREE_MODEL(data->filter), &filter_iter);
}

void sort_model_init(GtkTreeModelIface *iface) {
  iface->get_flags = sort_get_flags;
  iface->get_n_columns = sort_get_n_columns;
  iface->get_column_type = sort_get_column_type;
  iface->get_iter = sort_get_iter;
  iface->get_path = sort_get_path;
  iface->get_value = sort_get_value;
  iface->iter_next = sort_iter_next;
  iface->iter_previous = sort_iter_previous;
  iface->iter_children = sort_iter_children;
  iface->iter_has_child = sort_iter_has_child;
  iface->iter_n_children = sort_iter_n_children;
  iface->iter_nth_child = sort_iter_nth_child;
  iface->iter_parent = sort_iter_parent;
  iface->ref_node = sort_ref_node;
  iface->unref_node = sort_unref_node;
}

/* The filter's signals. */

void sort_on_inserted(GtkTreeModel *, GtkTreePath *filter_path, GtkTreeIter *filter_iter,
                      GtkTreeModel *model) {
  SortData *data = sort_data(model);
  IndexRowId row = sort_from_filter(data, filter_iter);
  const int *indices = gtk_tree_path_get_indices(filter_path);
  GtkTreeIter iter;
  sort_set_iter(data, &iter, row);
  if (!data->sorted()) {
    gtk_tree_model_row_inserted(model, filter_path, &iter);
    return;
  }
  SortLevel *level = &data->groups;
  if (row.page != 0) {
    level = &sort_level_of(data, row.group);
    if (!level->built)
      return;
  } else {
    level_clear(sort_level_of(data, row.group));
  }
  guint at = guint(indices[row.page == 0 ? 0 : 1]);
  level->mirror.insert(level->mirror.begin() + at, row.page == 0 ? row.group : row.page);
  level_add(data, *level, row);
  GtkTreePath *path = sort_path(data, row);
  gtk_tree_model_row_inserted(model, path, &iter);
  gtk_tree_path_free(path);
}

void sort_on_deleted(GtkTreeModel *, GtkTreePath *filter_path, GtkTreeModel *model) {
  SortData *data = sort_data(model);
  if (!data->sorted()) {
    gtk_tree_model_row_deleted(model, filter_path);
    return;
  }
  const int *indices = gtk_tree_path_get_indices(filter_path);
  IndexRowId row{data->groups.mirror[indices[0]], 0};
  GtkTreePath *path;
  if (gtk_tree_path_get_depth(filter_path) == 1) {
    path = sort_path(data, row);
    data->groups.mirror.erase(data->groups.mirror.begin() + indices[0]);
    level_remove(data->groups, row);
    level_clear(sort_level_of(data, row.group));
  } else {
    SortLevel &level = sort_level_of(data, row.group);
    if (!level.built)
      return;
    row.page = level.mirror[indices[1]];
    path = sort_path(data, row);
    level.mirror.erase(level.mirror.begin() + indices[1]);
    level_remove(level, row);
  }
  gtk_tree_model_row_deleted(model, path);
  gtk_tree_path_free(path);
}

void sort_on_forwarded(GtkTreeModel *, GtkTreePath *filter_path, GtkTreeIter *filter_iter,
                       GtkTreeModel *model, bool toggled) {
  SortData *data = sort_data(model);
  IndexRowId row = sort_from_filter(data, filter_iter);
  GtkTreeIter iter;
  sort_set_iter(data, &iter, row);
  if (data->sorted() && row.page != 0 && !sort_level_of(data, row.group).built)
    return;
  GtkTreePath *path = data->sorted() ? sort_path(data, row) : gtk_tree_path_copy(filter_path);
  if (toggled)
    gtk_tree_model_row_has_child_toggled(model, path, &iter);
  else
    gtk_tree_model_row_changed(model, path, &iter);
  gtk_tree_path_free(path);
}

void sort_on_toggled(GtkTreeModel *filter, GtkTreePath *path, GtkTreeIter *iter,
                     GtkTreeModel *model) {
  sort_on_forwarded(filter, path, iter, model, true);
}

void sort_on_changed(GtkTreeModel *filter, GtkTreePath *path, GtkTreeIter *iter,
                     GtkTreeModel *model) {
  sort_on_forwarded(filter, path, iter, model, false);
}

/* Sorting. */

/* The rows of a level in the order this layer now shows them. */
std::vector<IndexRowId> sort_order_of(GtkTreeModel *model, GtkTreeIter *parent) {
  std::vector<IndexRowId> rows;
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_iter_children(model, &iter, parent); more;
       more = gtk_tree_model_iter_next(model, &iter))
    rows.push_back({GPOINTER_TO_UINT(iter.user_data), GPOINTER_TO_UINT(iter.user_data2)});
  return rows;
}

void sort_emit_reordered(GtkTreeModel *model, GtkTreeIter *parent,
                         const std::vector<IndexRowId> &before) {
  if (before.empty())
    return;
  std::vector<IndexRowId> after = sort_order_of(model, parent);
  std::unordered_map<guint, gint> old_position;
  for (size_t j = 0; j < before.size(); j++)
    old_position[level_index(before[j])] = gint(j);
  std::vector<gint> new_order(after.size());
  for (size_t i = 0; i < after.size(); i++)
    new_order[i] = old_position[level_index(after[i])];
  GtkTreePath *path =
      parent != nullptr ? gtk_tree_model_get_path(model, parent) : gtk_tree_path_new();
  gtk_tree_model_rows_reordered_with_length(model, path, parent, new_order.data(),
                                            gint(new_order.size()));
  gtk_tree_path_free(path);
}

gboolean sort_get_sort_column_id(GtkTreeSortable *sortable, gint *column, GtkSortType *order) {
  SortData *data = sort_data(sortable);
  if (column != nullptr)
    *column = data->column;
  if (order != nullptr)
    *order = data->order;
  return data->sorted();
}

void sort_set_sort_column_id(GtkTreeSortable *sortable, gint column, GtkSortType order) {
  SortData *data = sort_data(sortable);
  if (data->column == column && (column < 0 || data->order == order))
    return;
  GtkTreeModel *model = GTK_TREE_MODEL(sortable);
  /* The levels a view may show: every group, and the pages of referenced
   * groups. */
  std::vector<IndexRowId> groups_before = sort_order_of(model, nullptr);
  std::vector<std::pair<guint, std::vector<IndexRowId>>> pages_before;
  for (const IndexRowId &group : groups_before) {
    bool shown = data->sorted()
                     ? group.group < data->pages.size() && data->pages[group.group].built
                     : group.group < data->page_refs.size() && data->page_refs[group.group] > 0;
    if (shown) {
      GtkTreeIter parent;
      sort_set_iter(data, &parent, group);
      pages_before.emplace_back(group.group, sort_order_of(model, &parent));
    }
  }
  data->column = column;
  data->order = order;
  level_clear(data->groups);
  for (SortLevel &level : data->pages)
    level_clear(level);
  if (data->sorted()) {
    sort_build_groups(data);
    for (auto &pages : pages_before)
      sort_pages(data, pages.first);
  }
  if (data->sorted() || !pages_before.empty() || !groups_before.empty()) {
    sort_emit_reordered(model, nullptr, groups_before);
    for (auto &pages : pages_before) {
      GtkTreeIter parent;
      sort_set_iter(data, &parent, {pages.first, 0});
      sort_emit_reordered(model, &parent, pages.second);
    }
  }
  gtk_tree_sortable_sort_column_changed(sortable);
}

void sort_set_sort_func(GtkTreeSortable *, gint, GtkTreeIterCompareFunc, gpointer, GDestroyNotify) {
  g_warning("index sort layers order by column values only");
}

void sort_set_default_sort_func(GtkTreeSortable *, GtkTreeIterCompareFunc, gpointer,
                                GDestroyNotify) {
  g_warning("index sort layers have no default order but their child's");
}

gboolean sort_has_default_sort_func(GtkTreeSortable *) {
  return FALSE;
}

void sort_sortable_init(GtkTreeSortableIface *iface) {
  iface->get_sort_column_id = sort_get_sort_column_id;
  iface->set_sort_column_id = sort_set_sort_column_id;
  iface->set_sort_func = sort_set_sort_func;
  iface->set_default_sort_func = sort_set_default_sort_func;
  iface->has_default_sort_func = sort_has_default_sort_func;
}

void sort_dispose(GObject *object) {
  SortData *data = sort_data(object);
  if (data->filter != nullptr) {
    for (gulong handler : data->handlers)
      g_signal_handler_disconnect(data->filter, handler);
    g_clear_object(&data->filter);
  }
  G_OBJECT_CLASS(index_sort_parent_class)->dispose(object);
}

void sort_finalize(GObject *object) {
  SortData *data = sort_data(object);
  level_clear(data->groups);
  for (SortLevel &level : data->pages)
    level_clear(level);
  delete data;
  G_OBJECT_CLASS(index_sort_parent_class)->finalize(object);
}

} // namespace

static void index_sort_class_init(IndexSortClass *klass) {
  G_OBJECT_CLASS(klass)->dispose = sort_dispose;
  G_OBJECT_CLASS(klass)->finalize = sort_finalize;
}

static void index_sort_init(IndexSort *sort) {
  sort->data = new SortData;
  do
    sort->data->stamp = int(g_random_int());
  while (sort->data->stamp == 0);
}

extern "C" IndexSort *index_sort_new(IndexFilter *filter) {
  g_return_val_if_fail(INDEX_IS_FILTER(filter), nullptr);
  auto *sort = INDEX_SORT(g_object_new(INDEX_TYPE_SORT, nullptr));
  SortData *data = sort->data;
  data->filter = INDEX_FILTER(g_object_ref(filter));
  data->store = index_filter_get_model(filter);
  data->handlers[0] = g_signal_connect(filter, "row-inserted", G_CALLBACK(sort_on_inserted), sort);
  data->handlers[1] = g_signal_connect(filter, "row-deleted", G_CALLBACK(sort_on_deleted), sort);
  data->handlers[2] =
      g_signal_connect(filter, "row-has-child-toggled", G_CALLBACK(sort_on_toggled), sort);
  data->handlers[3] = g_signal_connect(filter, "row-changed", G_CALLBACK(sort_on_changed), sort);
  return sort;
}

extern "C" IndexFilter *index_sort_get_model(IndexSort *sort) {
  return sort->data->filter;
}

extern "C" void index_sort_convert_iter_to_child_iter(IndexSort *sort, GtkTreeIter *child_iter,
                                                      GtkTreeIter *sort_iter) {
  SortData *data = sort->data;
  IndexRowId row;
  g_return_if_fail(sort_row(data, sort_iter, &row));
  sort_to_filter(data, row, child_iter);
}
