/* The index store: a two-level, append-only GtkTreeModel. Groups and their
 * pages live in arrays (a group's pages in blocks that never move), so
 * appending and finding a row never walk a level, and an iter names its row
 * by position, which never changes. */
#include "store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store_rows.h"

namespace {

/* The idle making of name keys gives the loop back after this long, and
 * looks at the clock after this many keys. */
constexpr gint64 INDEX_STORE_KEY_AHEAD_SLICE_US = 5000;
constexpr size_t INDEX_STORE_KEY_AHEAD_BATCH = 64;

/* A pooled text's number in its store; 0 for none. */
using StoreText = guint32;

struct StoreRow {
  GdkPixbuf *icon = nullptr;
  const char *name = nullptr; /* in the store's arena, as name_key */
  const char *name_key = nullptr;
  guint kind = 0;
  StoreText book_dir = 0; /* pooled: few distinct values */
  StoreText section = 0;
  StoreText man_dir = 0;
  /* The page file, pooled in two parts around the name: "man1/" and ".1.gz";
   * a file that does not hold the name is all in file_dir, with no suffix. */
  StoreText file_dir = 0;
  StoreText file_suffix = 0;

  StoreRow() = default;
  StoreRow(const StoreRow &) = delete;
  StoreRow &operator=(const StoreRow &) = delete;
  StoreRow(StoreRow &&other) noexcept { *this = std::move(other); }
  StoreRow &operator=(StoreRow &&other) noexcept {
    std::swap(kind, other.kind);
    std::swap(icon, other.icon);
    std::swap(name, other.name);
    std::swap(book_dir, other.book_dir);
    std::swap(section, other.section);
    std::swap(man_dir, other.man_dir);
    std::swap(file_dir, other.file_dir);
    std::swap(file_suffix, other.file_suffix);
    std::swap(name_key, other.name_key);
    return *this;
  }
  ~StoreRow() {
    if (icon != nullptr)
      g_object_unref(icon);
  }
};

/* A group's page blocks: the first holds 8 rows, each next one twice as
 * many up to 4,096 rows, and every later one 4,096 rows. */
constexpr size_t INDEX_STORE_PAGES_FIRST = 8, INDEX_STORE_PAGES_DOUBLINGS = 10,
                 INDEX_STORE_PAGES_LAST = INDEX_STORE_PAGES_FIRST
                                          << (INDEX_STORE_PAGES_DOUBLINGS - 1);
/* The rows of the blocks that double. */
constexpr size_t INDEX_STORE_PAGES_GROWN =
    INDEX_STORE_PAGES_FIRST * ((size_t(1) << INDEX_STORE_PAGES_DOUBLINGS) - 1);
/* The size of the blocks that names and name keys are packed in. */
constexpr size_t INDEX_STORE_TEXT_BLOCK = 64 * 1024;

/* A group's pages, in blocks that never move: 8 rows, then twice as many
 * each time up to 4,096 rows, then 4,096 rows a block. A section of 200,000
 * pages grows without copying itself, and leaves at most one block part
 * empty, where an array would leave up to half of itself. */
class StorePages {
public:
  size_t size() const { return count; }
  StoreRow &operator[](size_t i) {
    size_t block, at;
    place(i, &block, &at);
    return blocks[block][at];
  }
  StoreRow &emplace_back() {
    size_t block, at;
    place(count, &block, &at);
    if (block == blocks.size())
      blocks.emplace_back(new StoreRow[block_size(block)]);
    count++;
    return blocks[block][at];
  }

private:
  static size_t block_size(size_t block) {
    return block < INDEX_STORE_PAGES_DOUBLINGS ? INDEX_STORE_PAGES_FIRST << block
                                               : INDEX_STORE_PAGES_LAST;
  }
  static void place(size_t i, size_t *block, size_t *at) {
    if (i < INDEX_STORE_PAGES_GROWN) {
      size_t k = size_t(63 - __builtin_clzll(i / INDEX_STORE_PAGES_FIRST + 1));
      *block = k;
      *at = i - INDEX_STORE_PAGES_FIRST * ((size_t(1) << k) - 1);
    } else {
      *block = INDEX_STORE_PAGES_DOUBLINGS + (i - INDEX_STORE_PAGES_GROWN) / INDEX_STORE_PAGES_LAST;
      *at = (i - INDEX_STORE_PAGES_GROWN) % INDEX_STORE_PAGES_LAST;
    }
  }

