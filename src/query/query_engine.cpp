/* The engine: one search index holding the names first and then what the
 * symbols loader reads, so that one search ranks them all as the Search tab
 * ranks its symbols; the page text from the window's own index. */
#include "query.h"

#include <algorithm>
#include <cstring>

#include "cache.h"
#include "fulltext.h"
#include "loader.h"
#include "man_address.h"
#include "man_names.h"
#include "notation.h"
#include "query_names.h"
#include "rules.h"
#include "search.h"

struct _QueryEngine {
  QueryRoots roots;
  SymbolsIndex *index = nullptr;
  /* What the first names entries of the index open; entry n is names[n]. */
  std::vector<QueryName> names;
  size_t name_entries = 0; /* entries of the index that are names */
  SymbolsLoader *loader = nullptr;
  bool started = false;
  bool ready = false;
  QueryReadyFunc ready_func = nullptr;
  void *ready_data = nullptr;
  FulltextSearcher *text = nullptr;
};

namespace {

const char *const QUERY_KIND_NAMES[QUERY_N_KINDS] = {
    "book", "package page", "manual page", "API symbol", "description", "page text",
};

void engine_deliver(SymbolsBatch *batch, void *data) {
  symbols_index_append(static_cast<QueryEngine *>(data)->index, batch);
}

void engine_on_loaded(SymbolsIndex *, int done, void *data) {
  auto *engine = static_cast<QueryEngine *>(data);
  if (!done)
    return;
  symbols_index_trim(engine->index);
  symbols_loader_free(engine->loader);
  engine->loader = nullptr;
  engine->ready = true;
  if (engine->ready_func != nullptr)
    engine->ready_func(engine, engine->ready_data);
}

std::string engine_file_url(const char *path) {
  g_autofree char *url = g_filename_to_uri(path, nullptr, nullptr);
  return url != nullptr ? url : "";
}

/* The address of a description: its page as the Search tab opens it, the
 * rendering's file:// URL or the source's man: address. */
std::string engine_manual_address(const QueryEngine *engine, uint32_t id,
                                  const SymbolsEntry &entry) {
  g_autofree char *path = symbols_index_path(engine->index, id);
  g_autofree char *root = g_path_get_dirname(entry.book_dir);
  size_t root_len = strlen(root);
  if (path == nullptr || strncmp(path, root, root_len) != 0 || path[root_len] != '/')
    return "";
  const char *file = path + root_len + 1;
  const char *slash = strchr(file, '/');
  if (slash == nullptr)
    return "";
  std::string dir(file, slash);
  if (index_section_key(dir.c_str()) != nullptr)
    return engine_file_url(path);
  const char *key = man_section_key(dir.c_str());
  ManFileName parsed;
  if (key == nullptr || !man_file_name_parse(slash + 1, key, &parsed))
    return "";
  std::string extension(parsed.extension, parsed.extension_length);
  g_autofree char *address = man_address_build(entry.detail, extension.c_str(), nullptr);
  return address;
}

bool engine_hit(const QueryEngine *engine, const SymbolsHit &hit, QueryHit *out) {
  SymbolsEntry entry;
  if (symbols_index_entry(engine->index, hit.entry, &entry) != 0)
    return false;
  out->name = entry.name;
  out->exact = hit.tier == SYMBOLS_TIER_EXACT;
  if (hit.entry < engine->name_entries) {
    if (hit.entry >= engine->names.size())
      return false;
    const QueryName &name = engine->names[hit.entry];
    out->kind = name.kind;
    out->where = name.where;
    out->address = name.address;
    return true;
  }
  if (entry.kind == SYMBOLS_KIND_MANUAL) {
    out->kind = QUERY_KIND_DESCRIPTION;
    out->where = entry.book_name;
    out->detail = entry.detail;
    out->address = engine_manual_address(engine, hit.entry, entry);
  } else {
    out->kind = QUERY_KIND_SYMBOL;
    out->where = entry.book_title;
    out->detail = entry.detail;
    g_autofree char *uri = symbols_index_uri(engine->index, hit.entry);
    out->address = uri != nullptr ? uri : "";
  }
  return !out->address.empty();
}

/* Whether the reading of the query admits a name: by the scope's rule for
 * the Search tab's name rows (a book by the name it lists, shown; a page by
 * its package; a manual page by its section key), then the manual pages of
 * the section that the notation names. */
bool engine_admits_name(const SymbolsQuery &query, const QueryName &name, const char *shown) {
  bool manual = name.kind == QUERY_KIND_MANUAL_PAGE;
  SymbolsNameKind kind = name.kind == QUERY_KIND_BOOK ? SYMBOLS_NAME_BOOK
                         : manual                     ? SYMBOLS_NAME_MANUAL
                                                      : SYMBOLS_NAME_PACKAGE;
  const char *group = name.kind == QUERY_KIND_BOOK ? shown : name.where.c_str();
  if (!symbols_scope_admits_name(query.scope, kind, group, name.where.c_str()))
    return false;
  if ((query.classes & SYMBOLS_CLASS_API) == 0 || !query.section.empty())
    return manual && symbols_scope_in_section(name.where, query.section);
  return true;
}

/* The hits of a query that its scope or notation narrows: the names it
 * admits and the symbols and descriptions that symbols_query_run gives,
 * ranked together by tier, names first within one. */
size_t engine_narrowed(const QueryEngine *engine, const SymbolsQuery &query, const char *typed,
                       SymbolsHit *hits, size_t max_hits) {
  std::vector<SymbolsHit> names;
  if (!query.text.empty() && engine->name_entries == engine->names.size()) {
    std::vector<bool> books;
    for (uint32_t id = 0; id < engine->name_entries; id++) {
      SymbolsEntry entry;
      if (symbols_index_entry(engine->index, id, &entry) != 0 ||
          !engine_admits_name(query, engine->names[id], entry.name))
        continue;
      int book = symbols_index_book(engine->index, entry.book_dir);
      if (book < 0)
        continue;
      if (books.size() <= size_t(book))
        books.resize(size_t(book) + 1, false);
      books[size_t(book)] = true;
    }
    names.resize(books.empty() ? 0 : max_hits);
    if (!books.empty())
      names.resize(symbols_search_run_books(nullptr, engine->index, query.text.c_str(),
                                            SYMBOLS_CLASS_API, &books, nullptr, names.data(),
                                            names.size()));
    /* A book groups several names; only those admitted. */
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&](const SymbolsHit &hit) {
                         SymbolsEntry entry;
                         return hit.entry >= engine->name_entries ||
                                symbols_index_entry(engine->index, hit.entry, &entry) != 0 ||
                                !engine_admits_name(query, engine->names[hit.entry], entry.name);
                       }),
        names.end());
  }
  std::vector<SymbolsHit> symbols(max_hits);
  symbols.resize(symbols_query_run(nullptr, engine->index, typed, SYMBOLS_CLASS_ALL, nullptr,
                                   symbols.data(), symbols.size()));
  /* Names come from the walk above, by the scope's rule for them. */
  symbols.erase(
      std::remove_if(symbols.begin(), symbols.end(),
                     [&](const SymbolsHit &hit) { return hit.entry < engine->name_entries; }),
      symbols.end());
  size_t n = 0, a = 0, b = 0;
  while (n < max_hits && (a < names.size() || b < symbols.size())) {
    bool name = b == symbols.size() || (a < names.size() && names[a].tier <= symbols[b].tier);
    hits[n++] = name ? names[a++] : symbols[b++];
  }
  return n;
}

