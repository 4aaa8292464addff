/* Lookups without a window: the names of the index (books, package pages,
 * manual pages), the API symbols and manual page descriptions of the Search
 * tab, and the page text, ranked by the Search tab's own search. GLib only:
 * the command line's --query and the desktop's search provider use it. */
#ifndef HINTOR_QUERY_H
#define HINTOR_QUERY_H

#include <cstddef>
#include <string>
#include <vector>

#include "roots.h"

/* Where the documentation lies: the fields of the program's table of paths
 * that the names and symbols come from. Borrowed for the engine's life. */
typedef struct {
  const char *const *gtkdoc_roots; /* book roots, NULL-terminated */
  const char *const *manual_roots; /* manual roots, NULL-terminated */
  const char *doc_root;            /* package documentation root, or NULL */
  const char *const *docbase_dirs; /* Debian's doc-base directories, or NULL */
  const char *debian_doc_root;     /* Debian's documentation tree, or NULL */
  const Roots *roots;              /* every documentation root: what may be listed */
} QueryRoots;

/* What a hit is, in the words the command line prints. */
typedef enum {
  QUERY_KIND_BOOK,
  QUERY_KIND_PACKAGE_PAGE,
  QUERY_KIND_MANUAL_PAGE,
  QUERY_KIND_SYMBOL,
  QUERY_KIND_DESCRIPTION,
  QUERY_KIND_PAGE_TEXT,
  QUERY_N_KINDS
} QueryKind;

/* "book", "package page", "manual page", "API symbol", "description",
 * "page text": a static string. */
const char *query_kind_name(QueryKind kind);

/* Queries longer than this are refused: nobody types them, and they only cost. */
constexpr size_t QUERY_MAX_BYTES = 4096;
/* The most hits a lookup answers. */
constexpr size_t QUERY_MAX_HITS = 10000;

/* One hit, every string valid UTF-8 but the address, which is ASCII. */
struct QueryHit {
  QueryKind kind = QUERY_KIND_BOOK;
  std::string name;    /* as shown */
  std::string where;   /* the book, package or manual section */
  std::string address; /* the URL that the window opens: file:// or man: */
  std::string detail;  /* a symbol's summary, a description's page name, a snippet; or "" */
  bool exact = false;  /* the name (or a description's page name) is the query */
};

typedef struct _QueryEngine QueryEngine;

/* An engine over the roots; nothing is read until query_engine_load. The
 * descriptions cache and the page text index are those of the window, under
 * $XDG_CACHE_HOME/hintor. */
QueryEngine *query_engine_new(const QueryRoots *roots);
void query_engine_free(QueryEngine *engine);

/* Called on the engine's main context once everything is in. */
typedef void (*QueryReadyFunc)(QueryEngine *engine, void *data);

/* Reads the names on the calling thread, then the symbols and descriptions
 * on worker threads, whose batches the thread-default main context of the
 * caller appends; ready is called there at the end. Once only. */
void query_engine_load(QueryEngine *engine, QueryReadyFunc ready, void *data);
/* query_engine_load, running the thread-default main context until done. */
void query_engine_load_sync(QueryEngine *engine);
/* 1 once loading is over. */
int query_engine_ready(const QueryEngine *engine);
/* Entries the engine holds (names, symbols and descriptions). */
size_t query_engine_size(const QueryEngine *engine);

/* The best hits of text, best first, at most max_hits: names, symbols and
 * descriptions in the Search tab's ranking, then with full_text the pages
 * whose text matches. Text that is not UTF-8 is mended first; text longer
 * than QUERY_MAX_BYTES has no hits. */
std::vector<QueryHit> query_engine_search(QueryEngine *engine, const char *text, size_t max_hits,
                                          bool full_text);

/* The hit --search opens: an exact symbol, else an exact name, else the
 * best hit; false when there is none. */
bool query_best_hit(const std::vector<QueryHit> &hits, QueryHit *best);

#endif