  std::vector<std::unique_ptr<StoreRow[]>> blocks;
  size_t count = 0;
};

/* Texts that live as long as the store, packed end to end in large blocks:
 * each row's name and name key, with no allocation of their own. */
class StoreArena {
public:
  const char *copy(const char *text, size_t length) {
    if (length + 1 > left) {
      size_t size = std::max(length + 1, INDEX_STORE_TEXT_BLOCK);
      blocks.emplace_back(new char[size]);
      next = blocks.back().get();
      left = size;
    }
    char *copied = next;
    memcpy(copied, text, length);
    copied[length] = '\0';
    next += length + 1;
    left -= length + 1;
    return copied;
  }
  const char *copy(const char *text) {
    return text != nullptr ? copy(text, strlen(text)) : nullptr;
  }

private:
  std::vector<std::unique_ptr<char[]>> blocks;
  char *next = nullptr;
  size_t left = 0;
};

struct StoreGroup {
  StoreRow row;
  StorePages pages;
  bool page_order_kept = false; /* its pages sort in the order appended */
  size_t keyed_ahead = 0;       /* pages before this one have their name keys */
};

struct StoreListener {
  IndexStoreInserted inserted;
  gpointer data;
};

struct StoreData {
  std::vector<StoreGroup> groups;
  StoreArena texts;
  /* Groups of INDEX_STORE_KEY_AHEAD_PAGES pages or more, whose name keys
   * the idle source makes. */
  std::vector<guint> big_groups;
  guint key_source = 0;
  std::vector<StoreListener> listeners;
  std::unordered_map<std::string, StoreText> pool;
  std::vector<const char *> pool_texts{nullptr}; /* by number */
  // Written into this store's iters and passed along when they are read back, so that an iter from
  // another model can be told apart.
  int stamp = 0;

  const char *text(StoreText number) const { return pool_texts[number]; }

  StoreText pool_number(std::string text) {
    auto [at, added] = pool.emplace(std::move(text), StoreText(pool_texts.size()));
    if (added)
      pool_texts.push_back(at->first.c_str());
    return at->second;
  }
  StoreText pooled(const char *text) { return text != nullptr ? pool_number(text) : 0; }

  /* The pooled copy of text's first length bytes, looked up only when they
   * differ from the last ones asked for at the same place (*last): rows
   * come in runs that share them. */
  StoreText pooled(const char *text, size_t length, StoreText *last) {
    const char *was = pool_texts[*last];
    if (*last == 0 || strncmp(was, text, length) != 0 || was[length] != '\0')
      *last = pool_number(std::string(text, length));
    return *last;
  }
  /* The same for a whole string. */
  StoreText pooled(const char *text, StoreText *last) {
    if (text == nullptr)
      return 0;
    if (*last == 0 || strcmp(pool_texts[*last], text) != 0)
      *last = pooled(text);
    return *last;
  }
  StoreText last_file_dir = 0;
  StoreText last_file_suffix = 0;
  StoreText last_book_dir = 0;
  StoreText last_section = 0;
  StoreText last_man_dir = 0;
};

} // namespace

struct _IndexStore {
  GObject parent;
  // A plain pointer, since GObject allocates the instance as raw memory and runs no C++
  // constructors; index_store_init and store_finalize create and delete it.
  StoreData *data;
};

namespace {

struct IndexStoreClass {
  GObjectClass parent;
};

// Declared ahead because the type macro below names it, while its body needs the functions that
// follow.
void store_model_init(GtkTreeModelIface *iface);

} // namespace

