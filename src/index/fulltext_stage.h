/* Page text indexing for a window: once the loaders are done, the pages of
 * the store go to the full-text indexer in the background, and a label under
 * the Search tab's bar shows how far it is. */
#ifndef HINTOR_INDEX_FULLTEXT_STAGE_H
#define HINTOR_INDEX_FULLTEXT_STAGE_H

#include "hintor.h"
#include "text_indexer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The label of the Search tab that shows the indexing progress, hidden
 * while there is none to show. Made once, while the tabs are built; it gives
 * the window its stage record (hintor->fulltext). */
GtkWidget *index_fulltext_progress_label(Hintor *hintor);

/* Starts gathering the store's pages in low-priority idle steps, then lists
 * book directories and starts the indexer on worker threads. Called once the
 * last loader is done; a second call does nothing. */
void index_fulltext_start(Hintor *hintor);

/* Cancels the indexing without waiting for more than a page and a commit,
 * and frees the record; NULL does nothing. */
void index_fulltext_delete(IndexFulltext *stage);

/* The database directory, "$XDG_CACHE_HOME/hintor/fulltext" (g_free). */
char *index_fulltext_dir(void);

/* The indexer's last reported progress; answers -1 while it has not
 * started. */
int index_fulltext_get_progress(Hintor *hintor, FulltextProgress *progress);

/* The label's text for done of total pages, numbers in the locale's
 * grouping (g_free). */
char *index_fulltext_progress_text(guint done, guint total);

#ifdef __cplusplus
}
#endif

#endif
