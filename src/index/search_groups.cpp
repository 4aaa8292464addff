/* The Search tab's groups of API symbols, manual page descriptions and page
 * text, and the completion popup that shows the best hits while typing. */
#include "search_groups.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <glib/gi18n-lib.h>

#include "cache.h"
#include "ghtml.h"
#include "index/info_entries.h"
#include "info_address.h"
#include "marks.h"
#include "paths.h"
#include "notation.h"
#include "search_best.h"
#include "search_label.h"
#include "search_rows.h"
#include "search_scope.h"

namespace {

/* Children of each group, best first. */
constexpr size_t SEARCH_GROUPS_MAX_HITS = 100;
constexpr guint SEARCH_GROUPS_MAX_TEXT_HITS = 50;
constexpr const char *SEARCH_GROUPS_DATA_KEY = "hintor-search-groups";
/* Hits the popup looks at for its rows: room for those that repeat one. */
constexpr size_t SEARCH_GROUPS_POPUP_CANDIDATES = 4 * SEARCH_GROUPS_POPUP_HITS;

/* The label of each kind, in SymbolsKind order. */
const char *const SEARCH_KIND_LABELS[SYMBOLS_N_KINDS] = {
    N_("symbol"),           N_("function"), N_("macro"),
    N_("struct"),           N_("union"),    N_("enum"),
    N_("constant"),         N_("type"),     N_("variable"),
    N_("property"),         N_("signal"),   N_("member"),
    N_("virtual function"), N_("class"),    N_("interface"),
    N_("callback"),         N_("page"),     N_("manual page"),
};

} // namespace

const char *search_kind_label(SymbolsKind kind) {
  return _(SEARCH_KIND_LABELS[kind >= 0 && kind < SYMBOLS_N_KINDS ? kind : 0]);
}