G_DEFINE_TYPE_WITH_CODE(IndexStore, index_store, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, store_model_init))

namespace {

/* Keeps a page file as the directories and suffixes that many rows share. */
void store_set_file(StoreData *data, StoreRow *row, const char *file) {
  if (file == nullptr)
    return;
  const char *slash = strrchr(file, '/');
  const char *base = slash != nullptr ? slash + 1 : file;
  size_t length = row->name != nullptr ? strlen(row->name) : 0;
  // An empty name would match anything, so it is kept out along with names that do not start the
  // base name. file_suffix then stays null.
  if (length == 0 || strncmp(base, row->name, length) != 0) {
    row->file_dir = data->pooled(file);
    return;
  }
  row->file_dir = data->pooled(file, size_t(base - file), &data->last_file_dir);
  row->file_suffix = data->pooled(base + length, strlen(base + length), &data->last_file_suffix);
}

/* Called through the model interface of a store only. */
StoreData *store_data(GtkTreeModel *model) {
  return reinterpret_cast<IndexStore *>(model)->data;
}

/* The row an iter names, or nullptr when it is not one of this store's. */
StoreRow *store_row(StoreData *data, const GtkTreeIter *iter, IndexRowId *id = nullptr) {
  IndexRowId row;
  if (!index_rows_read_iter(iter, data->stamp, &row) || row.group >= data->groups.size())
    return nullptr;
  StoreGroup &g = data->groups[row.group];
  // Page numbers are one-based, so the size itself is still valid: a group with 3 pages accepts 0
  // to 3.
  if (row.page > g.pages.size())
    return nullptr;
  if (id != nullptr)
    *id = row;
  return row.page == 0 ? &g.row : &g.pages[row.page - 1];
}

void store_set_iter(StoreData *data, GtkTreeIter *iter, guint group, guint page) {
  index_rows_set_iter(iter, data->stamp, {group, page});
}

GType store_column_type(gint column) {
  switch (column) {
  case INDEX_COL_KIND:
    return G_TYPE_UINT;
  case INDEX_COL_ICON:
    return GDK_TYPE_PIXBUF;
  case INDEX_COL_NAME:
  case INDEX_COL_BOOK_DIR:
  case INDEX_COL_SECTION:
  case INDEX_COL_MAN_DIR:
  case INDEX_COL_FILE:
    return G_TYPE_STRING;
  default:
    return G_TYPE_INVALID;
  }
}

gboolean store_get_iter(GtkTreeModel *model, GtkTreeIter *iter, GtkTreePath *path) {
  StoreData *data = store_data(model);
  int depth = gtk_tree_path_get_depth(path);
  const int *indices = gtk_tree_path_get_indices(path);
  // The group index is checked before it is used to look up the pages.
  if (depth < 1 || depth > 2 || indices[0] < 0 || guint(indices[0]) >= data->groups.size())
    return FALSE;
  if (depth == 2 && (indices[1] < 0 || guint(indices[1]) >= data->groups[indices[0]].pages.size()))
    return FALSE;
  // Path 2:0 becomes group 2, page 1; path 2 becomes group 2, page 0.
  store_set_iter(data, iter, indices[0], depth == 2 ? indices[1] + 1 : 0);
  return TRUE;
}

// The reverse of store_get_iter: group 2, page 1 gives path 2:0. The caller frees the path.
GtkTreePath *store_get_path(GtkTreeModel *model, GtkTreeIter *iter) {
  IndexRowId id;
  g_return_val_if_fail(store_row(store_data(model), iter, &id) != nullptr, nullptr);
  if (id.page == 0)
    return gtk_tree_path_new_from_indices(id.group, -1);
  return gtk_tree_path_new_from_indices(id.group, id.page - 1, -1);
}

void store_row_value(const StoreData *data, const StoreRow *row, gint column, GValue *value) {
  g_value_init(value, store_column_type(column));
  switch (column) {
  case INDEX_COL_KIND:
    g_value_set_uint(value, row->kind);
    break;
  case INDEX_COL_ICON:
    g_value_set_object(value, row->icon);
    break;
  case INDEX_COL_NAME:
    g_value_set_string(value, row->name);
    break;
  case INDEX_COL_BOOK_DIR:
    g_value_set_static_string(value, data->text(row->book_dir));
    break;
  case INDEX_COL_SECTION:
    g_value_set_static_string(value, data->text(row->section));
    break;
  case INDEX_COL_MAN_DIR:
    g_value_set_static_string(value, data->text(row->man_dir));
    break;
  case INDEX_COL_FILE:
    if (row->file_suffix == 0)
      g_value_set_static_string(value, data->text(row->file_dir));
    else
      g_value_take_string(value, g_strconcat(data->text(row->file_dir), row->name,
                                             data->text(row->file_suffix), nullptr));
    break;
  default:
    break;
  }
}

void store_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value) {
  StoreData *data = store_data(model);
  StoreRow *row = store_row(data, iter);
  g_return_if_fail(row != nullptr);
  store_row_value(data, row, column, value);
}

