/* The sort layer over an index filter. Every level is a treap whose nodes
 * count their subtree, so that inserting a row, finding the n-th row and the
 * position of a row are logarithmic. Rows compare by the sort column (names
 * by the store's natural collation keys), ties by store order; without a
 * sort column the store order alone is the order, which is how the Search
 * tab shows rows.
 *
 * References: this layer counts none on its rows. Its group level always
 * follows the filter; a group's page level is built when first read, follows
 * the filter from then on, and holds the filter's page level for exactly as
 * long as it lives: one hold per built level, released when its group
 * leaves and when the layer goes. */
#include "sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

/* Treap priorities come from Marsaglia's xorshift32, shifts 13, 17 and 5;
 * any start but 0 runs through every other 32-bit value. */
constexpr guint32 SORT_PRIORITY_SEED = 0x9e3779b9u; /* the golden ratio's bits */
constexpr int SORT_XORSHIFT_1 = 13, SORT_XORSHIFT_2 = 17, SORT_XORSHIFT_3 = 5;

// In-order, the nodes are the rows in sort order; by priority they form a heap with the largest on
// top, which keeps the tree shallow whatever order rows arrive in. up lets a rank be found from
// the node without comparing rows.
struct SortNode {
  SortNode *left = nullptr, *right = nullptr, *up = nullptr;
  guint32 priority = 0;
  guint32 size = 1;
  IndexRowId row{};
};

// A level has no destructor: level_clear frees the nodes. Nodes do not point back at their level,
// so it can be moved when the array of levels grows.
struct SortLevel {
  SortNode *root = nullptr;
  std::vector<SortNode *> nodes; /* by group, or by page number less one */
  // Needed for deletions: the filter reports a position in its own order after the row has gone,
  // and only this copy still tells which row stood there.
  std::vector<guint> mirror;     /* the filter's rows of the level, in its order */
  // Tells a level that was read and is empty from one that nobody has read yet.
  bool built = false;
};

/* A layer's first block of nodes, and the most a block holds. */
constexpr size_t SORT_NODES_FIRST = 64, SORT_NODES_LAST = 4096;

/* The nodes of a layer, made in blocks, so that a level of 200,000 rows is
 * built without as many allocations and with its nodes side by side in its
 * order. A node given back is made again before any new one; the blocks go
 * with the layer. */
class SortNodes {
public:
  SortNode *make() {
    if (spare != nullptr) {
      SortNode *node = spare;
      spare = node->up;
      *node = SortNode();
      return node;
    }
    if (left == 0) {
      size_t size = std::min(SORT_NODES_FIRST << blocks.size(), SORT_NODES_LAST);
      blocks.emplace_back(new SortNode[size]);
      next = blocks.back().get();
      left = size;
    }
    left--;
    return next++;
  }
  void give_back(SortNode *node) {
    node->up = spare;
    spare = node;
  }

private:
  std::vector<std::unique_ptr<SortNode[]>> blocks;
  SortNode *next = nullptr;
  size_t left = 0;
  SortNode *spare = nullptr; /* given back, linked by up */
};

struct SortData {
  SortNodes pool;
  IndexFilter *filter = nullptr;
  IndexStore *store = nullptr;
  gint column = GTK_TREE_SORTABLE_DEFAULT_SORT_COLUMN_ID; /* below 0: store order */
  GtkSortType order = GTK_SORT_ASCENDING;
  SortLevel groups;
  std::vector<SortLevel> pages; /* by group */
  int stamp = 0;
  guint32 seed = SORT_PRIORITY_SEED;
  /* The node of the row a move last gave an iter for: a view walking a
   * level hands that iter back at once. NULL once a node may have gone. */
  SortNode *recent = nullptr;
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

/* Called with a sort layer only, by its interfaces and its own handlers: no
 * type check, which a level the view builds would pay for three times a
 * row. */
SortData *sort_data(gpointer model) {
  return static_cast<IndexSort *>(model)->data;
}

/* The treap. */

guint32 node_size(const SortNode *node) {
  return node != nullptr ? node->size : 0;
}

void node_update(SortNode *node) {
  node->size = 1 + node_size(node->left) + node_size(node->right);
}

// Swaps a node with its parent without changing the in-order sequence. If node has subtrees of 2
// and 1 rows and its parent another of 3, the sizes 4 and 8 become 8 for the node and 1 + 1 + 3 =
// 5 for the old parent. node must have a parent.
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
  // The old parent is now the child, so its size has to be right before the node's is added up
  // from it.
  node_update(parent);
  node_update(node);
}

