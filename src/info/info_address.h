/* The program's own addresses of Info nodes: "info:coreutils" for a
 * manual's top node, "info:coreutils/ls%20invocation" for a node. They name
 * the manual and the node only, never a file: the manual is looked up by
 * name in the Info directories. The node is percent-encoded, so that any
 * name ("/", "#", "%", quotes) has an address of its own. */
#ifndef HINTOR_INFO_ADDRESS_H
#define HINTOR_INFO_ADDRESS_H

#include <glib.h>

G_BEGIN_DECLS

#define INFO_ADDRESS_SCHEME "info"
/* The node a manual opens at. */
#define INFO_ADDRESS_TOP "Top"

typedef struct _InfoAddress {
  char *manual; /* the manual's name, as its file is named less ".info"; never NULL */
  char *node;   /* the node's name, UTF-8; "Top" when the address gives none */
} InfoAddress;

void info_address_free(InfoAddress *address);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(InfoAddress, info_address_free)

/* Parses an address (new record) or fails with INFO_ERROR_BAD_ADDRESS. The
 * scheme is compared without case; the manual ends at the first "/" and
 * may be written "(coreutils)" as Info writes it; a fragment is ignored. A
 * manual that is empty, names a directory ("." or "..") or holds a byte
 * that file names of manuals never hold is refused; so is a node that is
 * not UTF-8. Spaces may be written as they are ("info:coreutils/ls
 * invocation", as typed on a command line). */
InfoAddress *info_address_parse(const char *uri, GError **error);

/* Whether text begins with the scheme and its colon, without case. */
gboolean info_address_is(const char *text);

/* The address of a node (g_free): the node part left out for NULL or for
 * the top node. NULL when manual is NULL. */
char *info_address_build(const char *manual, const char *node);

/* Whether a manual name may be looked up as a file name: not empty, no
 * "/", no control bytes, not "." or "..". */
gboolean info_address_manual_ok(const char *manual);

G_END_DECLS

#endif
