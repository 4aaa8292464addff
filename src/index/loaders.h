/* Tuning of the index loaders, for tests and benchmarks. */
#ifndef HINTOR_INDEX_LOADERS_H
#define HINTOR_INDEX_LOADERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Most directory entries one loader call reads before it yields to the main
 * loop; 0 restores the built-in value. Answers the previous value. */
unsigned index_loaders_set_batch(unsigned entries);

#ifdef __cplusplus
}
#endif

#endif