int sort_compare(SortData *data, IndexRowId a, IndexRowId b, const char *key_a = nullptr,
                 const char *key_b = nullptr);

// Goes in as a leaf at its sorted place, then rises until no ancestor on its way has a smaller
// priority.
void treap_insert(SortData *data, SortLevel &level, SortNode *node) {
  SortNode **link = &level.root, *parent = nullptr;
  while (*link != nullptr) {
    parent = *link;
    // Every node passed on the way down gains one row below it; counting here saves a second walk.
    parent->size++;
    link = sort_compare(data, node->row, parent->row) < 0 ? &parent->left : &parent->right;
  }
  *link = node;
  node->up = parent;
  // Rotations keep the sort order, so only the heap order is settled here.
  while (node->up != nullptr && node->up->priority < node->priority)
    treap_rotate_up(level, node);
}

/* Takes the node out of the level; the caller gives it back. */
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
}

// Counts the rows before this one: its left subtree and, for every step up from a right child,
// that parent and the parent's left subtree.
guint treap_rank(const SortNode *node) {
  guint rank = node_size(node->left);
  for (; node->up != nullptr; node = node->up)
    if (node->up->right == node)
      rank += node_size(node->up->left) + 1;
  return rank;
}

// With 3 rows on the left, rank 3 is the node itself and rank 5 becomes 5 - 4 = 1 in the right
// subtree. A rank past the end runs off the tree and answers NULL.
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

// One walk serves both directions: ahead and behind are the two child members, swapped when going
// backward.
SortNode *treap_step(SortNode *node, bool forward) {
  SortNode *SortNode::*ahead = forward ? &SortNode::right : &SortNode::left;
  SortNode *SortNode::*behind = forward ? &SortNode::left : &SortNode::right;
  if (node->*ahead != nullptr) {
    node = node->*ahead;
    while (node->*behind != nullptr)
      node = node->*behind;
    return node;
  }
  // With nothing ahead below, the neighbour is the first ancestor reached from its behind side.
  // From the last row the climb passes the root and answers NULL.
  while (node->up != nullptr && node->up->*ahead == node)
    node = node->up;
  return node->up;
}

void treap_free(SortNodes &pool, SortNode *node) {
  if (node == nullptr)
    return;
  treap_free(pool, node->left);
  treap_free(pool, node->right);
  pool.give_back(node);
}

void level_clear(SortData *data, SortLevel &level) {
  data->recent = nullptr;
  treap_free(data->pool, level.root);
  level = SortLevel();
}

/* Order of the rows. */

int sort_compare_values(SortData *data, IndexRowId a, IndexRowId b) {
  GValue va = G_VALUE_INIT, vb = G_VALUE_INIT;
  index_store_get_row_value(data->store, a, data->column, &va);
  index_store_get_row_value(data->store, b, data->column, &vb);
  int result = 0;
  // Strings and unsigned integers are compared; for any other type the result stays 0 and the
  // store order decides.
  if (G_VALUE_HOLDS_STRING(&va)) {
    const char *sa = g_value_get_string(&va), *sb = g_value_get_string(&vb);
    result = g_utf8_collate(sa != nullptr ? sa : "", sb != nullptr ? sb : "");
  } else if (G_VALUE_HOLDS_UINT(&va)) {
    guint ua = g_value_get_uint(&va), ub = g_value_get_uint(&vb);
    // Compared instead of subtracted: 3000000000 less 0 would turn negative as an int and put the
    // larger value first.
    result = ua < ub ? -1 : ua > ub;
  }
  // The strings belong to the values, so these are unset only after the comparison.
  g_value_unset(&va);
  g_value_unset(&vb);
  return result;
}

