/* The filter layer over the index store. It keeps, in store order, the shown
 * groups and the shown pages of each, so that an appended row costs one call
 * of the visibility function; the store tells it of the row directly. Page levels that nobody holds
 * a reference on are kept current without signals, as the tree model's reference rules allow; that
 * keeps a refilter of the whole store cheap.
 *
 * References: every shown row counts the references taken on it less those
 * given back; a row that leaves drops its count, and a group its pages' counts
 * too (the tree model's rules: a deleted row is not unreferenced). A hold is a
 * reference on a group's whole page level for the layer above, counted apart
 * and kept while the group is hidden: the holder gives each hold back itself.
 * No count goes below zero; giving back what was not taken fails. */
#include "filter.h"

#include <algorithm>
#include <memory>

namespace {

// Invariant: page_refs is either empty or exactly as long as pages, and it is empty whenever
// page_refs_total is 0. Code that changes pages keeps both in step, because entry i of one belongs
// to entry i of the other.
struct FilterGroup {
  bool shown = false;
  std::vector<guint> pages;   /* store page numbers, ascending */
  std::vector<int> page_refs; /* references on each of pages; empty while none */
  int page_refs_total = 0;    /* their sum */
  int row_refs = 0;           /* references on the group row */
  int holds = 0;              /* holds on the page level */

  /* Changes of a referenced page level are signalled. */
  bool referenced() const { return page_refs_total > 0 || holds > 0; }
  /* What a group drops when it is hidden; its holds stay with their holder. */
  void hide() {
    // holds is left alone on purpose: the holder may release after the row-deleted signal, and
    // index_filter_release_pages fails on a count of zero.
    shown = false;
    pages.clear();
    page_refs.clear();
    page_refs_total = 0;
    row_refs = 0;
  }
};

struct FilterData {
  IndexStore *store = nullptr;
  GtkTreeModelFilterVisibleFunc visible = nullptr;
  gpointer visible_data = nullptr;
  GDestroyNotify destroy = nullptr;
  std::vector<FilterGroup> groups; /* one per store group */
  std::vector<guint> shown;        /* shown groups, ascending */
  int stamp = 0;
};

} // namespace

struct _IndexFilter {
  GObject parent;
  FilterData *data;
};

namespace {

struct IndexFilterClass {
  GObjectClass parent;
};

void filter_model_init(GtkTreeModelIface *iface);

} // namespace

G_DEFINE_TYPE_WITH_CODE(IndexFilter, index_filter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, filter_model_init))