// Stays on the iter's level: a group moves to the next group and never down into its pages.
gboolean store_iter_next(GtkTreeModel *model, GtkTreeIter *iter) {
  StoreData *data = store_data(model);
  IndexRowId id;
  if (store_row(data, iter, &id) == nullptr)
    return index_rows_clear_iter(iter);
  if (id.page == 0) {
    if (id.group + 1 >= data->groups.size())
      return index_rows_clear_iter(iter);
    store_set_iter(data, iter, id.group + 1, 0);
    return TRUE;
  }
  // The one-based number of the last page equals the size, so with 3 pages the walk ends at page
  // 3.
  if (id.page >= data->groups[id.group].pages.size())
    return index_rows_clear_iter(iter);
  store_set_iter(data, iter, id.group, id.page + 1);
  return TRUE;
}

gboolean store_iter_previous(GtkTreeModel *model, GtkTreeIter *iter) {
  StoreData *data = store_data(model);
  IndexRowId id;
  if (store_row(data, iter, &id) == nullptr)
    return index_rows_clear_iter(iter);
  if (id.page == 0) {
    if (id.group == 0)
      return index_rows_clear_iter(iter);
    store_set_iter(data, iter, id.group - 1, 0);
    return TRUE;
  }
  // Page 1 is the first page; one step further back would be 0, which names the group.
  if (id.page == 1)
    return index_rows_clear_iter(iter);
  store_set_iter(data, iter, id.group, id.page - 1);
  return TRUE;
}

// A null parent stands for the root, whose children are the groups. The parent is read into id
// before iter is written.
gboolean store_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent, gint n) {
  StoreData *data = store_data(model);
  if (n < 0)
    return index_rows_clear_iter(iter);
  if (parent == nullptr) {
    if (guint(n) >= data->groups.size())
      return index_rows_clear_iter(iter);
    store_set_iter(data, iter, n, 0);
    return TRUE;
  }
  IndexRowId id;
  if (store_row(data, parent, &id) == nullptr || id.page != 0 ||
      guint(n) >= data->groups[id.group].pages.size())
    return index_rows_clear_iter(iter);
  // The zero-based n becomes a one-based page, so child 0 is page 1.
  store_set_iter(data, iter, id.group, n + 1);
  return TRUE;
}

gboolean store_iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent) {
  return store_iter_nth_child(model, iter, parent, 0);
}

gint store_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter) {
  StoreData *data = store_data(model);
  if (iter == nullptr)
    return gint(data->groups.size());
  IndexRowId id;
  if (store_row(data, iter, &id) == nullptr || id.page != 0)
    return 0;
  return gint(data->groups[id.group].pages.size());
}

gboolean store_iter_has_child(GtkTreeModel *model, GtkTreeIter *iter) {
  return store_iter_n_children(model, iter) > 0;
}

