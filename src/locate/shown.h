/* The program's own loads of documentation files: a file:// address goes to
 * the web view only when its file may be shown, a regular file whose real
 * path lies under a documentation root (paths_roots). A file that is there
 * but may not be shown gets the not-found page instead; an address with no
 * file at all is loaded as before, and fails as any missing page does. */
#ifndef HINTOR_LOCATE_SHOWN_H
#define HINTOR_LOCATE_SHOWN_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads url in the window's view: 0 when it was handed over, -1 when it was
 * refused (the not-found page is then shown) or is NULL. Addresses of other
 * schemes are handed over unchanged. */
int locate_load_url(Hintor *hintor, const char *url);
/* The same for an absolute file name, loaded by its escaped file:// URL. */
int locate_load_file(Hintor *hintor, const char *path);

/* Whether the file may be shown: a regular file inside the roots. */
gboolean locate_may_show(const char *path);
/* Whether the file is one that must not be shown: something is there (a
 * file, a directory, a link, even a dangling one) and the rule refuses it. */
gboolean locate_refused(const char *path);

#ifdef __cplusplus
}
#endif

#endif
