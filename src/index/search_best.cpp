/* Best matches: the page rows whose names hold the query and the symbol
 * search's hits, ranked together by class and then by length, and kept
 * once per page. */
#include "search_best.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <glib/gi18n-lib.h>

#include "books.h"
#include "ghtml.h"
#include "locate/row_info.h"
#include "notation.h"
#include "roots.h"
#include "search_label.h"
#include "search_rows.h"
#include "search_scope.h"
#include "store_rows.h"

namespace {

/* Candidates looked at for the ten shown: room for rows that are the same
 * page as a better one. */
constexpr size_t SEARCH_BEST_CANDIDATES = 4 * SEARCH_GROUPS_BEST_HITS;

// One candidate from either source, so that rows and symbols can be sorted by one comparison. The
// symbol field tells them apart: for a symbol, row is only a {0, 0} filler and must not be read.
struct BestHit {
  SearchBestClass rank;
  bool deprecated; /* after the others of its class */
  size_t length;   /* characters of the name compared */
  size_t order;    /* rows before symbols, each in its own order */
  IndexRowId row;  /* a page row, when symbol is UINT32_MAX */
  uint32_t symbol; /* a symbols entry, or UINT32_MAX */
};

// The declaration order of SearchBestClass is the ranking, so moving an enumerator reorders the
// results. Within a class the shorter name wins, being closer to the query: for "open", "openat"
// (6) comes before "opendir" (7).
bool best_less(const BestHit &a, const BestHit &b) {
  if (a.rank != b.rank)
    return a.rank < b.rank;
  // The flags differ here, so b being deprecated means that a is not and goes first, however long
  // its name is.
  if (a.deprecated != b.deprecated)
    return b.deprecated;
  if (a.length != b.length)
    return a.length < b.length;
  return a.order < b.order;
}

// The at pointer must point into name; testing for the start first keeps at[-1] from reading
// before it. An underscore ends a word, so "file" starts one in "g_file_new" but not in "GFile".
bool best_word_start(const char *name, const char *at) {
  return at == name || !g_ascii_isalnum(at[-1]);
}

guint best_row_uint(IndexStore *store, IndexRowId row, int column) {
  GValue value = G_VALUE_INIT;
  index_store_get_row_value(store, row, column, &value);
  guint out = g_value_get_uint(&value);
  g_value_unset(&value);
  return out;
}

// The text is copied before the value is unset, because unsetting releases the string it holds. A
// NULL string becomes an empty one.
std::string best_row_string(IndexStore *store, IndexRowId row, int column) {
  GValue value = G_VALUE_INIT;
  index_store_get_row_value(store, row, column, &value);
  const char *text = g_value_get_string(&value);
  std::string out = text != nullptr ? text : "";
  g_value_unset(&value);
  return out;
}

/* Whether a section key is the query's or one of its subsections, as the
 * symbols' section rule takes them ("3" takes "3posix", never "30"). */
bool best_in_section(const std::string &key, const std::string &section) {
  // The section must not be empty, since back() is undefined then. A key shorter than the section
  // fails this comparison.
  if (key.compare(0, section.size(), section) != 0)
    return false;
  // What follows the prefix decides. For section "3", "3posix" goes on with a letter and is taken,
  // while "30" goes on with a digit after a digit and is another section.
  return key.size() == section.size() ||
         !(g_ascii_isdigit(key[section.size()]) && g_ascii_isdigit(section.back()));
}

/* The page rows of the store that hold the query's text, within what its
 * notation allows. */
void best_rows(SearchGroups *groups, const SymbolsQuery &query, std::vector<BestHit> *hits) {
  IndexStore *store = groups->hintor->store;
  // A query can be notation alone and leave no text. No name would match it, so the store is not
  // walked.
  if (query.text.empty())
    return;
  bool manual_only = (query.classes & SYMBOLS_CLASS_API) == 0;
  std::vector<BestHit> found;
  guint groups_n = index_store_n_groups(store);
  for (guint group = 0; group < groups_n; group++) {
    guint pages = index_store_n_pages(store, group);
    // The scope test below reads page 1 of the group, so a group without pages has to be left out
    // before it.
    if (pages == 0)
      continue;
    // Page 0 is the group's own row, and its kind settles the matter for the whole group before a
    // single page name is compared. A section in the query limits the search to manual groups as
    // well.
    if (manual_only || !query.section.empty()) {
      if (best_row_uint(store, {group, 0}, INDEX_COL_KIND) != INDEX_KIND_MANUAL)
        continue;
    }
    /* A scope's groups only. */
    if (query.scope.kind != SYMBOLS_SCOPE_NONE &&
        !search_scope_admits(query.scope, best_row_uint(store, {group, 0}, INDEX_COL_KIND),
                             index_store_peek_name(store, {group, 0}),
                             best_row_string(store, {group, 0}, INDEX_COL_SECTION).c_str(),
                             best_row_string(store, {group, 1}, INDEX_COL_FILE).c_str()))
      continue;
    // Pages count from 1, after the group's row, so the upper bound is inclusive.
    for (guint page = 1; page <= pages; page++) {
      IndexRowId row = {group, page};
      const char *name = index_store_peek_name(store, row);
      SearchBestClass rank = search_best_classify(name, query.text);
      if (rank == SEARCH_BEST_NONE)
        continue;
      // This comes after the name test because it copies a string out of the store, which is then
      // done for matching names only.
      if (!query.section.empty() &&
          !best_in_section(best_row_string(store, row, INDEX_COL_SECTION), query.section))
        continue;
      // The size of found before the insertion serves as the order, so that equal hits keep the
      // store's order. The length is in characters, not bytes, to compare fairly with names
      // outside ASCII.
      found.push_back(
          {rank, false, size_t(g_utf8_strlen(name, -1)), found.size(), row, UINT32_MAX});
    }
  }
  // Only the leading part is put in order, which is cheaper than sorting a large match list. The
  // minimum keeps the middle iterator within the vector: with ten rows shown, 500 matches are cut
  // to 40, while 12 are all kept.
  size_t keep = std::min(found.size(), SEARCH_BEST_CANDIDATES);
  std::partial_sort(found.begin(), found.begin() + long(keep), found.end(), best_less);
  hits->insert(hits->end(), found.begin(), found.begin() + long(keep));
}

// Takes the query as typed, not the parsed text, because symbols_query_run reads the notation
// itself. It runs without the incremental state, which belongs to the completion popup.
void best_symbols(SearchGroups *groups, const char *typed, const char *dir,
                  std::vector<BestHit> *hits) {
  std::vector<SymbolsHit> found(SEARCH_BEST_CANDIDATES);
  size_t n = symbols_query_run(nullptr, groups->index, typed, SYMBOLS_CLASS_ALL, dir, found.data(),
                               found.size());
  for (size_t i = 0; i < n; i++) {
    SymbolsEntry entry;
    if (symbols_index_entry(groups->index, found[i].entry, &entry) != 0)
      continue;
    // Translates the symbol search's tiers into the classes shared with page rows. An exact symbol
    // gets a class of its own, just below a page row with the exact name; a tier not named here
    // counts as a substring match.
    SearchBestClass rank = found[i].tier == SYMBOLS_TIER_EXACT    ? SEARCH_BEST_EXACT_SYMBOL
                           : found[i].tier == SYMBOLS_TIER_PREFIX ? SEARCH_BEST_PREFIX
                           : found[i].tier == SYMBOLS_TIER_WORD   ? SEARCH_BEST_WORD
                                                                  : SEARCH_BEST_SUBSTRING;
    /* A description is known by its page's name. */
    const char *name =
        entry.kind == SYMBOLS_KIND_MANUAL && entry.detail[0] != '\0' ? entry.detail : entry.name;
    // Starting the order at SIZE_MAX / 2 puts a symbol after a page row that ties with it on
    // class, deprecation and length. Adding i keeps the symbol search's own order among symbols.
    hits->push_back({rank,
                     entry.deprecated != 0,
                     size_t(g_utf8_strlen(name, -1)),
                     SIZE_MAX / 2 + i,
                     {0, 0},
                     found[i].entry});
  }
}

// Gives the identity by which search_best_run drops repeats. A manual description has the same key
// as its page's row, so only the better of the two is shown; another symbol adds its anchor and
// stays apart from its page. An empty string means that no path or entry was found, and such a hit
// is not compared with others.
std::string best_hit_key(SearchGroups *groups, const BestHit &hit) {
  if (hit.symbol == UINT32_MAX) {
    GtkTreeIter iter;
    index_store_iter_of(groups->hintor->store, hit.row, &iter);
    g_autofree char *path = locate_row_path(groups->hintor, &iter);
    return path != nullptr ? search_best_page_key(path) : "";
  }
  g_autofree char *path = symbols_index_path(groups->index, hit.symbol);
  SymbolsEntry entry;
  if (path == nullptr || symbols_index_entry(groups->index, hit.symbol, &entry) != 0)
    return "";
  std::string key = search_best_page_key(path);
  /* Symbols of one page are hits of their own. */
  return entry.kind == SYMBOLS_KIND_MANUAL ? key : key + "#" + entry.anchor;
}

void best_add_row(SearchGroups *groups, GtkTreeIter *parent, const BestHit &hit) {
  Hintor *hintor = groups->hintor;
  GtkTreeIter store_iter;
  index_store_iter_of(hintor->store, hit.row, &store_iter);
  const char *name = index_store_peek_name(hintor->store, hit.row);
  g_autofree char *shown = g_filename_display_name(name != nullptr ? name : "");
  g_autofree char *detail = locate_row_detail(hintor, &store_iter);
  // Without a detail of its own the row shows its group's name, duplicated because detail is freed
  // on return.
  if (detail == nullptr)
    detail = g_strdup(index_store_peek_name(hintor->store, {hit.row.group, 0}));
  /* A book's row says its title and version too. */
  if (best_row_uint(hintor->store, hit.row, INDEX_COL_KIND) == INDEX_KIND_API) {
    // The row's book directory column joined with its name makes the directory under which the
    // symbols index is asked for the title and version.
    std::string root = best_row_string(hintor->store, hit.row, INDEX_COL_BOOK_DIR);
    g_autofree char *dir = g_build_filename(root.c_str(), name, nullptr);
    const char *title = nullptr, *version = nullptr;
    if (symbols_index_book_about(groups->index, dir, &title, &version)) {
      g_autofree char *book = books_label(title, version);
      g_autofree char *both = g_strdup_printf("%s · %s", detail, book);
      g_free(detail);
      // Stealing the pointer hands the new string to detail; otherwise it would be freed at the
      // end of this block while still in use.
      detail = g_steal_pointer(&both);
    }
  }
  /* TRANSLATORS: a page's name, then where it comes from. */
  g_autofree char *label = g_strdup_printf(_("%s (%s)"), shown, detail != nullptr ? detail : "");
  // The label is escaped as a whole after it is put together, so that a "<" or "&" in a name or
  // title is not read as markup.
  g_autofree char *markup = g_markup_escape_text(label, -1);
  g_autofree char *tip = locate_row_tooltip(hintor, &store_iter);
  g_autofree char *tip_markup = g_markup_escape_text(tip, -1);
  g_autofree char *path =
      gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(hintor->store), &store_iter);
  GtkTreeIter row;
  // The URL column holds no address for this type of row but the store row's tree path, such as
  // "4:2", which search_best_open_row turns back into a row.
  gtk_tree_store_append(groups->best, &row, parent);
  gtk_tree_store_set(groups->best, &row, SEARCH_GROUPS_COL_TEXT, markup, SEARCH_GROUPS_COL_TIP,
                     tip_markup, SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_ROW, SEARCH_GROUPS_COL_URL,
                     path, -1);
}

