/* The one rule for what the program may show, index or hand to a helper: a
 * regular file whose real path (symbolic links and dot segments resolved)
 * lies under the real path of one of the documentation roots. Links inside
 * the trees keep working wherever they end, as long as that is inside one. */
#ifndef HINTOR_ROOTS_H
#define HINTOR_ROOTS_H

#include <glib.h>

G_BEGIN_DECLS

typedef struct _Roots Roots;

/* A set of roots, each resolved once now (a root that does not exist is kept
 * as tidied text). NULL entries end the list; relative roots are skipped.
 * The set never changes after this, so any thread may read it. */
Roots *roots_new(const char *const *dirs);
/* The same with several lists, in turn; the argument list ends with NULL. */
Roots *roots_new_from_lists(const char *const *first, ...) G_GNUC_NULL_TERMINATED;
void roots_free(Roots *roots);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(Roots, roots_free)

/* The real path of a file (g_free), or NULL when it cannot be resolved. */
char *roots_real_path(const char *path);

/* Whether an already resolved path is a root itself or lies under one. */
gboolean roots_contain(const Roots *roots, const char *real_path);

/* The real path of path (g_free) when it names a regular file inside the
 * roots; NULL otherwise. */
char *roots_check_file(const Roots *roots, const char *path);

/* Whether path names a directory inside the roots. */
gboolean roots_check_dir(const Roots *roots, const char *path);

/* Whether what path names ends outside the roots (a link out of them): it
 * is then neither listed nor read. A path that resolves to nothing (a
 * dangling link, a loop) does not: it opens nothing anyway. */
gboolean roots_path_leaves(const Roots *roots, const char *path);

/* The same for an entry read from dir, a directory inside the roots: only a
 * link can lead out of it, so no other entry costs a look-up. */
struct dirent;
gboolean roots_entry_leaves(const Roots *roots, const char *dir, const struct dirent *entry);

/* The resolved roots, NULL-terminated, owned by the set. */
const char *const *roots_list(const Roots *roots);

G_END_DECLS

#endif
