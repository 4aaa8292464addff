/* The four index tabs over the store, and the search filter. */
#include "hintor.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/fulltext_stage.h"
#include "index/view.h"
#include "locate/row_info.h"
#include "rules.h"
#include "search_groups.h"
#include "search_rows.h"
#include "search_scope.h"
#include "sort.h"
#include "store_rows.h"

namespace {

guint tabs_kind(GtkTreeModel *model, GtkTreeIter *iter) {
  IndexRowId row;
  /* Every append asks each tab: the store's own rows are read in place. */
  if (INDEX_IS_STORE(model)) {
    auto *store = reinterpret_cast<IndexStore *>(model);
    if (index_store_row_of(store, iter, &row))
      return index_store_peek_kind(store, row);
  }
  guint kind = G_MAXUINT;
  gtk_tree_model_get(model, iter, INDEX_COL_KIND, &kind, -1);
  return kind;
}

/* What the tree view adds to its expander style size. */
constexpr int TABS_EXPANDER_PADDING = 4;
/* GTK's own menu icon size, for a theme that does not answer the lookup. */
constexpr int TABS_ICON_SIZE_FALLBACK = 16;
/* Group rows and page rows: the store is two levels deep. */
constexpr int TABS_LEVELS = 2;
/* Between the Search tab's entry, button and result list, in pixels. */
constexpr int TABS_SEARCH_SPACING = 4;
/* An entry asks for 150 pixels by default, which with the button would make
 * the side panel wider than its 200-pixel pane and cut its tabs off. */
constexpr int TABS_SEARCH_ENTRY_CHARS = 6;

struct TabLayout {
  const char *label;
  const char *column_title;
  GtkTreeModelFilterVisibleFunc visible;
  void (*activated)(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *, Hintor *);
  GtkWidget *Hintor::*view;
};

const TabLayout TABS_KINDS[] = {
    {N_("API reference"), N_("Package"), hintor_filter_gtkdoc, hintor_on_gtkdoc_activated,
     &Hintor::gtkdoc_view},
    {N_("Contents"), N_("Package"), hintor_filter_contents, hintor_on_contents_activated,
     &Hintor::contents_view},
    {N_("Manual"), N_("Section"), hintor_filter_manual, hintor_on_manual_activated,
     &Hintor::manual_view},
};

/* The Search tab's row as shown, when the view cut it; else NULL. */
char *tabs_search_cut_name(Hintor *hintor, GtkTreeView *view, GtkTreePath *path) {
  GtkTreeViewColumn *name = gtk_tree_view_get_column(view, 1);
  if (GTK_WIDGET(view) != hintor->search_view || name == nullptr)
    return nullptr;
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(name));
  auto *cell = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  char *text = nullptr;
  if (search_rows_is_cut(view, name, cell, path))
    g_object_get(cell, "text", &text, nullptr);
  return text;
}

/* Every row tells what it opens when the pointer rests on it; a Search row
 * cut to the panel's width is given whole first. */
gboolean tabs_on_query_tooltip(GtkWidget *widget, int x, int y, gboolean keyboard,
                               GtkTooltip *tooltip, Hintor *hintor) {
  GtkTreeView *view = GTK_TREE_VIEW(widget);
  GtkTreeModel *model = nullptr;
  g_autoptr(GtkTreePath) path = nullptr;
  if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, nullptr))
    return FALSE;
  GtkTreeIter row;
  if (!index_view_get_store_row(view, path, &row))
    return FALSE;
  g_autofree char *text = locate_row_tooltip(hintor, &row);
  g_autofree char *cut = tabs_search_cut_name(hintor, view, path);
  if (cut != nullptr) {
    g_autofree char *whole = g_strconcat(cut, "\n", text, nullptr);
    gtk_tooltip_set_text(tooltip, whole);
  } else {
    gtk_tooltip_set_text(tooltip, text);
  }
  gtk_tree_view_set_tooltip_row(view, tooltip, path);
  return TRUE;
}