/* key_a and key_b, when not NULL, are the rows' name keys, read already. */
int sort_compare(SortData *data, IndexRowId a, IndexRowId b, const char *key_a, const char *key_b) {
  int result = 0;
  if (a.page != 0 && b.page != 0 && a.group == b.group &&
      index_store_page_order_kept(data->store, a.group))
    return a.page < b.page ? -1 : a.page > b.page;
  if (data->column == INDEX_COL_NAME)
    result = strcmp(key_a != nullptr ? key_a : index_store_name_key(data->store, a),
                    key_b != nullptr ? key_b : index_store_name_key(data->store, b));
  else if (data->column >= 0)
    result = sort_compare_values(data, a, b);
  if (data->order == GTK_SORT_DESCENDING)
    result = -result;
  if (result != 0)
    return result;
  if (a.group != b.group)
    return a.group < b.group ? -1 : 1;
  return a.page < b.page ? -1 : a.page > b.page;
}

/* The levels. */

guint level_index(IndexRowId row) {
  // Pages are numbered from 1, so page 1 takes slot 0; in the group level the slot is the group
  // number.
  return row.page == 0 ? row.group : row.page - 1;
}

guint32 sort_next_priority(SortData *data) {
  data->seed ^= data->seed << SORT_XORSHIFT_1;
  data->seed ^= data->seed >> SORT_XORSHIFT_2;
  data->seed ^= data->seed << SORT_XORSHIFT_3;
  return data->seed;
}