void engine_add_text(QueryEngine *engine, const char *text, const SymbolsScope &scope,
                     size_t max_hits, std::vector<QueryHit> *hits) {
  if (engine->text == nullptr) {
    g_autofree char *dir = fulltext_cache_dir();
    engine->text = fulltext_searcher_new(dir);
  }
  /* A window may be indexing: see its latest commit, never a part of one. */
  fulltext_searcher_reopen(engine->text);
  FulltextResults *results = fulltext_searcher_search(engine->text, text, guint(max_hits));
  for (guint i = 0; i < results->n_hits && hits->size() < max_hits; i++) {
    const FulltextHit &found = results->hits[i];
    if (!symbols_scope_admits_text(scope, found.kind, found.book, found.section))
      continue;
    QueryHit hit;
    hit.kind = QUERY_KIND_PAGE_TEXT;
    hit.name = found.title[0] != '\0' ? found.title : found.url;
    hit.where = found.book[0] != '\0' ? found.book : found.section;
    hit.address = found.url;
    hit.detail = found.match;
    hits->push_back(std::move(hit));
  }
  fulltext_results_free(results);
}

} // namespace

const char *query_kind_name(QueryKind kind) {
  return QUERY_KIND_NAMES[kind >= 0 && kind < QUERY_N_KINDS ? kind : 0];
}