GtkWidget *tabs_view_new(Hintor *hintor, GtkTreeModelFilterVisibleFunc visible, gpointer data) {
  IndexFilter *filter = index_filter_new(hintor->store, visible, data, nullptr);
  IndexSort *sort = index_sort_new(filter);
  GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(sort));
  g_object_unref(sort);
  g_object_unref(filter);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_widget_set_has_tooltip(view, TRUE);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(tabs_on_query_tooltip), hintor);
  return view;
}

/* A name grown wider than its column: the column follows, so that the
 * horizontal scroll bar shows once such a row has been on screen. A name
 * that is not UTF-8 (a file name is only bytes) shows as GLib shows a file
 * name, while the row keeps the bytes that open its file. */
void tabs_name_text(GtkCellRenderer *cell, GtkTreeModel *model, GtkTreeIter *iter) {
  g_autofree char *name = nullptr;
  gtk_tree_model_get(model, iter, INDEX_COL_NAME, &name, -1);
  if (name != nullptr && !g_utf8_validate(name, -1, nullptr)) {
    g_autofree char *shown = g_filename_display_name(name);
    g_object_set(cell, "text", shown, nullptr);
  }
}

void tabs_on_name_shown(GtkTreeViewColumn *column, GtkCellRenderer *cell, GtkTreeModel *model,
                        GtkTreeIter *iter, gpointer) {
  tabs_name_text(cell, model, iter);
  int natural = 0;
  gtk_cell_renderer_get_preferred_width(cell, gtk_tree_view_column_get_tree_view(column), nullptr,
                                        &natural);
  if (natural > gtk_tree_view_column_get_fixed_width(column))
    gtk_tree_view_column_set_fixed_width(column, natural);
}

/* Pages of one kind with the same name under same-named groups: the Search
 * tab lists them side by side, so each shows where it comes from. A group's
 * names are counted when the tab first shows one of its pages, and counted
 * again once the store has grown there; loading itself pays nothing. */
struct TabsTwinNames {
  std::vector<std::pair<guint, guint>> groups;   /* each group of the key, with its pages then */
  guint n_groups = 0;                            /* the store's groups then */
  std::unordered_map<std::string, guint8> names; /* how often each page name occurs, up to 2 */
};

struct TabsTwins {
  std::unordered_map<std::string, TabsTwinNames> by_key; /* by kind and group name */
};

constexpr const char *TABS_TWINS_KEY = "hintor-twins";

std::string tabs_twin_group(IndexStore *store, guint group) {
  GValue kind = G_VALUE_INIT;
  index_store_get_row_value(store, {group, 0}, INDEX_COL_KIND, &kind);
  const char *name = index_store_peek_name(store, {group, 0});
  std::string key = std::to_string(g_value_get_uint(&kind));
  return key.append(1, '\0').append(name != nullptr ? name : "");
}

bool tabs_twins_current(IndexStore *store, const TabsTwinNames &twins) {
  if (twins.n_groups != index_store_n_groups(store))
    return false;
  for (const auto &[group, pages] : twins.groups)
    if (index_store_n_pages(store, group) != pages)
      return false;
  return true;
}

/* The page names of every group that shares the group's kind and name. */
const std::unordered_map<std::string, guint8> &tabs_twin_names(TabsTwins *twins, IndexStore *store,
                                                               guint group) {
  std::string key = tabs_twin_group(store, group);
  TabsTwinNames &entry = twins->by_key[key];
  if (entry.n_groups != 0 && tabs_twins_current(store, entry))
    return entry.names;
  entry = TabsTwinNames();
  entry.n_groups = index_store_n_groups(store);
  for (guint other = 0; other < entry.n_groups; other++) {
    if (tabs_twin_group(store, other) != key)
      continue;
    guint pages = index_store_n_pages(store, other);
    entry.groups.emplace_back(other, pages);
    for (guint page = 1; page <= pages; page++) {
      const char *name = index_store_peek_name(store, {other, page});
      guint8 &count = entry.names[name != nullptr ? name : ""];
      if (count < 2)
        count++;
    }
  }
  return entry.names;
}

/* The name rows' list is left out while it is empty and the groups under
 * it hold results, which then have the tab's height; with no result at all
 * the empty list stands, as before any search. */