void level_add(SortData *data, SortLevel &level, IndexRowId row) {
  SortNode *node = data->pool.make();
  node->priority = sort_next_priority(data);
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

void level_remove(SortData *data, SortLevel &level, IndexRowId row) {
  data->recent = nullptr;
  guint index = level_index(row);
  treap_remove(level, level.nodes[index]);
  data->pool.give_back(level.nodes[index]);
  level.nodes[index] = nullptr;
}

/* A row of a level being filled, with the first bytes of its name key
 * read ahead: most comparisons end there, without reaching the key itself,
 * which lies elsewhere in memory for every row. */
struct SortKeyed {
  guint64 head[2];  /* the key's first 16 bytes, big-endian, zero after its end */
  const char *rest; /* the key after those bytes; NULL when it ends within them */
  IndexRowId row;
};

void sort_keyed_read(SortKeyed *keyed, const char *key) {
  keyed->head[0] = keyed->head[1] = 0;
  keyed->rest = nullptr;
  for (size_t i = 0; i < 2 * sizeof(guint64); i++) {
    if (key[i] == '\0')
      return;
    keyed->head[i / sizeof(guint64)] |= guint64(static_cast<unsigned char>(key[i]))
                                        << (8 * (sizeof(guint64) - 1 - i % sizeof(guint64)));
  }
  keyed->rest = key + 2 * sizeof(guint64);
}

/* strcmp of the two keys. Equal heads with an end in them are equal keys:
 * a key holds no zero byte. */
int sort_keyed_compare_keys(const SortKeyed &a, const SortKeyed &b) {
  for (int i = 0; i < 2; i++)
    if (a.head[i] != b.head[i])
      return a.head[i] < b.head[i] ? -1 : 1;
  if (a.rest == nullptr || b.rest == nullptr)
    return 0;
  return strcmp(a.rest, b.rest);
}

/* The level's rows in the order now set, as sort_compare orders them. */
std::vector<IndexRowId> level_sorted(SortData *data, const SortLevel &level, guint group) {
  std::vector<IndexRowId> rows;
  rows.reserve(level.mirror.size());
  for (guint row : level.mirror)
    rows.push_back(group == G_MAXUINT ? IndexRowId{row, 0} : IndexRowId{group, row});
  /* The mirror is in store order, which a level that keeps it keeps. */
  if (group != G_MAXUINT && index_store_page_order_kept(data->store, group))
    return rows;
  if (data->column != INDEX_COL_NAME) {
    std::sort(rows.begin(), rows.end(), [data](const IndexRowId &a, const IndexRowId &b) {
      return sort_compare(data, a, b) < 0;
    });
    return rows;
  }
  std::vector<SortKeyed> keyed(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    sort_keyed_read(&keyed[i], index_store_name_key(data->store, rows[i]));
    keyed[i].row = rows[i];
  }
  bool descending = data->order == GTK_SORT_DESCENDING;
  std::sort(keyed.begin(), keyed.end(), [descending](const SortKeyed &a, const SortKeyed &b) {
    int result = sort_keyed_compare_keys(a, b);
    if (result != 0)
      return descending ? result > 0 : result < 0;
    if (a.row.group != b.row.group)
      return a.row.group < b.row.group;
    return a.row.page < b.row.page;
  });
  for (size_t i = 0; i < rows.size(); i++)
    rows[i] = keyed[i].row;
  return rows;
}

/* Sorts the values largest first, a byte at a time from the lowest: a
 * level of 200,000 rows draws as many priorities. */
void sort_descending(std::vector<guint32> &values) {
  std::vector<guint32> other(values.size());
  for (int shift = 0; shift < 32; shift += 8) {
    size_t start[257] = {};
    for (guint32 value : values)
      start[0xff - ((value >> shift) & 0xff) + 1]++;
    for (int digit = 0; digit < 256; digit++)
      start[digit + 1] += start[digit];
    for (guint32 value : values)
      other[start[0xff - ((value >> shift) & 0xff)]++] = value;
    values.swap(other);
  }
}

/* Puts the level's rows, as its mirror lists them, in the order now set;
 * group is the level's group, or G_MAXUINT for the group level. The rows
 * are sorted once, each name's key read once, and the treap is built
 * balanced over them: its priorities, drawn as inserts draw them, go out
 * largest first level by level, which keeps the heap order inserts keep. */
void level_fill(SortData *data, SortLevel &level, guint group) {
  data->recent = nullptr;
  treap_free(data->pool, level.root);
  level.root = nullptr;
  level.nodes.assign(level.nodes.size(), nullptr);
  std::vector<IndexRowId> rows = level_sorted(data, level, group);
  /* The nodes are made in the level's order, so that walking the level, as
   * a view does when it shows it, walks memory mostly forward. */
  std::vector<SortNode *> made(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    made[i] = data->pool.make();
    made[i]->row = rows[i];
    guint index = level_index(rows[i]);
    if (index >= level.nodes.size())
      level.nodes.resize(index + 1, nullptr);
    level.nodes[index] = made[i];
  }
  std::vector<guint32> priorities(rows.size());
  for (guint32 &priority : priorities)
    priority = sort_next_priority(data);
  sort_descending(priorities);
  /* Breadth first: each range's middle row, under the node of the range
   * it was cut from. */
  struct Range {
    size_t begin, end;
    SortNode *up;
    bool left;
  };
  std::vector<Range> queue;
  queue.reserve(rows.size());
  if (!rows.empty())
    queue.push_back({0, rows.size(), nullptr, false});
  for (size_t next = 0; next < queue.size(); next++) {
    Range range = queue[next];
    size_t middle = range.begin + (range.end - range.begin) / 2;
    SortNode *node = made[middle];
    node->priority = priorities[next];
    node->size = guint32(range.end - range.begin);
    node->up = range.up;
    if (range.up == nullptr)
      level.root = node;
    else if (range.left)
      range.up->left = node;
    else
      range.up->right = node;
    if (middle > range.begin)
      queue.push_back({range.begin, middle, node, true});
    if (middle + 1 < range.end)
      queue.push_back({middle + 1, range.end, node, false});
  }
  level.built = true;
}

/* The rows of a level in their order. */
std::vector<IndexRowId> level_rows(const SortLevel &level) {
  std::vector<IndexRowId> rows;
  rows.reserve(node_size(level.root));
  for (SortNode *node = treap_select(level, 0); node != nullptr; node = treap_step(node, true))
    rows.push_back(node->row);
  return rows;
}

// Makes missing entries, unbuilt. Growing the array can move all levels, so do not keep a
// reference across a call with another group.
SortLevel &sort_level_of(SortData *data, guint group) {
  if (group >= data->pages.size())
    data->pages.resize(group + 1);
  return data->pages[group];
}

/* The page level of a shown group, built on first use and kept current from
 * then on; it holds the filter's level while it lives. */
SortLevel *sort_pages(SortData *data, guint group) {
  SortLevel &level = sort_level_of(data, group);
  if (level.built)
    return &level;
  // A hidden group answers NULL: no level is built and no hold is taken.
  const std::vector<guint> *pages = index_filter_pages(data->filter, group);
  if (pages == nullptr)
    return nullptr;
  // Copied, because the filter changes its own list before it signals, while the mirror must still
  // show the state before the change.
  level.mirror = *pages;
  level_fill(data, level, group);
  // Taken once, when the level is built. From here on the filter signals page changes, without
  // which the mirror would fall behind.
  index_filter_hold_pages(data->filter, group);
  return &level;
}

/* Drops a group's page level, and with it the hold on the filter's. */
void sort_drop_pages(SortData *data, guint group) {
  if (group >= data->pages.size() || !data->pages[group].built)
    return;
  level_clear(data, data->pages[group]);
  index_filter_release_pages(data->filter, group);
}

/* Iters: a store row, as in the layers below. */

void sort_set_iter(SortData *data, GtkTreeIter *iter, IndexRowId row) {
  index_rows_set_iter(iter, data->stamp, row);
}

// Goes by way of a store iter, the form the filter can convert; false when the filter does not
// show the row.
bool sort_to_filter(SortData *data, IndexRowId row, GtkTreeIter *filter_iter) {
  GtkTreeIter store_iter;
  index_store_iter_of(data->store, row, &store_iter);
  return index_filter_convert_child_iter_to_iter(data->filter, filter_iter, &store_iter);
}

// Turns the iter of a filter signal into a store row, the form in which this layer finds its
// nodes.
IndexRowId sort_from_filter(SortData *data, GtkTreeIter *filter_iter) {
  GtkTreeIter store_iter;
  index_filter_convert_iter_to_child_iter(data->filter, &store_iter, filter_iter);
  IndexRowId row{};
  index_store_row_of(data->store, &store_iter, &row);
  return row;
}

/* The node of the row an iter names, when it is one of this layer's rows;
 * else NULL. */
SortNode *sort_node(SortData *data, const GtkTreeIter *iter, IndexRowId *row) {
  if (!index_rows_read_iter(iter, data->stamp, row))
    return nullptr;
  if (data->recent != nullptr && data->recent->row.group == row->group &&
      data->recent->row.page == row->page)
    return data->recent;
  SortNode *group = level_node(data->groups, {row->group, 0});
  if (group == nullptr || row->page == 0)
    return group;
  if (row->group >= data->pages.size() || !data->pages[row->group].built)
    return nullptr;
  return level_node(data->pages[row->group], *row);
}

/* Whether an iter names one of this layer's rows. */
bool sort_row(SortData *data, const GtkTreeIter *iter, IndexRowId *row) {
  return sort_node(data, iter, row) != nullptr;
}

// The row must be in this layer and, for a page, its level built. The indices are ranks in sort
// order, so they can differ from the filter's path for the same row.
GtkTreePath *sort_path(SortData *data, IndexRowId row) {
  guint group = treap_rank(level_node(data->groups, {row.group, 0}));
  if (row.page == 0)
    return gtk_tree_path_new_from_indices(group, -1);
  return gtk_tree_path_new_from_indices(group, treap_rank(level_node(data->pages[row.group], row)),
                                        -1);
}

gboolean sort_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent, gint n) {
  SortData *data = sort_data(model);
  IndexRowId row{};
  if (n < 0 || (parent != nullptr && (!sort_row(data, parent, &row) || row.page != 0)))
    return index_rows_clear_iter(iter);
  SortLevel *level = parent == nullptr ? &data->groups : sort_pages(data, row.group);
  SortNode *node = level != nullptr ? treap_select(*level, guint(n)) : nullptr;
  if (node == nullptr)
    return index_rows_clear_iter(iter);
  data->recent = node;
  sort_set_iter(data, iter, node->row);
  return TRUE;
}