QueryEngine *query_engine_new(const QueryRoots *roots) {
  auto *engine = new QueryEngine{};
  engine->roots = *roots;
  engine->index = symbols_index_new();
  return engine;
}

void query_engine_free(QueryEngine *engine) {
  if (engine == nullptr)
    return;
  symbols_loader_free(engine->loader);
  symbols_index_free(engine->index);
  fulltext_searcher_free(engine->text);
  delete engine;
}

void query_engine_load(QueryEngine *engine, QueryReadyFunc ready, void *data) {
  if (engine->started)
    return;
  engine->started = true;
  engine->ready_func = ready;
  engine->ready_data = data;
  SymbolsSink *sink = symbols_sink_new(engine_deliver, engine);
  query_names_read(&engine->roots, sink, &engine->names);
  symbols_sink_free(sink);
  engine->name_entries = symbols_index_size(engine->index);
  /* Each name the sink took is one entry; should the index have left any
   * out, no name could be told from another. */
  if (engine->name_entries != engine->names.size())
    engine->names.clear();
  g_autofree char *cache = symbols_cache_default_path();
  SymbolsSources sources = {engine->roots.gtkdoc_roots, engine->roots.manual_roots, cache, 0};
  engine->loader = symbols_loader_start(engine->index, &sources, engine_on_loaded, engine);
}

void query_engine_load_sync(QueryEngine *engine) {
  query_engine_load(engine, nullptr, nullptr);
  GMainContext *context = g_main_context_ref_thread_default();
  while (!engine->ready)
    g_main_context_iteration(context, TRUE);
  g_main_context_unref(context);
}

int query_engine_ready(const QueryEngine *engine) {
  return engine->ready ? 1 : 0;
}

size_t query_engine_size(const QueryEngine *engine) {
  return symbols_index_size(engine->index);
}

std::vector<QueryHit> query_engine_search(QueryEngine *engine, const char *text, size_t max_hits,
                                          bool full_text) {
  std::vector<QueryHit> hits;
  size_t len = text != nullptr ? strlen(text) : 0;
  if (len == 0 || len > QUERY_MAX_BYTES || max_hits == 0)
    return hits;
  if (max_hits > QUERY_MAX_HITS)
    max_hits = QUERY_MAX_HITS;
  g_autofree char *valid = g_utf8_make_valid(text, gssize(len));
  /* Read as the Search tab reads it: a scope, then the notation. */
  SymbolsQuery query = symbols_query_read(engine->index, valid, SYMBOLS_CLASS_ALL);
  std::vector<SymbolsHit> found(max_hits);
  size_t n;
  if (query.scope.kind == SYMBOLS_SCOPE_NONE && (query.classes & SYMBOLS_CLASS_API) != 0 &&
      query.section.empty())
    /* The names rank among the symbols, in one search. */
    n = symbols_query_run(nullptr, engine->index, valid, SYMBOLS_CLASS_ALL, nullptr, found.data(),
                          found.size());
  else
    n = engine_narrowed(engine, query, valid, found.data(), found.size());
  for (size_t i = 0; i < n; i++) {
    QueryHit hit;
    if (engine_hit(engine, found[i], &hit))
      hits.push_back(std::move(hit));
  }
  if (full_text && hits.size() < max_hits && !query.scope.rest.empty())
    engine_add_text(engine, query.scope.rest.c_str(), query.scope, max_hits, &hits);
  return hits;
}

bool query_best_hit(const std::vector<QueryHit> &hits, QueryHit *best) {
  if (hits.empty())
    return false;
  for (const QueryHit &hit : hits)
    if (hit.exact && hit.kind == QUERY_KIND_SYMBOL) {
      *best = hit;
      return true;
    }
  for (const QueryHit &hit : hits)
    if (hit.exact && hit.kind <= QUERY_KIND_MANUAL_PAGE) {
      *best = hit;
      return true;
    }
  *best = hits.front();
  return true;
}
