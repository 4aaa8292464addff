/* The loaders' stage for Debian's package manuals: the doc-base reader scans
 * in a worker thread, and its records go into the store as Contents rows, in
 * bounded steps, after the rows of the package root. */
#ifndef HINTOR_INDEX_DOCBASE_STAGE_H
#define HINTOR_INDEX_DOCBASE_STAGE_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One window's stage: what the earlier stages handed on, the scan and the
 * records not yet in the store. */
typedef struct _IndexDocbase IndexDocbase;

IndexDocbase *index_docbase_new(void);
/* Stops a running scan without waiting for its thread, and frees what is
 * still queued; NULL does nothing. Remove the stage's source first. */
void index_docbase_free(IndexDocbase *stage);

/* The index file of a book that the API reference tab lists: a document in
 * its directory is that book, and is not listed again. */
void index_docbase_add_book(IndexDocbase *stage, const char *index_file);
/* A package name that the package root gave: no record of that name is
 * added again. */
void index_docbase_add_taken(IndexDocbase *stage, const char *name);

/* Starts the scan, once the books are all added, so that its records are
 * ready when the stage's turn comes; index_docbase_step starts it otherwise.
 * Its records go into the store only in the stage's own steps. */
void index_docbase_begin(IndexDocbase *stage);

/* Attaches the stage's source to the default context: it calls idle with
 * hintor at idle priority, as g_idle_add would, but sleeps while the scan
 * has nothing new. Answers its id. */
guint index_docbase_schedule(IndexDocbase *stage, GSourceFunc idle, Hintor *hintor);

/* One call of the stage: the first starts the scan over the directories of
 * paths_get(); each appends at most budget rows of the records that have
 * arrived. False once the scan is done and every record is in. */
gboolean index_docbase_step(IndexDocbase *stage, Hintor *hintor, unsigned budget);

#ifdef __cplusplus
}
#endif

#endif