namespace {

/* The model interface is only ever called on a filter: no type check, which
 * every appended row would pay for in each tab. */
FilterData *filter_data(GtkTreeModel *model) {
  return reinterpret_cast<IndexFilter *>(model)->data;
}

bool filter_ask(FilterData *data, IndexRowId row) {
  GtkTreeIter iter;
  index_store_iter_of(data->store, row, &iter);
  return data->visible(reinterpret_cast<GtkTreeModel *>(data->store), &iter, data->visible_data);
}

/* Position of value in a sorted array, or -1 when it is not there. */
int filter_position(const std::vector<guint> &array, guint value) {
  // In {2, 5, 9} the value 5 answers 1; for 6 the search stops at 9, which differs, so the answer
  // is -1.
  auto at = std::lower_bound(array.begin(), array.end(), value);
  return at != array.end() && *at == value ? int(at - array.begin()) : -1;
}

// Where value would go to keep the array ascending: in {2, 5, 9} the value 6 goes to 2 and 10 goes
// to 3, the end.
int filter_insert_position(const std::vector<guint> &array, guint value) {
  return int(std::lower_bound(array.begin(), array.end(), value) - array.begin());
}

// A filter iter names the store's group and page numbers under this filter's stamp, not a
// position, so it keeps naming its row while other rows come and go.
void filter_set_iter(FilterData *data, GtkTreeIter *iter, IndexRowId row) {
  index_rows_set_iter(iter, data->stamp, row);
}

/* The shown row an iter names; false when it names none. */
bool filter_row(FilterData *data, const GtkTreeIter *iter, IndexRowId *row) {
  // The group number is checked against the array before it is used as an index; a page under a
  // hidden group fails here, whatever its own state.
  if (!index_rows_read_iter(iter, data->stamp, row) || row->group >= data->groups.size() ||
      !data->groups[row->group].shown)
    return false;
  return row->page == 0 || filter_position(data->groups[row->group].pages, row->page) >= 0;
}

// The row must be shown: a position of -1 would be taken as the end of the index list and cut the
// path short. With shown groups {1, 4} and pages {2, 3} in group 4, row {4, 3} gives path 1:1. The
// caller frees the path.
GtkTreePath *filter_path(FilterData *data, IndexRowId row) {
  int group = filter_position(data->shown, row.group);
  if (row.page == 0)
    return gtk_tree_path_new_from_indices(group, -1);
  return gtk_tree_path_new_from_indices(
      group, filter_position(data->groups[row.group].pages, row.page), -1);
}

// Call this after the row is in shown or pages, since the path is looked up there and handlers may
// read the row at once.
void filter_emit_inserted(GtkTreeModel *model, FilterData *data, IndexRowId row) {
  GtkTreeIter iter;
  filter_set_iter(data, &iter, row);
  GtkTreePath *path = filter_path(data, row);
  gtk_tree_model_row_inserted(model, path, &iter);
  gtk_tree_path_free(path);
}

void filter_emit_child_toggled(GtkTreeModel *model, FilterData *data, guint group) {
  GtkTreeIter iter;
  filter_set_iter(data, &iter, {group, 0});
  GtkTreePath *path = filter_path(data, {group, 0});
  gtk_tree_model_row_has_child_toggled(model, path, &iter);
  gtk_tree_path_free(path);
}

// Takes positions instead of a row because the row has already left the arrays and its path can no
// longer be looked up. A negative page_position means the group row itself.
void filter_emit_deleted(GtkTreeModel *model, int group_position, int page_position) {
  GtkTreePath *path = page_position < 0
                          ? gtk_tree_path_new_from_indices(group_position, -1)
                          : gtk_tree_path_new_from_indices(group_position, page_position, -1);
  gtk_tree_model_row_deleted(model, path);
  gtk_tree_path_free(path);
}

// Asks about each page of the group and changes nothing, so the caller can compare the answer with
// the pages now shown. Page numbers start at 1, as 0 stands for the group row.
std::vector<guint> filter_shown_pages(FilterData *data, guint group) {
  std::vector<guint> pages;
  guint n = index_store_n_pages(data->store, group);
  for (guint page = 1; page <= n; page++)
    if (filter_ask(data, {group, page}))
      pages.push_back(page);
  return pages;
}

/* Shows a group with the given pages at its place among the shown groups. */
void filter_show_group(GtkTreeModel *model, FilterData *data, guint group,
                       std::vector<guint> pages) {
  // The group must be hidden when this is called; a second call would list it twice in shown.
  FilterGroup &g = data->groups[group];
  g.shown = true;
  // The pages are in place before the first signal, so a handler that reads the new group's
  // children finds them complete.
  g.pages = std::move(pages);
  data->shown.insert(data->shown.begin() + filter_insert_position(data->shown, group), group);
  // The group row is announced first, since the toggled signal may only speak of a row that
  // listeners already know. The pages get no signals of their own; a listener reads them when it
  // needs them.
  filter_emit_inserted(model, data, {group, 0});
  if (!g.pages.empty())
    filter_emit_child_toggled(model, data, group);
}

void filter_on_row_inserted(IndexStore *, IndexRowId row, gpointer filter) {
  auto *model = static_cast<GtkTreeModel *>(filter);
  FilterData *data = filter_data(model);
  if (row.page == 0) {
    if (row.group >= data->groups.size())
      data->groups.resize(row.group + 1);
    if (filter_ask(data, row))
      filter_show_group(model, data, row.group, filter_shown_pages(data, row.group));
    return;
  }
  FilterGroup &g = data->groups[row.group];
  if (!filter_ask(data, row))
    return;
  if (!g.shown) {
    /* A group may be shown for its pages: ask again when one of them would
     * be shown. */
    if (filter_ask(data, {row.group, 0}))
      filter_show_group(model, data, row.group, filter_shown_pages(data, row.group));
    return;
  }
  int at = filter_insert_position(g.pages, row.page);
  g.pages.insert(g.pages.begin() + at, row.page);
  if (!g.page_refs.empty())
    g.page_refs.insert(g.page_refs.begin() + at, 0);
  if (g.referenced())
    filter_emit_inserted(model, data, row);
  if (g.pages.size() == 1)
    filter_emit_child_toggled(model, data, row.group);
}

/* The page at position i has left: so have the references on it. */
void filter_drop_page_refs(FilterGroup &g, size_t i) {
  // Empty means that no page of the group is referenced, so there is nothing to take off the
  // total.
  if (g.page_refs.empty())
    return;
  g.page_refs_total -= g.page_refs[i];
  g.page_refs.erase(g.page_refs.begin() + i);
  // Brings back the empty form once the last reference is gone, also when it left with its page
  // and not through filter_unref_node.
  if (g.page_refs_total == 0)
    g.page_refs.clear();
}

/* Brings a shown group's pages to the new set, one signal per change when
 * the level is referenced. */
void filter_update_pages(GtkTreeModel *model, FilterData *data, guint group,
                         std::vector<guint> pages) {
  // The group must already be shown, as its position among the shown groups goes into the paths.
  FilterGroup &g = data->groups[group];
  bool had = !g.pages.empty();
  // An unreferenced level has an empty page_refs, so pages can be replaced as a whole without
  // counts being left at the wrong positions.
  if (!g.referenced()) {
    g.pages = std::move(pages);
  } else {
    int group_position = filter_position(data->shown, group);
    size_t i = 0, j = 0;
    // Merges two ascending lists, changing g.pages in place. From {1, 3, 5} to {1, 4, 5}: 1 stays,
    // 3 is below 4 and is deleted at position 1, 4 is below 5 and is inserted at position 1, 5
    // stays.
    while (i < g.pages.size() || j < pages.size()) {
      if (j == pages.size() || (i < g.pages.size() && g.pages[i] < pages[j])) {
        // i is not advanced after an erase, since the next old page has moved into its place.
        g.pages.erase(g.pages.begin() + i);
        // The counts follow the page before the signal goes out, so that a handler that takes or
        // gives back references finds both arrays in step.
        filter_drop_page_refs(g, i);
        filter_emit_deleted(model, group_position, int(i));
      } else if (i == g.pages.size() || pages[j] < g.pages[i]) {
        // The page goes in before the signal, which looks up its path in g.pages.
        g.pages.insert(g.pages.begin() + i, pages[j]);
        if (!g.page_refs.empty())
          g.page_refs.insert(g.page_refs.begin() + i, 0);
        filter_emit_inserted(model, data, {group, pages[j]});
        i++, j++;
      } else {
        i++, j++;
      }
    }
  }
  // Sent only when the level went from empty to filled or the other way, and after the page
  // signals, when the new state is complete.
  if (had != !g.pages.empty())
    filter_emit_child_toggled(model, data, group);
}

// With no parent n counts the shown groups, otherwise the shown pages of the parent group. Every
// failure goes through index_rows_clear_iter.
gboolean filter_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent,
                               gint n) {
  FilterData *data = filter_data(model);
  if (n < 0)
    return index_rows_clear_iter(iter);
  if (parent == nullptr) {
    if (size_t(n) >= data->shown.size())
      return index_rows_clear_iter(iter);
    filter_set_iter(data, iter, {data->shown[n], 0});
    return TRUE;
  }
  IndexRowId row;
  // A page row has no children, and a parent that is no longer shown has none to offer.
  if (!filter_row(data, parent, &row) || row.page != 0)
    return index_rows_clear_iter(iter);
  const std::vector<guint> &pages = data->groups[row.group].pages;
  if (size_t(n) >= pages.size())
    return index_rows_clear_iter(iter);
  filter_set_iter(data, iter, {row.group, pages[n]});
  return TRUE;
}

