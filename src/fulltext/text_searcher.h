/* The full-text searcher: opens the database read-only, so that it searches
 * while an indexer (of this process or another) writes, and answers the best
 * pages for a query with a snippet each. */
#ifndef HINTOR_FULLTEXT_TEXT_SEARCHER_H
#define HINTOR_FULLTEXT_TEXT_SEARCHER_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longer queries give no result: nobody types them, and they only cost. */
#define FULLTEXT_MAX_QUERY_BYTES 1024u
/* About this many bytes of text make a snippet. */
#define FULLTEXT_SNIPPET_BYTES 200u

/* One page found. Every string is UTF-8, never NULL ("" when unset), owned
 * by the results. */
typedef struct {
  char *url;
  char *title;
  char *kind;
  char *book;
  char *section;
  /* Markup for GTK labels and tooltips (Pango markup, which is also HTML):
   * the text escaped, the matched words in <b></b>, "…" where text is left out. */
  char *snippet;
  /* The first matched word (or phrase) as the page writes it, for the web
   * view's find; "" when none is known. */
  char *match;
  double weight; /* BM25 */
} FulltextHit;

typedef struct {
  FulltextHit *hits; /* n_hits of them, best first; NULL when none */
  guint n_hits;
  guint estimated; /* Xapian's estimate of all the pages that match */
} FulltextResults;

typedef struct _FulltextSearcher FulltextSearcher;

/* The page text index of the user's cache, $XDG_CACHE_HOME/hintor/fulltext,
 * which the window builds and every search reads. g_free. */
char *fulltext_cache_dir(void);

/* A searcher over the database in dir. It never fails: while there is no
 * usable database yet (not made, or being rebuilt) searches answer nothing,
 * and each search tries again. Free with fulltext_searcher_free. Use one
 * searcher from one thread at a time. */
FulltextSearcher *fulltext_searcher_new(const char *dir);

/* Searches with Xapian's query parser: words (AND by default, stemmed as
 * the database was built), OR, NOT, AND, "phrases", prefix* wildcards,
 * title:word, and the filters book:NAME, section:KEY, kind:KIND (case does
 * not count). Sees every commit made before the call. At most max_hits hits
 * (0 means none). A query that is empty, longer than
 * FULLTEXT_MAX_QUERY_BYTES or not understood, and any failure of the
 * database, give an empty result. Never NULL; free with fulltext_results_free. */
FulltextResults *fulltext_searcher_search(FulltextSearcher *searcher, const char *query,
                                          guint max_hits);

/* Looks for new commits now (searching does it too). Answers 0, or -1 when
 * there is no usable database. */
int fulltext_searcher_reopen(FulltextSearcher *searcher);

void fulltext_results_free(FulltextResults *results);
/* NULL is allowed. */
void fulltext_searcher_free(FulltextSearcher *searcher);

#ifdef __cplusplus
}
#endif

#endif