GtkTreePath *sort_get_path(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  IndexRowId row;
  g_return_val_if_fail(sort_row(data, iter, &row), nullptr);
  return sort_path(data, row);
}

// Reads the store directly, since a row here is named by the same group and page as there.
void sort_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value) {
  SortData *data = sort_data(model);
  IndexRowId row;
  g_return_if_fail(sort_row(data, iter, &row));
  index_store_get_row_value(data->store, row, column, value);
}

gboolean sort_iter_step(GtkTreeModel *model, GtkTreeIter *iter, bool forward) {
  SortData *data = sort_data(model);
  IndexRowId row;
  SortNode *node = sort_node(data, iter, &row);
  if (node == nullptr)
    return index_rows_clear_iter(iter);
  SortNode *next = treap_step(node, forward);
  if (next == nullptr)
    return index_rows_clear_iter(iter);
  data->recent = next;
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

/* A group's pages are counted by the filter, so that asking does not build
 * the level. */
gint sort_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter) {
  SortData *data = sort_data(model);
  if (iter == nullptr)
    return gint(node_size(data->groups.root));
  IndexRowId row;
  if (!sort_row(data, iter, &row) || row.page != 0)
    return 0;
  const std::vector<guint> *pages = index_filter_pages(data->filter, row.group);
  return pages != nullptr ? gint(pages->size()) : 0;
}

