/* One manual page from address to document: finding its source, reading
 * it, formatting it with mandoc in a subprocess and building the document,
 * all in one worker thread, so that the caller's main loop never waits. */
#ifndef HINTOR_MAN_PAGE_H
#define HINTOR_MAN_PAGE_H

#include <gio/gio.h>

#include "man_address.h"
#include "man_render.h"

G_BEGIN_DECLS

/* Starts loading the page of address (copied), calling back in the caller's
 * thread-default main context. The source is the one the address's handle
 * was issued for, or else the page is probed for in roots (NULL-terminated,
 * copied), each after its localised directories for the user's locale
 * (man_locale_current, read now). Every file read must lie in one of the
 * directories of allowed (copied; NULL: roots), see man_source_read. The
 * page is formatted as render says (copied; NULL: the program's own way,
 * see man_render_async). */
void man_page_load_async(const ManAddress *address, const char *const *roots,
                         const char *const *allowed, const ManRenderConfig *render,
                         GCancellable *cancellable, GAsyncReadyCallback callback,
                         gpointer user_data);

/* The page's HTML document (g_bytes_unref; see man_document_build), or NULL
 * with the error that man_document_for_error turns into a page:
 * MAN_ERROR_NOT_FOUND when no source is installed, MAN_ERROR_BAD_ADDRESS
 * when the address names a source that is no page file of a section
 * directory (man1/ls.1.gz), any error of
 * man_source_read or man_render_finish otherwise. */
GBytes *man_page_load_finish(GAsyncResult *result, GError **error);

/* The source file that a loaded page was read from, after links and stubs,
 * or NULL when loading failed before reading; owned by the result. */
const char *man_page_load_source(GAsyncResult *result);

G_END_DECLS

#endif
