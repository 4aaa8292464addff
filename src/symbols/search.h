/* Searching the index as the user types: the best hits of a query, ranked in
 * tiers (exact, prefix, word-boundary, substring) and within a tier by
 * deprecation, length and the caller's book. */
#ifndef HINTOR_SYMBOLS_SEARCH_H
#define HINTOR_SYMBOLS_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "index.h"
#include "match.h"

/* Which entries a search looks at. */
enum {
  SYMBOLS_CLASS_API = 1 << 0,    /* symbols and pages of API books */
  SYMBOLS_CLASS_MANUAL = 1 << 1, /* manual page descriptions */
  SYMBOLS_CLASS_ALL = SYMBOLS_CLASS_API | SYMBOLS_CLASS_MANUAL,
};

typedef struct {
  uint32_t entry; /* for symbols_index_entry and symbols_index_uri */
  SymbolsTier tier;
} SymbolsHit;

/* Fills hits[0 .. max_hits) with the best hits of query among the entries of
 * the given classes, best first, and answers how many it filled.
 *
 * The query is split at white space into words, all of which must match.
 * It is matched without regard to case unless it holds a capital letter.
 * Tiers, in order: the name equals the query; the name begins with it; each
 * word matches at word starts of the name ("_", "-", space and the other
 * separators, and CamelCase; "wshow" in "gtk_widget_show"); each word
 * occurs in the name. Within a tier: deprecated entries last, then shorter
 * names first, then the entries of the book whose directory is
 * preferred_dir (may be NULL), then by name. An empty query has no hits. */
size_t symbols_index_search(const SymbolsIndex *index, const char *query, unsigned classes,
                            const char *preferred_dir, SymbolsHit *hits, size_t max_hits);

/* The search state of one entry field, which makes each keystroke cheaper
 * than the first: when a query extends the last one run with the same
 * state (every word of the last begins a word of the new one, as when a
 * letter is typed), only the entries the last one could not rule out are
 * matched again. The hits are the same as symbols_index_search's. A state
 * may serve several indexes and queries of any class; it holds no entry
 * strings. Freed with symbols_search_free. */
typedef struct _SymbolsSearch SymbolsSearch;
SymbolsSearch *symbols_search_new(void);
void symbols_search_free(SymbolsSearch *search);
/* symbols_index_search through the state (NULL: none). */
size_t symbols_search_run(SymbolsSearch *search, const SymbolsIndex *index, const char *query,
                          unsigned classes, const char *preferred_dir, SymbolsHit *hits,
                          size_t max_hits);

/* symbols_search_run among the entries of some books only: those whose
 * number b has (*books)[b] set (NULL or empty: every book). A state keeps
 * its trails only for queries over the same books. */
size_t symbols_search_run_books(SymbolsSearch *search, const SymbolsIndex *index, const char *query,
                                unsigned classes, const std::vector<bool> *books,
                                const char *preferred_dir, SymbolsHit *hits, size_t max_hits);

/* Matches, for the last query run with the state, the rows its walk did not
 * reach (it ended once the best hits were in), at most about budget rows
 * a call, so that a query extending it looks at no row twice; for the
 * pause between two keystrokes. Answers the rows looked at, 0 once there
 * are none left (or the state has no query of this index). The hits of any
 * later query stay as they were. */
size_t symbols_search_complete(SymbolsSearch *search, const SymbolsIndex *index, size_t budget);

#endif
