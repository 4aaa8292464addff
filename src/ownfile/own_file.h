/* Reading a file the program keeps for itself (its window state, its
 * caches): opened without blocking, taken only when it is a regular file of
 * bounded size, and set aside otherwise, so that the next write makes a good
 * one in its place. */
#ifndef HINTOR_OWN_FILE_H
#define HINTOR_OWN_FILE_H

#include <stddef.h>

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What became of a file asked for. */
typedef enum {
  OWN_FILE_READ,      /* read whole */
  OWN_FILE_MISSING,   /* there is none: a first start */
  OWN_FILE_SET_ASIDE, /* not a regular file, or larger than allowed: renamed aside */
  OWN_FILE_FAILED,    /* a regular file that could not be read */
} OwnFileResult;

/* What a file that is set aside is renamed to: its name and this. */
#define OWN_FILE_ASIDE_SUFFIX ".broken"

/* Reads path, at most max_bytes of it, on any thread. A FIFO, a device, a
 * directory or a socket never holds the caller: the file is opened with
 * O_NONBLOCK and checked to be a regular file before anything is read.
 * OWN_FILE_READ: *contents holds the bytes and a NUL after them (free it
 * with g_free), *length their count. OWN_FILE_SET_ASIDE: the file was
 * renamed to path OWN_FILE_ASIDE_SUFFIX (or could not be), told in one
 * "hintor: " line on standard error. OWN_FILE_FAILED: *error says why
 * (nothing is written; the caller tells it). */
OwnFileResult own_file_read(const char *path, size_t max_bytes, char **contents, size_t *length,
                            GError **error);

#ifdef __cplusplus
}
#endif

#endif