void tabs_search_give_room(Hintor *hintor) {
  GtkWidget *names = gtk_widget_get_parent(hintor->search_view);
  SearchGroups *groups = search_groups_of(hintor);
  bool others = groups != nullptr && (gtk_widget_get_visible(groups->scrolled) ||
                                      gtk_widget_get_visible(groups->best_scrolled));
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view));
  bool empty = gtk_tree_model_iter_n_children(model, nullptr) == 0;
  gtk_widget_set_visible(names, !empty || !others);
}

/* A page that comes into the Search tab may be the twin of one on show
 * under its bare name: the view draws its rows again. A row arriving in an
 * empty list brings the list back. */
void tabs_on_search_inserted(GtkTreeModel *, GtkTreePath *path, GtkTreeIter *, GtkWidget *view) {
  if (gtk_tree_path_get_depth(path) > 1)
    gtk_widget_queue_draw(view);
  else if (GtkWidget *names = gtk_widget_get_parent(view); !gtk_widget_get_visible(names))
    gtk_widget_show(names);
}

/* The Search tab's names: a page with a twin gets its detail after it,
 * "grep (1, /usr/local)". The column is as wide as the view, and a longer
 * name is cut in the middle, so that it keeps its end. */
void tabs_on_search_name_shown(GtkTreeViewColumn *column, GtkCellRenderer *cell,
                               GtkTreeModel *model, GtkTreeIter *iter, gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  GtkWidget *view = gtk_tree_view_column_get_tree_view(column);
  auto *twins = static_cast<TabsTwins *>(g_object_get_data(G_OBJECT(view), TABS_TWINS_KEY));
  g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, iter);
  GtkTreeIter store_iter;
  IndexRowId row;
  std::string text;
  if (twins != nullptr && index_view_get_store_row(GTK_TREE_VIEW(view), path, &store_iter) &&
      index_store_row_of(hintor->store, &store_iter, &row) && row.page != 0) {
    const char *page = index_store_peek_name(hintor->store, row);
    const auto &names = tabs_twin_names(twins, hintor->store, row.group);
    auto found = names.find(page != nullptr ? page : "");
    g_autofree char *detail = found != names.end() && found->second > 1
                                  ? locate_row_detail(hintor, &store_iter)
                                  : nullptr;
    if (detail != nullptr) {
      const char *name = index_store_peek_name(hintor->store, row);
      g_autofree char *shown = g_filename_display_name(name != nullptr ? name : "");
      /* TRANSLATORS: a page's name, then where it comes from. */
      g_autofree char *label = g_strdup_printf(_("%s (%s)"), shown, detail);
      text = label;
    }
  }
  if (text.empty())
    tabs_name_text(cell, model, iter);
  else
    g_object_set(cell, "text", text.c_str(), nullptr);
}

/* The icon column holds the expanders too: as wide as the row's icon after
 * the expanders of its level. */
void tabs_on_icon_shown(GtkTreeViewColumn *column, GtkCellRenderer *cell, GtkTreeModel *model,
                        GtkTreeIter *iter, gpointer) {
  GtkWidget *view = gtk_tree_view_column_get_tree_view(column);
  int natural = 0, expander = 0, separator = 0;
  gtk_cell_renderer_get_preferred_width(cell, view, nullptr, &natural);
  gtk_widget_style_get(view, "expander-size", &expander, "horizontal-separator", &separator,
                       nullptr);
  GtkTreeIter parent;
  int levels = gtk_tree_model_iter_parent(model, &parent, iter) ? TABS_LEVELS : 1;
  int width = levels * (expander + TABS_EXPANDER_PADDING) + natural + separator;
  if (width > gtk_tree_view_column_get_fixed_width(column))
    gtk_tree_view_column_set_fixed_width(column, width);
}

/* The icon column and the name column. All rows are one line high, so the
 * view runs in fixed-height mode: it then never measures rows that are not
 * on screen, which keeps expanding a section of 20,000 pages and showing a
 * large search result immediate. The icon column is wide enough for the
 * expanders of both levels. Answers the name column. */