/* The tree view asks it twice of every row of a level it builds: a page
 * row, which never has children, is answered from the iter alone. */
gboolean sort_iter_has_child(GtkTreeModel *model, GtkTreeIter *iter) {
  IndexRowId row;
  if (index_rows_read_iter(iter, sort_data(model)->stamp, &row) && row.page != 0)
    return FALSE;
  return sort_iter_n_children(model, iter) > 0;
}

gboolean sort_iter_parent(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *child) {
  SortData *data = sort_data(model);
  IndexRowId row;
  if (!sort_row(data, child, &row) || row.page == 0)
    return index_rows_clear_iter(iter);
  sort_set_iter(data, iter, {row.group, 0});
  return TRUE;
}

// ref_node and unref_node stay unset, as this layer counts no references; what it needs from the
// filter it secures with holds.
void sort_model_init(GtkTreeModelIface *iface) {
  iface->get_flags = index_rows_get_flags;
  iface->get_n_columns = index_rows_get_n_columns;
  iface->get_column_type = index_rows_get_column_type;
  iface->get_iter = index_rows_iter_from_path;
  iface->get_path = sort_get_path;
  iface->get_value = sort_get_value;
  iface->iter_next = sort_iter_next;
  iface->iter_previous = sort_iter_previous;
  iface->iter_children = sort_iter_children;
  iface->iter_has_child = sort_iter_has_child;
  iface->iter_n_children = sort_iter_n_children;
  iface->iter_nth_child = sort_iter_nth_child;
  iface->iter_parent = sort_iter_parent;
}

/* The filter's signals. A page row is passed on only when its level is
 * built: nobody has read the others. */

void sort_on_inserted(GtkTreeModel *, GtkTreePath *filter_path, GtkTreeIter *filter_iter,
                      GtkTreeModel *model) {
  SortData *data = sort_data(model);
  IndexRowId row = sort_from_filter(data, filter_iter);
  SortLevel *level = &data->groups;
  if (row.page != 0) {
    level = &sort_level_of(data, row.group);
    // Not an error: another holder of a reference can make the filter signal pages that were never
    // read here. The list is fetched complete if the level is built later.
    if (!level->built)
      return;
  } else {
    // A group that comes in starts without a page level; its pages are read from the filter on
    // demand.
    sort_drop_pages(data, row.group);
  }
  const int *indices = gtk_tree_path_get_indices(filter_path);
  // The filter's path gives the place in the mirror, not in the sort order: the last index is the
  // group's for depth 1 and the page's for depth 2.
  guint at = guint(indices[row.page == 0 ? 0 : 1]);
  level->mirror.insert(level->mirror.begin() + at, row.page == 0 ? row.group : row.page);
  level_add(data, *level, row);
  GtkTreeIter iter;
  sort_set_iter(data, &iter, row);
  // The path is made after level_add, because only then does the row have a rank. A page at 0:3 in
  // the filter may stand at 2:0 here.
  GtkTreePath *path = sort_path(data, row);
  gtk_tree_model_row_inserted(model, path, &iter);
  gtk_tree_path_free(path);
}

void sort_on_deleted(GtkTreeModel *, GtkTreePath *filter_path, GtkTreeModel *model) {
  SortData *data = sort_data(model);
  const int *indices = gtk_tree_path_get_indices(filter_path);
  IndexRowId row{data->groups.mirror[indices[0]], 0};
  GtkTreePath *path;
  if (gtk_tree_path_get_depth(filter_path) == 1) {
    path = sort_path(data, row);
    data->groups.mirror.erase(data->groups.mirror.begin() + indices[0]);
    level_remove(data, data->groups, row);
    sort_drop_pages(data, row.group);
  } else {
    SortLevel &level = sort_level_of(data, row.group);
    if (!level.built)
      return;
    row.page = level.mirror[indices[1]];
    path = sort_path(data, row);
    level.mirror.erase(level.mirror.begin() + indices[1]);
    level_remove(data, level, row);
  }
  gtk_tree_model_row_deleted(model, path);
  gtk_tree_path_free(path);
}