namespace {

/* "name  kind · book", the second part dimmed. */
char *search_entry_markup(const SymbolsEntry &entry) {
  return search_label_markup(entry);
}

/* Where a popup row is from: the whole row, then the file it opens. */
char *search_entry_tip(SearchGroups *groups, uint32_t id, const SymbolsEntry &entry) {
  g_autofree char *path = symbols_index_path(groups->index, id);
  g_autofree char *file = g_filename_display_name(path != nullptr ? path : "");
  g_autofree char *book = search_label_book(entry);
  if (entry.deprecated)
    /* TRANSLATORS: a symbol's name, its kind, its book, the file it opens. */
    return g_markup_printf_escaped(_("<b>%s</b>\n%s · %s (deprecated)\n%s"), entry.name,
                                   search_kind_label(entry.kind), book, file);
  return g_markup_printf_escaped("<b>%s</b>\n%s · %s\n%s", entry.name,
                                 search_kind_label(entry.kind), book, file);
}

/* The directory of the page shown, so that its book's hits come first. */
char *search_current_dir(SearchGroups *groups) {
  return search_scope_preferred_dir(groups->hintor);
}

/* The first word of the query's text, its notation read: what a
 * description hit shows of it. */
std::string search_first_word(SearchGroups *groups, const char *typed) {
  SymbolsQuery parsed = symbols_query_read(groups->index, typed, SYMBOLS_CLASS_ALL);
  const char *query = parsed.text.c_str();
  while (*query == ' ' || *query == '\t')
    query++;
  const char *end = query;
  while (*end != '\0' && *end != ' ' && *end != '\t')
    end++;
  return std::string(query, end);
}

void search_add_entry(SearchGroups *groups, GtkTreeStore *store, GtkTreeIter *parent, uint32_t id,
                      const char *query) {
  SymbolsEntry entry;
  if (symbols_index_entry(groups->index, id, &entry) != 0)
    return;
  g_autofree char *text = search_entry_markup(entry);
  g_autofree char *tip = search_label_tooltip(entry);
  std::string term =
      entry.kind == SYMBOLS_KIND_MANUAL ? search_first_word(groups, query) : entry.name;
  GtkTreeIter row;
  gtk_tree_store_append(store, &row, parent);
  gtk_tree_store_set(store, &row, SEARCH_GROUPS_COL_TEXT, text, SEARCH_GROUPS_COL_TIP, tip,
                     SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_ENTRY, SEARCH_GROUPS_COL_ENTRY, guint(id),
                     SEARCH_GROUPS_COL_TERM, term.c_str(), -1);
}

void search_add_symbols(SearchGroups *groups, const char *title, unsigned classes,
                        const char *query, const char *dir) {
  std::vector<SymbolsHit> hits(SEARCH_GROUPS_MAX_HITS);
  size_t n =
      symbols_query_run(nullptr, groups->index, query, classes, dir, hits.data(), hits.size());
  if (n == 0)
    return;
  GtkTreeIter group;
  g_autofree char *markup = g_markup_escape_text(title, -1);
  gtk_tree_store_append(groups->store, &group, nullptr);
  gtk_tree_store_set(groups->store, &group, SEARCH_GROUPS_COL_TEXT, markup, SEARCH_GROUPS_COL_TYPE,
                     SEARCH_HIT_GROUP, -1);
  for (size_t i = 0; i < n; i++)
    search_add_entry(groups, groups->store, &group, hits[i].entry, query);
}

void search_add_text(SearchGroups *groups, const char *query, const SymbolsScope &scope) {
  if (groups->text == nullptr) {
    g_autofree char *dir = fulltext_cache_dir();
    groups->text = fulltext_searcher_new(dir);
  }
  /* The indexer commits while the window runs: see its latest pages. */
  fulltext_searcher_reopen(groups->text);
  FulltextResults *results =
      fulltext_searcher_search(groups->text, query, SEARCH_GROUPS_MAX_TEXT_HITS);
  if (results->n_hits > 0) {
    GtkTreeIter group;
    g_autofree char *markup = g_markup_escape_text(_("Page text"), -1);
    gtk_tree_store_append(groups->store, &group, nullptr);
    gtk_tree_store_set(groups->store, &group, SEARCH_GROUPS_COL_TEXT, markup,
                       SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_GROUP, -1);
    for (guint i = 0; i < results->n_hits; i++) {
      const FulltextHit &hit = results->hits[i];
      if (!symbols_scope_admits_text(scope, hit.kind, hit.book, hit.section))
        continue;
      const char *title = hit.title[0] != '\0' ? hit.title : hit.url;
      g_autofree char *text = g_markup_escape_text(title, -1);
      GtkTreeIter row;
      gtk_tree_store_append(groups->store, &row, &group);
      gtk_tree_store_set(groups->store, &row, SEARCH_GROUPS_COL_TEXT, text, SEARCH_GROUPS_COL_TIP,
                         hit.snippet, SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_TEXT,
                         SEARCH_GROUPS_COL_URL, hit.url, SEARCH_GROUPS_COL_TERM, hit.match, -1);
    }
  }
  fulltext_results_free(results);
}

/* The popup's rows from the hits, best first: a row that would read as one
 * already there (one page under several names, or linked twice) is left
 * out, up to SEARCH_GROUPS_POPUP_HITS rows. */
void search_popup_add_distinct(SearchGroups *groups, const char *query, const SymbolsHit *hits,
                               size_t n) {
  std::unordered_set<std::string> shown;
  for (size_t i = 0; i < n && shown.size() < SEARCH_GROUPS_POPUP_HITS; i++) {
    SymbolsEntry entry;
    if (symbols_index_entry(groups->index, hits[i].entry, &entry) != 0)
      continue;
    g_autofree char *text = search_entry_markup(entry);
    if (!shown.insert(text).second)
      continue;
    std::string term =
        entry.kind == SYMBOLS_KIND_MANUAL ? search_first_word(groups, query) : entry.name;
    g_autofree char *tip = search_entry_tip(groups, hits[i].entry, entry);
    gtk_list_store_insert_with_values(
        groups->popup, nullptr, -1, SEARCH_GROUPS_COL_TEXT, text, SEARCH_GROUPS_COL_TIP, tip,
        SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_ENTRY, SEARCH_GROUPS_COL_ENTRY, guint(hits[i].entry),
        SEARCH_GROUPS_COL_TERM, term.c_str(), -1);
  }
}

/* The popup's rows for the entry's text. Only while the user types in the
 * entry: text set by the program pops nothing up. */
void search_fill_popup(SearchGroups *groups, SymbolsSearch *state) {
  gtk_list_store_clear(groups->popup);
  GtkWidget *entry = groups->hintor->search_entry;
  const char *query = gtk_entry_get_text(GTK_ENTRY(entry));
  if (!gtk_widget_has_focus(entry) || query == nullptr || query[0] == '\0')
    return;
  g_autofree char *dir = search_current_dir(groups);
  SymbolsHit hits[SEARCH_GROUPS_POPUP_CANDIDATES];
  size_t n = symbols_query_run(state, groups->index, query, SYMBOLS_CLASS_ALL, dir, hits,
                               SEARCH_GROUPS_POPUP_CANDIDATES);
  search_popup_add_distinct(groups, query, hits, n);
}

/* Between two keys: the popup's walk ended once its best hits were in;
 * matching the rest now lets the next key, which extends the text, look at
 * the rows that can still match it alone. */
gboolean search_complete_walk(gpointer data) {
  auto *groups = static_cast<SearchGroups *>(data);
  if (symbols_search_complete(groups->typing, groups->index, SEARCH_GROUPS_COMPLETE_SLICE) > 0)
    return G_SOURCE_CONTINUE;
  groups->completing = 0;
  return G_SOURCE_REMOVE;
}

/* Each key's rows are on screen with the next frame. */
void search_on_changed(SearchGroups *groups) {
  search_fill_popup(groups, groups->typing);
  search_popup_update(groups->popup_list);
  if (groups->completing == 0)
    groups->completing = g_idle_add_full(G_PRIORITY_LOW, search_complete_walk, groups, nullptr);
}

/* A row of the popup opened; the entry keeps the text typed. */
void search_on_popup_chosen(GtkTreeModel *model, GtkTreeIter *iter, gpointer groups) {
  search_groups_open(static_cast<SearchGroups *>(groups), model, iter);
}

/* New symbols while the popup is up: the user sees them at once. The
 * incremental state saw the index before, so this runs without it. */
void search_on_loaded(SymbolsIndex *, int done, void *data) {
  auto *groups = static_cast<SearchGroups *>(data);
  if (done)
    symbols_index_trim(groups->index);
  if (!gtk_widget_has_focus(groups->hintor->search_entry))
    return;
  search_fill_popup(groups, nullptr);
  /* A popup on screen takes the size of its new rows; one closed stays so. */
  if (gtk_widget_get_visible(search_popup_get_window(groups->popup_list)))
    search_popup_update(groups->popup_list);
}

void search_on_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *,
                         SearchGroups *groups) {
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path))
    return;
  int type = SEARCH_HIT_GROUP;
  gtk_tree_model_get(model, &iter, SEARCH_GROUPS_COL_TYPE, &type, -1);
  if (type != SEARCH_HIT_GROUP)
    search_groups_open(groups, model, &iter);
  else if (gtk_tree_view_row_expanded(view, path))
    gtk_tree_view_collapse_row(view, path);
  else
    gtk_tree_view_expand_row(view, path, FALSE);
}

