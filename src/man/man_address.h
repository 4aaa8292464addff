/* The program's own addresses of manual pages: "man:ls(1)", also written
 * "man:ls.1", optionally naming the manual root to look in or the source file
 * itself: "man:ls(1)?root=/usr/share/man", "man:ls(1)?source=/usr/share/man/
 * man1/ls.1.gz". Names are percent-encoded, so any file name (spaces, "#",
 * "%", newlines, bytes that are not UTF-8) has an address of its own. */
#ifndef HINTOR_MAN_ADDRESS_H
#define HINTOR_MAN_ADDRESS_H

#include <glib.h>

G_BEGIN_DECLS

#define MAN_ADDRESS_SCHEME "man"

typedef struct _ManAddress {
  char *page;    /* the page name, bytes as in its file name; never NULL */
  char *section; /* the section key, or NULL when the address gives none */
  char *root;    /* the manual root to look in, or NULL to probe */
  char *source;  /* the source file to read, or NULL to find it */
} ManAddress;

void man_address_free(ManAddress *address);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManAddress, man_address_free)

/* Parses a man: address (new record) or fails with MAN_ERROR_BAD_ADDRESS.
 * The scheme is compared without case; a fragment ("#SYNOPSIS") is ignored,
 * and so are query fields other than root and source. A page or section
 * holding "/" or an escaped NUL, an empty page, and a root or source that is
 * not an absolute path are refused. */
ManAddress *man_address_parse(const char *uri, GError **error);

/* The address of a page (g_free): "man:" + page + "(" + section + ")", the
 * section part left out when NULL, then "?root=" and "&source=" fields for
 * those given. NULL when page is NULL. */
char *man_address_build(const char *page, const char *section, const char *root,
                        const char *source);

/* The page's title, "ls(1)", or "ls" with no section: valid UTF-8, control
 * characters shown as spaces (g_free). */
char *man_address_title(const ManAddress *address);

/* mandoc's -O man= format for cross-references in this scheme. */
#define MAN_ADDRESS_MANDOC_FORMAT "man:%N(%S)"

G_END_DECLS

#endif
