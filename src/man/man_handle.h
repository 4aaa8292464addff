/* Handles of page sources: the program names a source file it found in a
 * man: address by a handle it issued ("man:ls(1)?id=..."), never by the
 * file's path, so that an address a page makes up cannot name a file. A
 * handle is a digest of the path, the same in every run (the page-text
 * index keeps addresses), and resolves only in the process that issued it. */
#ifndef HINTOR_MAN_HANDLE_H
#define HINTOR_MAN_HANDLE_H

#include <glib.h>

G_BEGIN_DECLS

/* The handle of a source file (g_free), kept in the process's table; any
 * thread. NULL when source is NULL. */
char *man_handle_issue(const char *source);

/* The source file a handle was issued for (g_free), or NULL when this
 * process issued no such handle; any thread. */
char *man_handle_lookup(const char *handle);

G_END_DECLS

#endif
