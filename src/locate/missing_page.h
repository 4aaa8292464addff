/* The page of the program's own that stands where a page is missing: it
 * says what was looked for and where, and offers the closest names of the
 * index as links. While the index still grows, the offer follows it. */
#ifndef HINTOR_LOCATE_MISSING_PAGE_H
#define HINTOR_LOCATE_MISSING_PAGE_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* No manual page of that name under any probed root; a NULL page stands for
 * a section given without one. */
void missing_page_manual(Hintor *hintor, const char *section, const char *page);
/* No API book of that name under any probed root. */
void missing_page_gtkdoc(Hintor *hintor, const char *book);
/* Shows the page in place of a file: address that WebKit would neither load
 * nor fail: a file that is not there, whose path is not UTF-8. 1 when
 * shown, 0 for any other address. */
int missing_page_unloadable(Hintor *hintor, const char *url);

/* No Info manual of that name, or no such node in it (node NULL for an
 * address that did not parse); message says which. The page stands at
 * address, when not NULL. */
void missing_page_info(Hintor *hintor, const char *manual, const char *node, const char *address,
                       const char *message);
/* Releases the window's missing page, its timer and its watch on the store;
 * NULL does nothing. */
void missing_page_free(MissingPage *missing);

/* How long the store must stay still before the offer is looked up again. */
#define MISSING_PAGE_SETTLE_MS 250

#ifdef __cplusplus
}
#endif

#endif