GtkTreeViewColumn *tabs_columns(GtkTreeView *view, const char *title) {
  GtkCellRenderer *pixbuf = gtk_cell_renderer_pixbuf_new();
  GtkTreeViewColumn *icon =
      gtk_tree_view_column_new_with_attributes(nullptr, pixbuf, "pixbuf", INDEX_COL_ICON, nullptr);
  int size = TABS_ICON_SIZE_FALLBACK, height = 0, expander = 0, separator = 0, xpad = 0;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, &height);
  gtk_widget_style_get(GTK_WIDGET(view), "expander-size", &expander, "horizontal-separator",
                       &separator, nullptr);
  g_object_get(pixbuf, "xpad", &xpad, nullptr);
  gtk_tree_view_column_set_sizing(icon, GTK_TREE_VIEW_COLUMN_FIXED);
  /* The cell's padding is on either side of the icon. */
  gtk_tree_view_column_set_fixed_width(icon, TABS_LEVELS * (expander + TABS_EXPANDER_PADDING) +
                                                 size + 2 * xpad + separator);
  gtk_tree_view_column_set_cell_data_func(icon, pixbuf, tabs_on_icon_shown, nullptr, nullptr);
  gtk_tree_view_append_column(view, icon);

  GtkCellRenderer *text = gtk_cell_renderer_text_new();
  GtkTreeViewColumn *name =
      gtk_tree_view_column_new_with_attributes(title, text, "text", INDEX_COL_NAME, nullptr);
  gtk_tree_view_column_set_sizing(name, GTK_TREE_VIEW_COLUMN_FIXED);
  /* A pixel to start with: the column grows with the widest name shown. */
  gtk_tree_view_column_set_fixed_width(name, 1);
  gtk_tree_view_column_set_cell_data_func(name, text, tabs_on_name_shown, nullptr, nullptr);
  gtk_tree_view_append_column(view, name);
  gtk_tree_view_set_fixed_height_mode(view, TRUE);
  return name;
}

GtkWidget *tabs_kind_page(Hintor *hintor, const TabLayout &tab) {
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  GtkWidget *view = tabs_view_new(hintor, tab.visible, nullptr);
  hintor->*tab.view = view;
  gtk_tree_view_set_search_column(GTK_TREE_VIEW(view), INDEX_COL_NAME);

  GtkTreeViewColumn *name = tabs_columns(GTK_TREE_VIEW(view), _(tab.column_title));
  gtk_tree_view_column_set_sort_column_id(name, INDEX_COL_NAME);
  gtk_tree_view_column_clicked(name);

  g_signal_connect(view, "row-activated", G_CALLBACK(tab.activated), hintor);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  return scrolled;
}

GtkWidget *tabs_search_page(Hintor *hintor) {
  GtkWidget *page = gtk_box_new(GTK_ORIENTATION_VERTICAL, TABS_SEARCH_SPACING);
  GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, TABS_SEARCH_SPACING);
  hintor->search_entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(hintor->search_entry), TABS_SEARCH_ENTRY_CHARS);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_entry_set_icon_from_stock(GTK_ENTRY(hintor->search_entry), GTK_ENTRY_ICON_SECONDARY,
                                "gtk-clear");
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_box_pack_start(GTK_BOX(bar), hintor->search_entry, TRUE, TRUE, 0);
  GtkWidget *button = gtk_button_new_with_mnemonic(_("_Search"));
  gtk_box_pack_start(GTK_BOX(bar), button, FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(page), bar, FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(page), index_fulltext_progress_label(hintor), FALSE, TRUE, 0);

  g_signal_connect_swapped(hintor->search_entry, "icon-press", G_CALLBACK(hintor_on_search_clear),
                           hintor);
  g_signal_connect_swapped(hintor->search_entry, "activate", G_CALLBACK(hintor_on_search), hintor);
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(hintor_on_search), hintor);

  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  hintor->search_view = tabs_view_new(hintor, hintor_filter_search, hintor);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->search_view);
  gtk_tree_view_set_enable_search(view, FALSE);
  GtkTreeViewColumn *name = tabs_columns(view, nullptr);
  gtk_tree_view_column_set_expand(name, TRUE);
  g_object_set_data_full(G_OBJECT(view), TABS_TWINS_KEY, new TabsTwins,
                         [](gpointer twins) { delete static_cast<TabsTwins *>(twins); });
  /* The Search tab's own rows only: the store's every row would cost each
   * append a call, all through loading. */
  g_signal_connect_object(gtk_tree_view_get_model(view), "row-inserted",
                          G_CALLBACK(tabs_on_search_inserted), view, GConnectFlags(0));
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(name));
  g_object_set(cells->data, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  gtk_tree_view_column_set_cell_data_func(name, GTK_CELL_RENDERER(cells->data),
                                          tabs_on_search_name_shown, hintor, nullptr);
  g_list_free(cells);
  g_signal_connect(view, "row-activated", G_CALLBACK(hintor_on_search_activated), hintor);
  gtk_container_add(GTK_CONTAINER(scrolled), hintor->search_view);
  gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
  search_groups_new(hintor, page);
  return page;
}

} // namespace