void sort_on_forwarded(GtkTreeIter *filter_iter, GtkTreeModel *model, bool toggled) {
  SortData *data = sort_data(model);
  IndexRowId row = sort_from_filter(data, filter_iter);
  // Without a built level a page has no node, and sort_path would have nothing to rank.
  if (row.page != 0 && !sort_level_of(data, row.group).built)
    return;
  GtkTreeIter iter;
  sort_set_iter(data, &iter, row);
  GtkTreePath *path = sort_path(data, row);
  if (toggled)
    gtk_tree_model_row_has_child_toggled(model, path, &iter);
  else
    gtk_tree_model_row_changed(model, path, &iter);
  gtk_tree_path_free(path);
}

void sort_on_toggled(GtkTreeModel *, GtkTreePath *, GtkTreeIter *iter, GtkTreeModel *model) {
  sort_on_forwarded(iter, model, true);
}

void sort_on_changed(GtkTreeModel *, GtkTreePath *, GtkTreeIter *iter, GtkTreeModel *model) {
  sort_on_forwarded(iter, model, false);
}

const struct {
  const char *signal;
  GCallback handler;
} SORT_FILTER_SIGNALS[] = {
    {"row-inserted", G_CALLBACK(sort_on_inserted)},
    {"row-deleted", G_CALLBACK(sort_on_deleted)},
    {"row-has-child-toggled", G_CALLBACK(sort_on_toggled)},
    {"row-changed", G_CALLBACK(sort_on_changed)},
};

/* Sorting. */

/* Tells the views how a level that showed the rows before now shows them. */
void sort_emit_reordered(GtkTreeModel *model, SortData *data, const IndexRowId *parent,
                         const std::vector<IndexRowId> &before) {
  // A level without rows has no order to report.
  if (before.empty())
    return;
  const SortLevel &level = parent == nullptr ? data->groups : data->pages[parent->group];
  // Indexed like nodes, by level_index, which works because re-sorting changes only the order and
  // not the set of rows.
  std::vector<gint> old_position(level.nodes.size());
  for (size_t j = 0; j < before.size(); j++)
    old_position[level_index(before[j])] = gint(j);
  // GTK wants the old position for each new one. If pages 1, 2, 3 are now shown as 3, 1, 2, the
  // list is 2, 0, 1.
  std::vector<gint> new_order;
  new_order.reserve(before.size());
  for (const IndexRowId &row : level_rows(level))
    new_order.push_back(old_position[level_index(row)]);
  GtkTreeIter iter;
  GtkTreePath *path;
  if (parent != nullptr) {
    sort_set_iter(data, &iter, *parent);
    path = sort_path(data, *parent);
  } else {
    // The empty path stands for the top level, and the signal then carries no iter.
    path = gtk_tree_path_new();
  }
  gtk_tree_model_rows_reordered_with_length(model, path, parent != nullptr ? &iter : nullptr,
                                            new_order.data(), gint(new_order.size()));
  gtk_tree_path_free(path);
}

gboolean sort_get_sort_column_id(GtkTreeSortable *sortable, gint *column, GtkSortType *order) {
  SortData *data = sort_data(sortable);
  if (column != nullptr)
    *column = data->column;
  if (order != nullptr)
    *order = data->order;
  // FALSE tells the caller that no real column is set and the rows stand in store order, though
  // column and order are filled in either way.
  return data->column >= 0;
}

