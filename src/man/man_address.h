/* The program's own addresses of manual pages: "man:ls(1)", also written
 * "man:ls.1", optionally with the handle of the source file the program
 * found for it (man_handle.h): "man:ls(1)?id=0f3c...". No address names a
 * manual root or a file: one that does ("?root=", "?source=") is refused.
 * Names are percent-encoded, so any file name (spaces, "#", "%", newlines,
 * bytes that are not UTF-8) has an address of its own. */
#ifndef HINTOR_MAN_ADDRESS_H
#define HINTOR_MAN_ADDRESS_H

#include <glib.h>

G_BEGIN_DECLS

#define MAN_ADDRESS_SCHEME "man"

typedef struct _ManAddress {
  char *page;    /* the page name, bytes as in its file name; never NULL */
  char *section; /* the section key, or NULL when the address gives none */
  char *handle;  /* the handle of the source to read, or NULL to find it */
} ManAddress;

void man_address_free(ManAddress *address);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManAddress, man_address_free)

/* Parses a man: address (new record) or fails with MAN_ERROR_BAD_ADDRESS.
 * The scheme is compared without case; a fragment ("#SYNOPSIS") is ignored,
 * and so are query fields other than id. A page or section holding "/" or
 * an escaped NUL, an empty page and an empty id are refused; an address
 * with a "root" or "source" field fails with MAN_ERROR_REFUSED. */
ManAddress *man_address_parse(const char *uri, GError **error);

/* The address of a page (g_free): "man:" + page + "(" + section + ")", the
 * section part left out when NULL, then "?id=" + handle when one is given.
 * NULL when page is NULL. */
char *man_address_build(const char *page, const char *section, const char *handle);

/* The page's title, "ls(1)", or "ls" with no section: valid UTF-8, control
 * characters shown as spaces (g_free). */
char *man_address_title(const ManAddress *address);

/* mandoc's -O man= format for cross-references in this scheme. */
#define MAN_ADDRESS_MANDOC_FORMAT "man:%N(%S)"

G_END_DECLS

#endif
