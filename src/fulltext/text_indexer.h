/* The full-text indexer: brings the database up to date with a list of pages
 * in the background (extraction threads on every core, one Xapian writer
 * thread per shard of the database), committing in batches so that a killed
 * run keeps what it committed. */
#ifndef HINTOR_FULLTEXT_TEXT_INDEXER_H
#define HINTOR_FULLTEXT_TEXT_INDEXER_H

#include <glib.h>

#include "page_text.h"
#include "roots.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One page to index. The strings are the caller's: the indexer copies what
 * it needs before fulltext_indexer_start returns. */
typedef struct {
  const char *path;    /* the file read, and whose time and size tell a changed page */
  const char *url;     /* the page's address; its key, one document per URL */
  const char *title;   /* used when the page has no title of its own; may be NULL */
  const char *kind;    /* the kind: filter, e.g. "api", "contents", "manual"; may be NULL */
  const char *book;    /* the book: filter, a book or package name; may be NULL */
  const char *section; /* the section: filter, a manual section key; may be NULL */
  FulltextFormat format;
} FulltextPage;

typedef enum {
  FULLTEXT_STATE_STARTING = 0, /* opening the database and finding what changed */
  FULLTEXT_STATE_RUNNING,      /* indexing: total and done count */
  FULLTEXT_STATE_DONE,         /* the database matches the list */
  FULLTEXT_STATE_CANCELLED,    /* stopped by fulltext_indexer_cancel; what was done is kept */
  FULLTEXT_STATE_BUSY,         /* another process writes the database; searching works */
  FULLTEXT_STATE_UNAVAILABLE,  /* no database can be written here (said once on stderr) */
} FulltextState;

typedef struct {
  FulltextState state;
  guint total;     /* pages this run indexes: new ones and changed ones */
  guint done;      /* of those, how many are written (searchable after the next commit) */
  guint committed; /* of those, how many are committed: kept even if the program dies now */
  guint unchanged; /* pages already indexed as they are, left alone */
  guint removed;   /* documents dropped because their page is no longer listed or gone */
} FulltextProgress;

/* Called on the main context that was the caller's thread default at
 * fulltext_indexer_start, never on a worker; at most one call is pending at
 * a time (about ten a second while indexing), and one call always reports
 * the final state. progress is valid during the call only. */
typedef void (*FulltextProgressFunc)(const FulltextProgress *progress, gpointer user_data);

/* Makes the text of a FULLTEXT_FORMAT_READER page, such as mandoc's
 * -Tutf8 output of a manual page source. Called on worker threads, several
 * at once; answers a g_malloc'd buffer of *length bytes (at most max_bytes
 * are used) that the indexer frees, or NULL when the page has no text. */
typedef char *(*FulltextReadFunc)(const char *path, gsize max_bytes, gsize *length,
                                  gpointer user_data);

/* Read once by fulltext_indexer_start, except read and read_data, which are
 * used until fulltext_indexer_free returns. */
typedef struct {
  /* The user's language for a second stemmer ("fr", "german"...), or NULL
   * for English alone; see fulltext_default_language. */
  const char *language;
  guint threads;         /* extraction threads; 0 for one per core */
  guint batch;           /* documents per commit of a shard; 0 for FULLTEXT_DEFAULT_BATCH */
  FulltextReadFunc read; /* for FULLTEXT_FORMAT_READER pages; may be NULL */
  gpointer read_data;
  /* Shards of a database made now, each written by its own thread (one
   * Xapian writer adds a few hundred pages a second, and the writers take
   * about three quarters of the work); 0 for three per four cores, at most
   * FULLTEXT_DEFAULT_MAX_SHARDS. A database keeps the number it was made
   * with. */
  guint shards;
  /* When not NULL, a page is read only when it is a regular file whose real
   * path lies under these roots (roots_check_file), and an HTML or text page
   * is read from that real path; any other page is not indexed, and a
   * document made of it before goes. The indexer keeps a copy. */
  const Roots *roots;
  /* When not NULL, used for FULLTEXT_FORMAT_READER pages instead of read,
   * with the page's address too: for pages that are a part of their file
   * (the nodes of an Info manual). Called as read is, with read_data. */
  char *(*read_page)(const char *path, const char *url, gsize max_bytes, gsize *length,
                     gpointer user_data);
} FulltextOptions;

/* A shard commits after this many documents, or after
 * FULLTEXT_COMMIT_SECONDS, whichever is first. */
#define FULLTEXT_DEFAULT_BATCH 500u
#define FULLTEXT_COMMIT_SECONDS 2
#define FULLTEXT_DEFAULT_MAX_SHARDS 16u

typedef struct _FulltextIndexer FulltextIndexer;

/* Starts bringing the database in dir (made when missing, e.g.
 * "$XDG_CACHE_HOME/hintor/fulltext") up to date with the n_pages pages and
 * returns at once; all the work, opening the database included, is done on
 * threads of low priority. Pages whose file's modification time and size (and
 * listed title, kind, book, section) are those indexed are left alone; others
 * are indexed, and documents of pages not listed or gone are removed. A page
 * listed twice is indexed once. progress may be NULL (then poll
 * fulltext_indexer_get_progress); user_data must stay valid until
 * fulltext_indexer_free. options may be NULL. A first build of most of the
 * database ends by packing it (a second or two), still in the background.
 * Free the answer with fulltext_indexer_free. */
FulltextIndexer *fulltext_indexer_start(const char *dir, const FulltextPage *pages, gsize n_pages,
                                        const FulltextOptions *options,
                                        FulltextProgressFunc progress, gpointer user_data);

/* The progress now; may be called from any thread. */
void fulltext_indexer_get_progress(FulltextIndexer *indexer, FulltextProgress *progress);

/* Asks the threads to stop soon; what is written is committed. Returns at
 * once; the final progress call reports FULLTEXT_STATE_CANCELLED. */
void fulltext_indexer_cancel(FulltextIndexer *indexer);

/* Cancels, waits for the threads (a page and a commit at most, or the
 * packing of a shard once begun) and frees the indexer; no progress call
 * comes after it. Call it on the thread of the
 * progress function's context. NULL is allowed. */
void fulltext_indexer_free(FulltextIndexer *indexer);

/* The first of the user's languages that has a stemmer and is not English,
 * as a code for FulltextOptions.language ("fr"); NULL when there is none.
 * The caller frees it with g_free. */
char *fulltext_default_language(void);

#ifdef __cplusplus
}
#endif

#endif
