/* The index loaders' entry points: starting a window's load, releasing its
 * scan state, and their tuning for tests and benchmarks. The stages
 * themselves are the hintor_idle_* callbacks of hintor.h. */
#ifndef HINTOR_INDEX_LOADERS_H
#define HINTOR_INDEX_LOADERS_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the window its scan state (hintor->load, released with
 * index_load_delete) and schedules the first stage, its id in
 * hintor->source. Nothing is read before the main loop runs that stage. */
void index_load_start(Hintor *hintor);
/* Frees the scan state, closing what it holds open; NULL does nothing.
 * Remove the pending stage's source first. */
void index_load_delete(IndexLoad *load);

/* Whether the window's index is still being loaded: a stage is pending. */
gboolean index_load_running(Hintor *hintor);

/* Most directory entries one loader call reads before it yields to the main
 * loop; 0 restores the built-in value. Answers the previous value. */
unsigned index_loaders_set_batch(unsigned entries);

/* A named icon of the window's theme at the size of the loaders' rows, as a
 * new reference, or NULL. */
GdkPixbuf *index_loaders_icon(Hintor *hintor, const char *name);

#ifdef __cplusplus
}
#endif

#endif