/* A description opens its manual page through the manual locator, which
 * knows renderings (html<key>) and sources (man<key>). False when the entry
 * names no page under its root, and nothing is opened. */
bool search_open_manual(SearchGroups *groups, uint32_t id, const SymbolsEntry &entry) {
  g_autofree char *path = symbols_index_path(groups->index, id);
  g_autofree char *root = g_path_get_dirname(entry.book_dir);
  size_t root_len = strlen(root);
  if (path == nullptr || strncmp(path, root, root_len) != 0 || path[root_len] != '/')
    return false;
  hintor_open_manual_file(groups->hintor, entry.book_name, entry.detail, root, path + root_len + 1);
  return true;
}

/* Opens the row's page; false when it names none. */
bool search_open_page(SearchGroups *groups, int type, guint id, const char *url) {
  if (type == SEARCH_HIT_ROW)
    return search_best_open_row(groups, url);
  if (type == SEARCH_HIT_TEXT) {
    if (url == nullptr || url[0] == '\0')
      return false;
    /* Info nodes are read by the program, not loaded by address. */
    if (info_address_is(url))
      hintor_open_info(groups->hintor, url);
    else
      ghtml_load_url(groups->hintor->view, url);
    return true;
  }
  SymbolsEntry entry;
  if (type != SEARCH_HIT_ENTRY || symbols_index_entry(groups->index, id, &entry) != 0)
    return false;
  if (entry.kind == SYMBOLS_KIND_MANUAL)
    return search_open_manual(groups, id, entry);
  g_autofree char *uri = symbols_index_uri(groups->index, id);
  if (uri == nullptr)
    return false;
  ghtml_load_url(groups->hintor->view, uri);
  return true;
}