extern "C" gboolean hintor_filter_gtkdoc(GtkTreeModel *model, GtkTreeIter *iter, gpointer) {
  return tabs_kind(model, iter) == INDEX_KIND_API;
}

extern "C" gboolean hintor_filter_contents(GtkTreeModel *model, GtkTreeIter *iter, gpointer) {
  return tabs_kind(model, iter) == INDEX_KIND_CONTENTS;
}

extern "C" gboolean hintor_filter_manual(GtkTreeModel *model, GtkTreeIter *iter, gpointer) {
  return tabs_kind(model, iter) == INDEX_KIND_MANUAL;
}

extern "C" int hintor_search_match(GtkTreeModel *model, GtkTreeIter *iter, const char *pattern) {
  IndexRowId row;
  /* The store's own name needs no copy; a search reads every name. */
  if (INDEX_IS_STORE(model) && index_store_row_of(INDEX_STORE(model), iter, &row))
    return index_name_matches(index_store_peek_name(INDEX_STORE(model), row), pattern);
  g_autofree char *name = nullptr;
  gtk_tree_model_get(model, iter, INDEX_COL_NAME, &name, -1);
  return index_name_matches(name, pattern);
}

extern "C" gboolean hintor_filter_search(GtkTreeModel *model, GtkTreeIter *iter, gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  const char *pattern = gtk_entry_get_text(GTK_ENTRY(hintor->search_entry));
  if (pattern == nullptr || pattern[0] == '\0')
    return FALSE;
  /* With a scope, the rule takes the text after it, among the scope's rows.
   * A scope ends in a colon: text without one is read as it stands, with no
   * lookup for each of the store's rows. */
  const SymbolsScope *scope =
      strchr(pattern, ':') != nullptr ? &search_scope_of(hintor, pattern) : nullptr;
  if (scope != nullptr && scope->kind != SYMBOLS_SCOPE_NONE) {
    pattern = scope->rest.c_str();
    if (pattern[0] == '\0' || !search_scope_admits_row(*scope, model, iter))
      return FALSE;
  }
  if (hintor_search_match(model, iter, pattern))
    return TRUE;
  GtkTreeIter child;
  for (gboolean more = gtk_tree_model_iter_children(model, &child, iter); more;
       more = gtk_tree_model_iter_next(model, &child))
    if (hintor_search_match(model, &child, pattern))
      return TRUE;
  return FALSE;
}

extern "C" void hintor_on_search(Hintor *hintor) {
  GtkTreeView *view = GTK_TREE_VIEW(hintor->search_view);
  index_view_collapse_hidden(view, hintor_filter_search, hintor);
  GtkTreeModel *sort = gtk_tree_view_get_model(view);
  index_filter_refilter(index_sort_get_model(INDEX_SORT(sort)));
  if (SearchGroups *groups = search_groups_of(hintor))
    search_groups_run(groups);
  tabs_search_give_room(hintor);
}

extern "C" void hintor_on_search_clear(Hintor *hintor) {
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "");
}

extern "C" void hintor_tabs_build(Hintor *hintor) {
  hintor->store = index_store_new();
  GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);
  for (const TabLayout &tab : TABS_KINDS)
    gtk_notebook_append_page(notebook, tabs_kind_page(hintor, tab), gtk_label_new(_(tab.label)));
  gtk_notebook_append_page(notebook, tabs_search_page(hintor), gtk_label_new(_("Search")));
}
