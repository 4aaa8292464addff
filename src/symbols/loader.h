/* Loading the search index off the main loop: worker threads read the books'
 * indexes and the manual pages' descriptions (through the cache) and hand
 * bounded batches to the main context, which appends one per iteration. */
#ifndef HINTOR_SYMBOLS_LOADER_H
#define HINTOR_SYMBOLS_LOADER_H

#include <cstddef>

#include "index.h"

typedef struct {
  const char *const *book_roots;   /* NULL-terminated list of book roots, or NULL */
  const char *const *manual_roots; /* NULL-terminated list of manual roots, or NULL */
  const char *cache_path;          /* the descriptions cache file, or NULL for none */
  int threads;                     /* worker threads; 0 to choose from the processors */
} SymbolsSources;

/* Called on the main context after each batch has been appended, and a last
 * time with done 1 once everything is in; it may free the loader. */
typedef void (*SymbolsLoadedFunc)(SymbolsIndex *index, int done, void *data);

typedef struct _SymbolsLoader SymbolsLoader;

/* Starts reading, on worker threads, every book under the book roots (a
 * directory holding one of the indexes of books.h), each book directory
 * once however many paths reach it, and every manual page under the manual
 * roots by the Manual tab's rules: HTML renderings in html<section>/ (any
 * case), and roff sources in man<section>/ (any case), plain or compressed,
 * where no rendering of the same page exists. Batches go into index on the thread-default
 * main context of the caller, one per iteration; loaded (may be NULL) is
 * then called with data. Lists and strings of sources are copied. The
 * index must outlive the loader. */
SymbolsLoader *symbols_loader_start(SymbolsIndex *index, const SymbolsSources *sources,
                                    SymbolsLoadedFunc loaded, void *data);
/* Stops the workers (each finishes the file it reads), drops the batches
 * not yet appended, and frees the loader. Call on the main context. */
void symbols_loader_free(SymbolsLoader *loader);
/* 1 once everything read has been appended and loaded was told so; 0 for
 * NULL, a loader not started yet. */
int symbols_loader_done(const SymbolsLoader *loader);

typedef struct {
  size_t books;          /* book directories read */
  size_t pages;          /* manual pages found */
  size_t pages_read;     /* pages whose description was read from the page itself */
  size_t cache_pages;    /* pages the cache file held when loading began */
  int cache_written;     /* 1 when the cache file was written anew */
  double longest_append; /* seconds of the longest append on the main context */
} SymbolsLoaderStats;

/* What the loader has done so far; call on the main context. */
void symbols_loader_stats(const SymbolsLoader *loader, SymbolsLoaderStats *stats);

#endif