gboolean store_iter_parent(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *child) {
  StoreData *data = store_data(model);
  IndexRowId id;
  if (store_row(data, child, &id) == nullptr || id.page == 0)
    return index_rows_clear_iter(iter);
  store_set_iter(data, iter, id.group, 0);
  return TRUE;
}

void store_model_init(GtkTreeModelIface *iface) {
  iface->get_flags = index_rows_get_flags;
  iface->get_n_columns = index_rows_get_n_columns;
  iface->get_column_type = index_rows_get_column_type;
  iface->get_iter = store_get_iter;
  iface->get_path = store_get_path;
  iface->get_value = store_get_value;
  iface->iter_next = store_iter_next;
  iface->iter_previous = store_iter_previous;
  iface->iter_children = store_iter_children;
  iface->iter_has_child = store_iter_has_child;
  iface->iter_n_children = store_iter_n_children;
  iface->iter_nth_child = store_iter_nth_child;
  iface->iter_parent = store_iter_parent;
}

void store_finalize(GObject *object) {
  if (INDEX_STORE(object)->data->key_source != 0)
    g_source_remove(INDEX_STORE(object)->data->key_source);
  delete INDEX_STORE(object)->data;
  G_OBJECT_CLASS(index_store_parent_class)->finalize(object);
}

} // namespace

static void index_store_class_init(IndexStoreClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = store_finalize;
}

static void index_store_init(IndexStore *store) {
  store->data = new StoreData;
  store->data->stamp = index_rows_new_stamp();
}

namespace {

enum StoreSignal { STORE_SIGNAL_INSERTED, STORE_SIGNAL_TOGGLED };

/* Whether a tree model signal of the store has anyone to tell: a handler,
 * or GTK's row references on the store, which its class closure keeps
 * current (GTK keeps them under this key of the model). */
bool store_heard(GtkTreeModel *model, StoreSignal which) {
  static guint ids[2];
  static GQuark row_refs;
  if (ids[0] == 0) {
    ids[STORE_SIGNAL_INSERTED] = g_signal_lookup("row-inserted", GTK_TYPE_TREE_MODEL);
    ids[STORE_SIGNAL_TOGGLED] = g_signal_lookup("row-has-child-toggled", GTK_TYPE_TREE_MODEL);
    row_refs = g_quark_from_static_string("gtk-tree-row-refs");
  }
  return g_signal_has_handler_pending(model, ids[which], 0, FALSE) ||
         g_object_get_qdata(reinterpret_cast<GObject *>(model), row_refs) != nullptr;
}

/* Makes the name keys of big groups' pages while the loop has nothing else
 * to do, a slice at a time: opening such a group sorts its pages by them,
 * and making them then would keep the user waiting. */
gboolean store_on_key_ahead(gpointer pointer) {
  auto *store = static_cast<IndexStore *>(pointer);
  StoreData *data = store->data;
  gint64 end = g_get_monotonic_time() + INDEX_STORE_KEY_AHEAD_SLICE_US;
  while (!data->big_groups.empty()) {
    guint group = data->big_groups.back();
    StoreGroup &g = data->groups[group];
    while (g.keyed_ahead < g.pages.size()) {
      index_store_name_key(store, {group, guint(++g.keyed_ahead)});
      if (g.keyed_ahead % INDEX_STORE_KEY_AHEAD_BATCH == 0 && g_get_monotonic_time() >= end)
        return G_SOURCE_CONTINUE;
    }
    data->big_groups.pop_back();
  }
  data->key_source = 0;
  return G_SOURCE_REMOVE;
}

/* A page appended to a group: once the group is big, its keys are due. */
void store_key_ahead(IndexStore *store, guint group) {
  StoreData *data = store->data;
  StoreGroup &g = data->groups[group];
  if (g.pages.size() < INDEX_STORE_KEY_AHEAD_PAGES)
    return;
  if (g.pages.size() == INDEX_STORE_KEY_AHEAD_PAGES || g.keyed_ahead + 1 == g.pages.size()) {
    if (std::find(data->big_groups.begin(), data->big_groups.end(), group) ==
        data->big_groups.end())
      data->big_groups.push_back(group);
  }
  if (data->key_source == 0)
    data->key_source = g_idle_add_full(G_PRIORITY_LOW, store_on_key_ahead, store, nullptr);
}

} // namespace

