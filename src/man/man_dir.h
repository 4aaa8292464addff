/* Lists the source pages of one section directory (man1, man3, ...) in
 * bounded steps, so that a main-loop loader can read a directory of 20,000
 * pages over several calls. */
#ifndef HINTOR_MAN_DIR_H
#define HINTOR_MAN_DIR_H

#include <glib.h>

#include "man_names.h"

G_BEGIN_DECLS

/* One source page of a directory; both strings owned by the record. */
typedef struct _ManDirPage {
  char *name;      /* the page name: "ls" for "ls.1.gz" */
  char *file_name; /* the entry's own name in the directory */
  ManCompression compression;
} ManDirPage;

void man_dir_page_free(ManDirPage *page);
/* An empty array that frees its ManDirPage records with it (g_ptr_array_unref). */
GPtrArray *man_dir_pages_new(void);

typedef struct _ManDir ManDir;

/* Opens a section directory whose pages have the section key (copied). NULL,
 * with errno set, when path cannot be opened as a directory; never blocks on
 * a FIFO. */
ManDir *man_dir_open(const char *path, const char *key);

/* Reads at most max_entries entries of the directory and appends a record to
 * pages for each of them that is a source page: names beginning with "."
 * never are, and neither are entries the directory reports as directories,
 * FIFOs, devices or sockets. 1 while entries remain, 0 once the directory is
 * read through (or cannot be read on). */
int man_dir_read(ManDir *dir, guint max_entries, GPtrArray *pages);

void man_dir_close(ManDir *dir);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManDir, man_dir_close)

G_END_DECLS

#endif
