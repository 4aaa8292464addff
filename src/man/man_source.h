/* Reads a manual page's source: follows symbolic links and ".so" stubs to the
 * page they name, decompresses it, puts the text of the files its ".so"
 * lines include in their place and bounds its size, so that mandoc is given
 * only text that was checked. Blocking file work: run it in a worker
 * thread. */
#ifndef HINTOR_MAN_SOURCE_H
#define HINTOR_MAN_SOURCE_H

#include <glib.h>

#include "roots.h"

G_BEGIN_DECLS

/* The most bytes a page may hold once decompressed. */
#define MAN_SOURCE_MAX_BYTES (16u << 20)
/* The most symbolic links and ".so" stubs, together, on the way to a page. */
#define MAN_SOURCE_MAX_HOPS 8

typedef struct _ManSource {
  char *path;   /* the file finally read, after links and stubs */
  char *tree;   /* the manual tree that holds it: ".so" paths are relative to it */
  GBytes *text; /* its decompressed text, included files in place */
} ManSource;

void man_source_free(ManSource *source);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManSource, man_source_free)

/* Reads the page at path (new record, man_source_free) or fails with a
 * MAN_ERROR whose message names the file:
 * - symbolic links and stubs whose text is one ".so man1/other.1" line
 *   (relative to the manual tree, tried with each compression suffix) are
 *   followed, at most MAN_SOURCE_MAX_HOPS of them: MAN_ERROR_LOOP beyond;
 * - every file read, the page, a stub's page or a file that a ".so" line
 *   among other text includes, must be a regular file whose real path lies
 *   in roots (Debian's alternatives links end on a page of a manual root):
 *   MAN_ERROR_OUTSIDE otherwise; NULL roots are the tree of path itself (the
 *   parent of its section directory);
 * - a ".so" line among other text is replaced by the text of the file it
 *   names (found as a stub's is), whose own ".so" lines are replaced in turn,
 *   at most MAN_SOURCE_MAX_HOPS deep (MAN_ERROR_LOOP beyond); a file that is
 *   missing or refused fails the page, so that mandoc never reads one;
 * - directories, FIFOs, devices and sockets give MAN_ERROR_NOT_REGULAR, and
 *   a FIFO is never waited on;
 * - the compression is the one the final file name's suffix says: damaged or
 *   truncated data gives MAN_ERROR_CORRUPT, more than MAN_SOURCE_MAX_BYTES
 *   gives MAN_ERROR_TOO_LARGE. */
ManSource *man_source_read(const char *path, const Roots *roots, GError **error);

G_END_DECLS

#endif