extern "C" IndexStore *index_store_new(void) {
  return INDEX_STORE(g_object_new(INDEX_TYPE_STORE, nullptr));
}

extern "C" void index_store_append(IndexStore *store, GtkTreeIter *iter, GtkTreeIter *parent,
                                   guint kind, GdkPixbuf *icon, const char *name,
                                   const char *book_dir, const char *section, const char *man_dir) {
  index_store_append_file(store, iter, parent, kind, icon, name, book_dir, section, man_dir,
                          nullptr);
}

extern "C" void index_store_append_file(IndexStore *store, GtkTreeIter *iter, GtkTreeIter *parent,
                                        guint kind, GdkPixbuf *icon, const char *name,
                                        const char *book_dir, const char *section,
                                        const char *man_dir, const char *file) {
  g_return_if_fail(INDEX_IS_STORE(store));
  StoreData *data = store->data;
  IndexRowId id{0, 0};
  StoreRow *row;
  if (parent == nullptr) {
    id.group = guint(data->groups.size());
    data->groups.emplace_back();
    row = &data->groups.back().row;
  } else {
    StoreRow *group = store_row(data, parent, &id);
    /* Two levels only: a page row never gets children. */
    g_return_if_fail(group != nullptr && id.page == 0);
    row = &data->groups[id.group].pages.emplace_back();
    id.page = guint(data->groups[id.group].pages.size());
  }
  row->kind = kind;
  row->icon = icon != nullptr ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
  row->name = data->texts.copy(name);
  row->book_dir = data->pooled(book_dir, &data->last_book_dir);
  row->section = data->pooled(section, &data->last_section);
  row->man_dir = data->pooled(man_dir, &data->last_man_dir);
  store_set_file(data, row, file);
  if (id.page != 0)
    store_key_ahead(store, id.group);

  GtkTreeIter added;
  store_set_iter(data, &added, id.group, id.page);
  if (iter != nullptr)
    *iter = added;
  /* By place: a listener may add or drop listeners. */
  for (size_t i = 0; i < data->listeners.size(); i++)
    data->listeners[i].inserted(store, id, data->listeners[i].data);
  auto *model = reinterpret_cast<GtkTreeModel *>(store);
  bool toggled = id.page == 1;
  if (!store_heard(model, STORE_SIGNAL_INSERTED) &&
      (!toggled || !store_heard(model, STORE_SIGNAL_TOGGLED)))
    return;
  GtkTreePath *path = store_get_path(model, &added);
  gtk_tree_model_row_inserted(model, path, &added);
  if (toggled) {
    GtkTreeIter group;
    store_set_iter(data, &group, id.group, 0);
    gtk_tree_path_up(path);
    gtk_tree_model_row_has_child_toggled(model, path, &group);
  }
  gtk_tree_path_free(path);
}

void index_store_listen(IndexStore *store, IndexStoreInserted inserted, gpointer data) {
  store->data->listeners.push_back({inserted, data});
}

void index_store_unlisten(IndexStore *store, gpointer data) {
  auto &listeners = store->data->listeners;
  for (auto at = listeners.begin(); at != listeners.end(); ++at)
    if (at->data == data) {
      listeners.erase(at);
      return;
    }
}

bool index_store_row_of(IndexStore *store, const GtkTreeIter *iter, IndexRowId *row) {
  return store_row(store->data, iter, row) != nullptr;
}

// Does not check the id; a wrong one is only caught when the iter is read through store_row.
void index_store_iter_of(IndexStore *store, IndexRowId row, GtkTreeIter *iter) {
  store_set_iter(store->data, iter, row.group, row.page);
}