/* The entry goes with the window in hintor_delete: the loader stops then,
 * whoever still holds a reference to the entry. */
void search_on_entry_destroy(GtkWidget *entry, SearchGroups *groups) {
  g_object_set_data(G_OBJECT(entry), SEARCH_GROUPS_DATA_KEY, nullptr);
  g_signal_handlers_disconnect_by_data(entry, groups);
  search_groups_free(groups);
}

} // namespace

SearchGroups *search_groups_of(Hintor *hintor) {
  return static_cast<SearchGroups *>(
      g_object_get_data(G_OBJECT(hintor->search_entry), SEARCH_GROUPS_DATA_KEY));
}

namespace {

gboolean search_start_loader(gpointer data) {
  auto *groups = static_cast<SearchGroups *>(data);
  groups->loader_start = 0;
  const HintorPaths *paths = paths_get();
  g_autofree char *cache = symbols_cache_default_path();
  SymbolsSources sources = {paths->gtkdoc_roots, paths->manual_roots, cache, 0};
  groups->loader = symbols_loader_start(groups->index, &sources, search_on_loaded, groups);
  return G_SOURCE_REMOVE;
}

} // namespace

GtkTreeStore *search_groups_new_store(void) {
  return gtk_tree_store_new(SEARCH_GROUPS_N_COLS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT,
                            G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING);
}

GtkWidget *search_groups_new_list(GtkTreeModel *model, GCallback on_activated, gpointer data,
                                  GtkWidget **view) {
  *view = gtk_tree_view_new_with_model(model);
  GtkTreeView *tree = GTK_TREE_VIEW(*view);
  gtk_tree_view_set_headers_visible(tree, FALSE);
  gtk_tree_view_set_enable_search(tree, FALSE);
  search_rows_add_column(tree, SEARCH_GROUPS_COL_TEXT, SEARCH_GROUPS_COL_TIP);
  g_signal_connect(tree, "row-activated", on_activated, data);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  /* Rows are cut to the panel's width, never scrolled sideways. */
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), *view);
  gtk_widget_show(*view);
  return scrolled;
}

SearchGroups *search_groups_new(Hintor *hintor, GtkWidget *page) {
  auto *groups = new SearchGroups{};
  groups->hintor = hintor;
  groups->index = symbols_index_new();
  groups->typing = symbols_search_new();
  groups->store = search_groups_new_store();
  groups->popup = gtk_list_store_new(SEARCH_GROUPS_N_COLS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT,
                                     G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING);
  groups->scrolled = search_groups_new_list(GTK_TREE_MODEL(groups->store),
                                            G_CALLBACK(search_on_activated), groups, &groups->view);
  /* Every row is one line: a list of hundreds of hits is laid out without
   * measuring each, as the completion popup is. */
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(groups->view), TRUE);
  /* Hidden while there are no hits, so that the name rows keep the room. */
  gtk_widget_set_no_show_all(groups->scrolled, TRUE);
  gtk_box_pack_end(GTK_BOX(page), groups->scrolled, TRUE, TRUE, 0);
  search_best_new(groups, page);
  /* The entry shows the scope in force, with a way to drop it. */
  search_scope_indicator_new(hintor);

  g_signal_connect_swapped(hintor->search_entry, "changed", G_CALLBACK(search_on_changed), groups);
  groups->popup_list =
      search_popup_new(hintor->search_entry, GTK_TREE_MODEL(groups->popup), SEARCH_GROUPS_COL_TEXT,
                       SEARCH_GROUPS_COL_TIP, search_on_popup_chosen, groups);
  g_object_set_data(G_OBJECT(hintor->search_entry), SEARCH_GROUPS_DATA_KEY, groups);
  g_signal_connect(hintor->search_entry, "destroy", G_CALLBACK(search_on_entry_destroy), groups);

  /* Its threads read the documentation trees: not before the window is on
   * screen, as for the index loaders. */
  groups->loader_start = g_idle_add(search_start_loader, groups);
  return groups;
}