void best_add_symbol(SearchGroups *groups, GtkTreeIter *parent, const BestHit &hit,
                     const std::string &term) {
  SymbolsEntry entry;
  if (symbols_index_entry(groups->index, hit.symbol, &entry) != 0)
    return;
  g_autofree char *markup = search_label_markup(entry);
  g_autofree char *tip = search_label_tooltip(entry);
  GtkTreeIter row;
  gtk_tree_store_append(groups->best, &row, parent);
  // The term is what search_groups_open highlights on the opened page: the query's first word for
  // a description, and the symbol's own name otherwise.
  gtk_tree_store_set(groups->best, &row, SEARCH_GROUPS_COL_TEXT, markup, SEARCH_GROUPS_COL_TIP, tip,
                     SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_ENTRY, SEARCH_GROUPS_COL_ENTRY,
                     guint(hit.symbol), SEARCH_GROUPS_COL_TERM,
                     entry.kind == SYMBOLS_KIND_MANUAL ? term.c_str() : entry.name, -1);
}

void best_on_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *,
                       SearchGroups *groups) {
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  // Starting as a heading means that a path without a row opens nothing. Activating the heading
  // itself does nothing either.
  int type = SEARCH_HIT_GROUP;
  if (gtk_tree_model_get_iter(model, &iter, path))
    gtk_tree_model_get(model, &iter, SEARCH_GROUPS_COL_TYPE, &type, -1);
  if (type != SEARCH_HIT_GROUP)
    search_groups_open(groups, model, &iter);
}

} // namespace

