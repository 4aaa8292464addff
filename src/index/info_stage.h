/* The loaders' stage for GNU Info manuals: the listing runs in a worker
 * thread, and its manuals go into the store as Contents rows, a group row
 * per manual under its title and a page row per node, in bounded steps.
 * Their rows keep the info: address they open in INDEX_COL_FILE, which is
 * how they are told from the package rows. */
#ifndef HINTOR_INDEX_INFO_STAGE_H
#define HINTOR_INDEX_INFO_STAGE_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _IndexInfo IndexInfo;

IndexInfo *index_info_new(void);
/* Stops a running listing without waiting for its thread and frees what
 * is still queued; NULL does nothing. Remove the stage's source first. */
void index_info_free(IndexInfo *stage);

/* Attaches the stage's source: idle is called with hintor at idle
 * priority, but not while the listing has nothing new. Answers its id. */
guint index_info_schedule(IndexInfo *stage, GSourceFunc idle, Hintor *hintor);

/* One call of the stage: the first starts the listing of the Info
 * directories of paths_get(); each appends at most budget rows. False once
 * every manual is in. */
gboolean index_info_step(IndexInfo *stage, Hintor *hintor, unsigned budget);

/* Whether a row's INDEX_COL_FILE holds an info: address, which the row
 * opens. */
gboolean index_info_is_row_file(const char *file);

#ifdef __cplusplus
}
#endif

#endif