// Rebuilds the group level and the built page levels under the new order and reports each. Unread
// page levels need nothing, as they are sorted when built.
void sort_set_sort_column_id(GtkTreeSortable *sortable, gint column, GtkSortType order) {
  SortData *data = sort_data(sortable);
  // Below column 0 the direction makes no difference, so a change of order alone is no change.
  if (data->column == column && (column < 0 || data->order == order))
    return;
  /* The levels a view may show: every group, and the built page levels. */
  std::vector<IndexRowId> groups_before = level_rows(data->groups);
  std::vector<std::pair<IndexRowId, std::vector<IndexRowId>>> pages_before;
  for (const IndexRowId &group : groups_before)
    if (group.group < data->pages.size() && data->pages[group.group].built)
      pages_before.emplace_back(group, level_rows(data->pages[group.group]));
  data->column = column;
  data->order = order;
  // All levels are refilled before the first signal, so a handler that reads any of them finds the
  // new order throughout.
  level_fill(data, data->groups, G_MAXUINT);
  for (auto &pages : pages_before)
    level_fill(data, data->pages[pages.first.group], pages.first.group);
  GtkTreeModel *model = GTK_TREE_MODEL(sortable);
  // Groups come first, because the page signals below carry their parents' new paths.
  sort_emit_reordered(model, data, nullptr, groups_before);
  for (auto &pages : pages_before)
    sort_emit_reordered(model, data, &pages.first, pages.second);
  gtk_tree_sortable_sort_column_changed(sortable);
}

void sort_set_sort_func(GtkTreeSortable *, gint, GtkTreeIterCompareFunc, gpointer, GDestroyNotify) {
  g_warning("index sort layers order by column values only");
}

void sort_set_default_sort_func(GtkTreeSortable *, GtkTreeIterCompareFunc, gpointer,
                                GDestroyNotify) {
  g_warning("index sort layers have no default order but their child's");
}

// FALSE keeps a clicked GtkTreeViewColumn header switching between ascending and descending,
// without a return to the unsorted state.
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

/* Gives the filter back its holds and lets it go. */
void sort_dispose(GObject *object) {
  SortData *data = sort_data(object);
  // A second dispose finds the filter cleared and does nothing here.
  if (data->filter != nullptr) {
    // Disconnected before the filter is let go, as it may outlive this layer and would otherwise
    // call handlers on a dead object.
    g_signal_handlers_disconnect_by_data(data->filter, object);
    for (guint group = 0; group < data->pages.size(); group++)
      sort_drop_pages(data, group);
    // Comes after the loop, since releasing the holds still needs the filter.
    g_clear_object(&data->filter);
  }
  G_OBJECT_CLASS(index_sort_parent_class)->dispose(object);
}

void sort_finalize(GObject *object) {
  SortData *data = sort_data(object);
  level_clear(data, data->groups);
  for (SortLevel &level : data->pages)
    level_clear(data, level);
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
  sort->data->stamp = index_rows_new_stamp();
}

extern "C" IndexSort *index_sort_new(IndexFilter *filter) {
  g_return_val_if_fail(INDEX_IS_FILTER(filter), nullptr);
  auto *sort = INDEX_SORT(g_object_new(INDEX_TYPE_SORT, nullptr));
  SortData *data = sort->data;
  data->filter = INDEX_FILTER(g_object_ref(filter));
  data->store = index_filter_get_model(filter);
  // The mirror starts as a copy of the filter's shown groups. It must match them exactly at this
  // moment, since later signals speak only of changes by position.
  data->groups.mirror = index_filter_groups(filter);
  // The groups are sorted at once and not on first use, because sort_row and sort_path look up the
  // group's node for every row. G_MAXUINT marks the group level.
  level_fill(data, data->groups, G_MAXUINT);
  // Connected after the fill, with this layer as user data, by which sort_dispose finds the
  // handlers again.
  for (const auto &connection : SORT_FILTER_SIGNALS)
    g_signal_connect(filter, connection.signal, connection.handler, sort);
  return sort;
}

// Borrowed: the caller gets no reference of its own, and NULL once the layer is disposed.
extern "C" IndexFilter *index_sort_get_model(IndexSort *sort) {
  return sort->data->filter;
}

extern "C" void index_sort_convert_iter_to_child_iter(IndexSort *sort, GtkTreeIter *child_iter,
                                                      GtkTreeIter *sort_iter) {
  SortData *data = sort->data;
  IndexRowId row;
  // For an iter that is not one of this layer's rows, child_iter is left untouched.
  g_return_if_fail(sort_row(data, sort_iter, &row));
  sort_to_filter(data, row, child_iter);
}