// For the text "print", "Print" is an exact name, "printf" a prefix, "g_print" a word and
// "sprintf" a substring. Tests run from best to worst, so the first that holds is the answer.
SearchBestClass search_best_classify(const char *name, const std::string &text) {
  if (name == nullptr || name[0] == '\0' || text.empty())
    return SEARCH_BEST_NONE;
  size_t n = strlen(name);
  if (n == text.size() && g_ascii_strcasecmp(name, text.c_str()) == 0)
    return SEARCH_BEST_EXACT_NAME;
  if (n > text.size() && g_ascii_strncasecmp(name, text.c_str(), text.size()) == 0)
    return SEARCH_BEST_PREFIX;
  SearchBestClass rank = SEARCH_BEST_NONE;
  // A match inside a word does not end the search, since a later one may start a word: in
  // "sprint_print" the first follows "s", the second follows "_" and makes it a word match. Moving
  // on by one byte also finds overlapping matches.
  for (const char *at = strcasestr(name, text.c_str()); at != nullptr;
       at = strcasestr(at + 1, text.c_str())) {
    if (best_word_start(name, at))
      return SEARCH_BEST_WORD;
    rank = SEARCH_BEST_SUBSTRING;
  }
  return rank;
}

// The path must not be NULL, as it is used itself when no real path is found. With no links
// involved, "/usr/share/man/man1/ls.1.gz" and "/usr/share/man/html1/ls.html" both give root
// "/usr/share/man", section "1" and name "ls".
std::string search_best_page_key(const char *path) {
  g_autofree char *real = roots_real_path(path);
  std::string file = real != nullptr ? real : path;
  g_autofree char *dir = g_path_get_dirname(file.c_str());
  g_autofree char *dir_name = g_path_get_basename(dir);
  g_autofree char *base = g_path_get_basename(file.c_str());
  std::string section;
  if (g_str_has_prefix(dir_name, "html"))
    section = dir_name + 4;
  else if (g_str_has_prefix(dir_name, "man"))
    section = dir_name + 3;
  // A directory named plainly "html" has no section after the prefix, so its files are told apart
  // by their full path.
  if (section.empty())
    return file;
  /* "ls.html", "ls.1.gz", "ls.1": the page "ls" of the section. */
  std::string name = base;
  if (g_str_has_suffix(name.c_str(), ".gz"))
    name.resize(name.size() - 3);
  // Only the last suffix goes, so "foo.conf.5" keeps the name "foo.conf". A dot in first place is
  // left alone, or the name would become empty.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    name.resize(dot);
  g_autofree char *root = g_path_get_dirname(dir);
  return std::string(root) + "\n" + section + "\n" + name;
}