GtkTreePath *filter_get_path(GtkTreeModel *model, GtkTreeIter *iter) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  g_return_val_if_fail(filter_row(data, iter, &row), nullptr);
  return filter_path(data, row);
}

// The value comes straight from the store; the filter keeps no copy of any column.
void filter_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  g_return_if_fail(filter_row(data, iter, &row));
  index_store_get_row_value(data->store, row, column, value);
}

// Finds the row's position by binary search in its level and moves by step, 1 or -1. With pages
// {2, 5, 9}, page 5 steps forward to 9 and page 9 has no successor.
gboolean filter_iter_step(GtkTreeModel *model, GtkTreeIter *iter, int step) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  if (!filter_row(data, iter, &row))
    return index_rows_clear_iter(iter);
  const std::vector<guint> &level = row.page == 0 ? data->shown : data->groups[row.group].pages;
  int position = filter_position(level, row.page == 0 ? row.group : row.page) + step;
  if (position < 0 || size_t(position) >= level.size())
    return index_rows_clear_iter(iter);
  if (row.page == 0)
    row.group = level[position];
  else
    row.page = level[position];
  filter_set_iter(data, iter, row);
  return TRUE;
}

gboolean filter_iter_next(GtkTreeModel *model, GtkTreeIter *iter) {
  return filter_iter_step(model, iter, 1);
}