guint index_store_n_groups(IndexStore *store) {
  return guint(store->data->groups.size());
}

guint index_store_n_pages(IndexStore *store, guint group) {
  return group < store->data->groups.size() ? guint(store->data->groups[group].pages.size()) : 0;
}

bool index_store_page_order_kept(IndexStore *store, guint group) {
  return group < store->data->groups.size() && store->data->groups[group].page_order_kept;
}

extern "C" void index_store_keep_page_order(IndexStore *store, GtkTreeIter *group) {
  IndexRowId row;
  if (index_store_row_of(store, group, &row) && row.page == 0)
    store->data->groups[row.group].page_order_kept = true;
}

namespace {
// Unlike store_row this checks nothing: the id must be in range, for example from
// index_store_row_of or within the counts above.
StoreRow &store_row_at(IndexStore *store, IndexRowId row) {
  StoreGroup &group = store->data->groups[row.group];
  return row.page == 0 ? group.row : group.pages[row.page - 1];
}
} // namespace

void index_store_get_row_value(IndexStore *store, IndexRowId row, gint column, GValue *value) {
  store_row_value(store->data, &store_row_at(store, row), column, value);
}

GtkTreeModelFlags index_rows_get_flags(GtkTreeModel *) {
  // Holds because an iter stores positions, and rows are only ever added at the end of their
  // level.
  return GTK_TREE_MODEL_ITERS_PERSIST;
}

gint index_rows_get_n_columns(GtkTreeModel *) {
  return INDEX_N_COLUMNS;
}

GType index_rows_get_column_type(GtkTreeModel *, gint column) {
  return store_column_type(column);
}

guint index_store_peek_kind(IndexStore *store, IndexRowId row) {
  return store_row_at(store, row).kind;
}

// The string belongs to the row and may be null. It stays put when the row moves, since only the
// pointer is swapped.
const char *index_store_peek_name(IndexStore *store, IndexRowId row) {
  return store_row_at(store, row).name;
}

void index_store_peek_row(IndexStore *store, IndexRowId row, IndexStorePeek *peek) {
  const StoreRow &r = store_row_at(store, row);
  const StoreData *data = store->data;
  *peek = {r.kind,
           r.name,
           data->text(r.book_dir),
           data->text(r.section),
           data->text(r.man_dir),
           data->text(r.file_dir),
           data->text(r.file_suffix)};
}

namespace {

/* Names sort as a file manager shows them: letters without regard to case,
 * whatever the locale, and runs of digits by their value, so that "pic-2"
 * comes before "pic-10". A name that is not UTF-8 (a file name is only
 * bytes) sorts as GLib repairs it. */
char *store_natural_key(const char *name) {
  if (name == nullptr)
    name = "";
  /* Most names are ASCII, whose case-folding is a lowering in place: a
   * section of 20,000 pages makes its keys at once when it is opened. */
  std::string lowered = name;
  bool ascii = true;
  for (char &c : lowered) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    c = g_ascii_tolower(c);
  }
  g_autofree char *key = nullptr;
  if (ascii) {
    key = g_utf8_collate_key_for_filename(lowered.c_str(), lowered.size());
  } else {
    g_autofree char *repaired =
        g_utf8_validate(name, -1, nullptr) ? nullptr : g_utf8_make_valid(name, -1);
    g_autofree char *folded = g_utf8_casefold(repaired != nullptr ? repaired : name, -1);
    key = g_utf8_collate_key_for_filename(folded, -1);
  }
  return g_steal_pointer(&key);
}

} // namespace

const char *index_store_name_key(IndexStore *store, IndexRowId row) {
  StoreRow &r = store_row_at(store, row);
  if (r.name_key == nullptr) {
    g_autofree char *key = store_natural_key(r.name);
    r.name_key = store->data->texts.copy(key);
  }
  return r.name_key;
}

bool index_store_has_name_key(IndexStore *store, IndexRowId row) {
  return store_row_at(store, row).name_key != nullptr;
}