void search_best_new(SearchGroups *groups, GtkWidget *page) {
  groups->best = search_groups_new_store();
  groups->best_scrolled = search_groups_new_list(
      GTK_TREE_MODEL(groups->best), G_CALLBACK(best_on_activated), groups, &groups->best_view);
  /* As high as its ten rows, never more. */
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(groups->best_scrolled),
                                                   TRUE);
  // Keeps a show_all on the window from revealing an empty list; search_best_run alone decides
  // when it is seen.
  gtk_widget_set_no_show_all(groups->best_scrolled, TRUE);
  /* After the entry's bar and the indexing label, before the name rows. */
  gtk_box_pack_start(GTK_BOX(page), groups->best_scrolled, FALSE, TRUE, 0);
  // Packing puts the list after the children already there, so it is moved to position 2, counted
  // from zero. The two widgets meant to stay above it must be in the box by now.
  gtk_box_reorder_child(GTK_BOX(page), groups->best_scrolled, 2);
}

void search_best_run(SearchGroups *groups, const char *query) {
  // Cleared before the query is looked at, so that an empty query leaves no old rows behind.
  gtk_tree_store_clear(groups->best);
  if (query == nullptr || query[0] == '\0') {
    gtk_widget_hide(groups->best_scrolled);
    return;
  }
  SymbolsQuery parsed = symbols_query_read(groups->index, query, SYMBOLS_CLASS_ALL);
  std::vector<BestHit> hits;
  best_rows(groups, parsed, &hits);
  g_autofree char *dir = search_scope_preferred_dir(groups->hintor);
  best_symbols(groups, query, dir, &hits);
  // Each source arrives in its own order; this merges them into one ranking, which the loop below
  // relies on to keep the best hit of a page.
  std::stable_sort(hits.begin(), hits.end(), best_less);

  std::string term = parsed.text.substr(0, parsed.text.find(' '));
  std::unordered_set<std::string> seen;
  GtkTreeIter group;
  size_t shown = 0;
  for (const BestHit &hit : hits) {
    // Stopping here also spares the remaining candidates the path lookup that their keys need.
    if (shown == SEARCH_GROUPS_BEST_HITS)
      break;
    std::string key = best_hit_key(groups, hit);
    // The first hit with a key is the best one, so later ones are dropped and do not count towards
    // the limit.
    if (!key.empty() && !seen.insert(key).second)
      continue;
    // The heading is made with the first hit kept, so a search without hits has none. The iterator
    // is set only here and then serves as parent for the hits that follow.
    if (shown++ == 0) {
      g_autofree char *title = g_markup_escape_text(_("Best matches"), -1);
      gtk_tree_store_append(groups->best, &group, nullptr);
      gtk_tree_store_set(groups->best, &group, SEARCH_GROUPS_COL_TEXT, title,
                         SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_GROUP, -1);
    }
    if (hit.symbol == UINT32_MAX)
      best_add_row(groups, &group, hit);
    else
      best_add_symbol(groups, &group, hit, term);
  }
  if (shown > 0) {
    // The rows are children of a heading made anew on each run, which starts collapsed, so it has
    // to be expanded each time.
    gtk_tree_view_expand_all(GTK_TREE_VIEW(groups->best_view));
    gtk_widget_show(groups->best_scrolled);
  } else {
    gtk_widget_hide(groups->best_scrolled);
  }
}

bool search_best_open_row(SearchGroups *groups, const char *row_path) {
  GtkTreeIter row;
  if (row_path == nullptr ||
      !gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(groups->hintor->store), &row, row_path))
    return false;
  // The call reports success as 0, which becomes true here; search_groups_open sets the highlight
  // term only then.
  return hintor_open_row(groups->hintor, &row) == 0;
}