gboolean filter_iter_previous(GtkTreeModel *model, GtkTreeIter *iter) {
  return filter_iter_step(model, iter, -1);
}

gboolean filter_iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent) {
  return filter_iter_nth_child(model, iter, parent, 0);
}

gint filter_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter) {
  FilterData *data = filter_data(model);
  if (iter == nullptr)
    return gint(data->shown.size());
  IndexRowId row;
  if (!filter_row(data, iter, &row) || row.page != 0)
    return 0;
  return gint(data->groups[row.group].pages.size());
}

gboolean filter_iter_has_child(GtkTreeModel *model, GtkTreeIter *iter) {
  return filter_iter_n_children(model, iter) > 0;
}

// The parent of a shown page is a shown group, which filter_row has already checked, so its iter
// can be set without another test.
gboolean filter_iter_parent(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *child) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  if (!filter_row(data, child, &row) || row.page == 0)
    return index_rows_clear_iter(iter);
  filter_set_iter(data, iter, {row.group, 0});
  return TRUE;
}

// Counts references per row. Those on pages also make the page level referenced, and from then on
// its changes are signalled.
void filter_ref_node(GtkTreeModel *model, GtkTreeIter *iter) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  g_return_if_fail(filter_row(data, iter, &row));
  FilterGroup &g = data->groups[row.group];
  if (row.page == 0) {
    g.row_refs++;
    return;
  }
  // The counts are allocated on the first page reference, so groups whose pages nobody refers to
  // cost no array.
  if (g.page_refs.empty())
    g.page_refs.assign(g.pages.size(), 0);
  g.page_refs[filter_position(g.pages, row.page)]++;
  g.page_refs_total++;
}

void filter_unref_node(GtkTreeModel *model, GtkTreeIter *iter) {
  FilterData *data = filter_data(model);
  IndexRowId row;
  g_return_if_fail(filter_row(data, iter, &row));
  FilterGroup &g = data->groups[row.group];
  if (row.page == 0) {
    g_return_if_fail(g.row_refs > 0);
    g.row_refs--;
    return;
  }
  g_return_if_fail(!g.page_refs.empty());
  // refs points into page_refs and must not be used after the clear below.
  int &refs = g.page_refs[filter_position(g.pages, row.page)];
  g_return_if_fail(refs > 0);
  refs--;
  // Clearing at zero keeps the rule that an unreferenced level has no counts, on which the silent
  // replacement in filter_update_pages relies.
  if (--g.page_refs_total == 0)
    g.page_refs.clear();
}

// The index_rows_ functions are the same ones the sort layer installs; the others read this
// filter's arrays.
void filter_model_init(GtkTreeModelIface *iface) {
  iface->get_flags = index_rows_get_flags;
  iface->get_n_columns = index_rows_get_n_columns;
  iface->get_column_type = index_rows_get_column_type;
  iface->get_iter = index_rows_iter_from_path;
  iface->get_path = filter_get_path;
  iface->get_value = filter_get_value;
  iface->iter_next = filter_iter_next;
  iface->iter_previous = filter_iter_previous;
  iface->iter_children = filter_iter_children;
  iface->iter_has_child = filter_iter_has_child;
  iface->iter_n_children = filter_iter_n_children;
  iface->iter_nth_child = filter_iter_nth_child;
  iface->iter_parent = filter_iter_parent;
  iface->ref_node = filter_ref_node;
  iface->unref_node = filter_unref_node;
}

void filter_dispose(GObject *object) {
  FilterData *data = INDEX_FILTER(object)->data;
  if (data->store != nullptr) {
    index_store_unlisten(data->store, object);
    g_clear_object(&data->store);
  }
  if (data->destroy != nullptr) {
    data->destroy(data->visible_data);
    data->destroy = nullptr;
  }
  G_OBJECT_CLASS(index_filter_parent_class)->dispose(object);
}

// The data is freed here and not in dispose, because dispose still reads it when it runs again.
void filter_finalize(GObject *object) {
  delete INDEX_FILTER(object)->data;
  G_OBJECT_CLASS(index_filter_parent_class)->finalize(object);
}

} // namespace

static void index_filter_class_init(IndexFilterClass *klass) {
  G_OBJECT_CLASS(klass)->dispose = filter_dispose;
  G_OBJECT_CLASS(klass)->finalize = filter_finalize;
}

static void index_filter_init(IndexFilter *filter) {
  filter->data = new FilterData;
  filter->data->stamp = index_rows_new_stamp();
}