void search_groups_run(SearchGroups *groups) {
  gtk_tree_store_clear(groups->store);
  const char *query = gtk_entry_get_text(GTK_ENTRY(groups->hintor->search_entry));
  search_best_run(groups, query);
  if (query != nullptr && query[0] != '\0') {
    g_autofree char *dir = search_current_dir(groups);
    /* A scope narrows every group; the symbol groups read it themselves. */
    const SymbolsScope &scope = search_scope_of(groups->hintor, query);
    bool all = scope.kind == SYMBOLS_SCOPE_NONE;
    const char *text = all ? query : scope.rest.c_str();
    if (all)
      marks_search_add_group(groups->hintor, groups->store, query);
    search_add_symbols(groups, _("API symbols"), SYMBOLS_CLASS_API, query, dir);
    search_add_symbols(groups, _("Manual page descriptions"), SYMBOLS_CLASS_MANUAL, query, dir);
    if (text[0] != '\0' && scope.kind != SYMBOLS_SCOPE_SYMBOLS &&
        scope.kind != SYMBOLS_SCOPE_DESCRIPTIONS)
      search_add_text(groups, text, scope);
    if (all || (scope.kind == SYMBOLS_SCOPE_INFO && text[0] != '\0'))
      index_info_entries_add_group(groups->hintor, groups->store, text);
  }
  bool any = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(groups->store), nullptr) > 0;
  if (any) {
    gtk_tree_view_expand_all(GTK_TREE_VIEW(groups->view));
    gtk_widget_show(groups->scrolled);
  } else {
    gtk_widget_hide(groups->scrolled);
  }
}

void search_groups_open(SearchGroups *groups, GtkTreeModel *model, GtkTreeIter *iter) {
  int type = SEARCH_HIT_GROUP;
  guint id = 0;
  g_autofree char *url = nullptr;
  g_autofree char *term = nullptr;
  gtk_tree_model_get(model, iter, SEARCH_GROUPS_COL_TYPE, &type, SEARCH_GROUPS_COL_ENTRY, &id,
                     SEARCH_GROUPS_COL_URL, &url, SEARCH_GROUPS_COL_TERM, &term, -1);
  /* The term is highlighted on the opened page once it is in (a page opened
   * at a symbol's anchor keeps its place); a row that opens nothing leaves
   * no term waiting for the next page. */
  bool opened = search_open_page(groups, type, id, url);
  ghtml_find_highlight(groups->hintor->view, opened ? term : nullptr);
}

void search_groups_free(SearchGroups *groups) {
  if (groups == nullptr)
    return;
  /* The loader first: it appends into the index. */
  if (groups->loader_start != 0)
    g_source_remove(groups->loader_start);
  if (groups->completing != 0)
    g_source_remove(groups->completing);
  symbols_loader_free(groups->loader);
  symbols_index_free(groups->index);
  symbols_search_free(groups->typing);
  fulltext_searcher_free(groups->text);
  search_popup_free(groups->popup_list);
  g_clear_object(&groups->store);
  g_clear_object(&groups->best);
  g_clear_object(&groups->popup);
  delete groups;
}
