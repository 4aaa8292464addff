/* Info nodes as the web view gets them: the manual found by name in the
 * Info directories, the node read and made a document, off the calling
 * thread. */
#ifndef HINTOR_INFO_PAGE_H
#define HINTOR_INFO_PAGE_H

#include <gio/gio.h>

#include "info_address.h"

G_BEGIN_DECLS

/* Starts reading the node of address (copied) from the manual that the
 * first of dirs (NULL-terminated, copied) holding it has; only files inside
 * dirs are read. The callback runs in the calling thread's default context. */
void info_page_load_async(const InfoAddress *address, const char *const *dirs,
                          GCancellable *cancellable, GAsyncReadyCallback callback,
                          gpointer user_data);
/* The document (g_bytes_unref), or NULL with an INFO_ERROR. */
GBytes *info_page_load_finish(GAsyncResult *result, GError **error);

/* The same on the calling thread. */
GBytes *info_page_load(const InfoAddress *address, const char *const *dirs, GError **error);

/* The page that says why the node of address cannot be shown
 * (g_bytes_unref). */
GBytes *info_page_for_error(const InfoAddress *address, const GError *error);
/* The same for an address that did not parse, by its text. */
GBytes *info_page_for_bad_address(const char *uri, const GError *error);

G_END_DECLS

#endif