extern "C" IndexFilter *index_filter_new(IndexStore *store, GtkTreeModelFilterVisibleFunc visible,
                                         gpointer visible_data, GDestroyNotify destroy) {
  g_return_val_if_fail(INDEX_IS_STORE(store) && visible != nullptr, nullptr);
  auto *filter = INDEX_FILTER(g_object_new(INDEX_TYPE_FILTER, nullptr));
  FilterData *data = filter->data;
  data->store = INDEX_STORE(g_object_ref(store));
  data->visible = visible;
  data->visible_data = visible_data;
  data->destroy = destroy;
  data->groups.resize(index_store_n_groups(store));
  for (guint group = 0; group < data->groups.size(); group++)
    if (filter_ask(data, {group, 0})) {
      data->groups[group].shown = true;
      data->groups[group].pages = filter_shown_pages(data, group);
      data->shown.push_back(group);
    }
  index_store_listen(store, filter_on_row_inserted, filter);
  return filter;
}

// The caller gets no reference of its own; the pointer is borrowed from the filter.
extern "C" IndexStore *index_filter_get_model(IndexFilter *filter) {
  return filter->data->store;
}

extern "C" void index_filter_convert_iter_to_child_iter(IndexFilter *filter,
                                                        GtkTreeIter *child_iter,
                                                        GtkTreeIter *filter_iter) {
  IndexRowId row;
  g_return_if_fail(filter_row(filter->data, filter_iter, &row));
  index_store_iter_of(filter->data->store, row, child_iter);
}

extern "C" gboolean index_filter_convert_child_iter_to_iter(IndexFilter *filter,
                                                            GtkTreeIter *filter_iter,
                                                            GtkTreeIter *child_iter) {
  FilterData *data = filter->data;
  IndexRowId row;
  if (!index_store_row_of(data->store, child_iter, &row))
    return index_rows_clear_iter(filter_iter);
  // The store row is written as a filter iter first, so that filter_row can make the usual test
  // for a shown row.
  filter_set_iter(data, filter_iter, row);
  if (!filter_row(data, filter_iter, &row))
    return index_rows_clear_iter(filter_iter);
  return TRUE;
}

extern "C" void index_filter_refilter(IndexFilter *filter) {
  GtkTreeModel *model = GTK_TREE_MODEL(filter);
  FilterData *data = filter->data;
  /* Groups are brought to their new state in store order, so that every
   * signal describes the model as it then is. */
  for (guint group = 0, position = 0; group < data->groups.size(); group++) {
    FilterGroup &g = data->groups[group];
    // The group is asked first; the pages of a group that stays or becomes hidden are not asked
    // about at all.
    bool shown = filter_ask(data, {group, 0});
    if (g.shown && !shown) {
      // The state is cleared before the signal, so that handlers already see the group as gone.
      // They may release their holds from within it.
      g.hide();
      data->shown.erase(data->shown.begin() + position);
      filter_emit_deleted(model, int(position), -1);
    } else if (!g.shown && shown) {
      filter_show_group(model, data, group, filter_shown_pages(data, group));
      position++;
    } else if (shown) {
      filter_update_pages(model, data, group, filter_shown_pages(data, group));
      position++;
    }
  }
}

// NULL says the group is not shown, an empty list that it is shown without pages. The list is the
// filter's own and changes with it, so copy what has to last.
const std::vector<guint> *index_filter_pages(IndexFilter *filter, guint group) {
  FilterData *data = filter->data;
  if (group >= data->groups.size() || !data->groups[group].shown)
    return nullptr;
  return &data->groups[group].pages;
}

const std::vector<guint> &index_filter_groups(IndexFilter *filter) {
  return filter->data->shown;
}

// Holds add up, and the group need not be shown. While any is left, page changes are signalled
// even if no page is referenced.
void index_filter_hold_pages(IndexFilter *filter, guint group) {
  g_return_if_fail(group < filter->data->groups.size());
  filter->data->groups[group].holds++;
}

void index_filter_release_pages(IndexFilter *filter, guint group) {
  g_return_if_fail(group < filter->data->groups.size() && filter->data->groups[group].holds > 0);
  filter->data->groups[group].holds--;
}

IndexFilterRefs index_filter_refs(IndexFilter *filter, guint group) {
  if (group >= filter->data->groups.size())
    return {};
  const FilterGroup &g = filter->data->groups[group];
  return {g.row_refs, g.page_refs_total, g.holds};
}
