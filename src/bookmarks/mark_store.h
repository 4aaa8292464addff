/* A list of bookmarks or history as the windows of a process see it: held
 * in memory, changed at once, and written in the background. Every write
 * reads the file again, applies the changes made since the last one and
 * writes it (mark_file_update), so the list also takes in what other
 * processes wrote. Main thread only; the files are read and written on a
 * thread of the store's own, one job at a time, and the result comes back
 * through the main loop. */
#ifndef HINTOR_MARK_STORE_H
#define HINTOR_MARK_STORE_H

#include "marks.h"

struct MarkStore;

/* Starts reading the file of path in the background. */
MarkStore *mark_store_new(MarkKind kind, const char *path);
/* Writes what is still to be written, waiting for it, and frees the store. */
void mark_store_free(MarkStore *store);

MarkKind mark_store_kind(const MarkStore *store);
/* The list as it stands, with the changes not yet written. */
const MarkList &mark_store_list(const MarkStore *store);
/* Whether the file was read once. */
bool mark_store_loaded(const MarkStore *store);
/* Applies the change now and writes it soon. */
void mark_store_apply(MarkStore *store, const MarkOp &op);
/* Waits for every change made so far to be written (or to fail). */
void mark_store_flush(MarkStore *store);

/* Called from the main loop whenever the list changed; one of each pair. */
typedef void (*MarkStoreChanged)(gpointer data);
void mark_store_watch(MarkStore *store, MarkStoreChanged changed, gpointer data);
void mark_store_unwatch(MarkStore *store, MarkStoreChanged changed, gpointer data);

#endif
