/* The HTML documents the web view shows for manual pages: mandoc's fragment
 * in a page of the program's own (title, style sheet, a content policy with
 * no scripts and no network, a table of contents, cross-references as man:
 * links), and the pages that say why a page cannot be shown. */
#ifndef HINTOR_MAN_DOCUMENT_H
#define HINTOR_MAN_DOCUMENT_H

#include <glib.h>

G_BEGIN_DECLS

/* The style sheet of every page, inlined in its head. */
extern const char MAN_DOCUMENT_STYLE[];

/* A whole UTF-8 HTML document (g_bytes_unref) around mandoc's fragment:
 * - title, e.g. "ls(1)", as the document's title (escaped here);
 * - mandoc's table of contents, or, when it made none (it makes one only for
 *   some mdoc pages), one made from the section headings of a page with at
 *   least three sections;
 * - man: links (MAN_ADDRESS_MANDOC_FORMAT) re-encoded so that any name
 *   reaches its page, and references mandoc left as text, "<b>ls</b>(1)" or
 *   "ls(1)", made links too; links already there (URLs) are kept;
 * - messages, when not NULL, shown after the page in a note;
 * - when cut, a line before the page and at its end saying that mandoc made
 *   more than MAN_RENDER_MAX_BYTES and the rest is left out. */
GBytes *man_document_build(GBytes *fragment, const char *title, const char *messages, gboolean cut);

/* The fragment's cross-references made links, as man_document_build does
 * (g_free): exposed so that the rule can be checked on its own. */
char *man_document_link_references(const char *html, gssize length);

/* A page saying why a page cannot be shown (g_bytes_unref): for
 * MAN_ERROR_NOT_FOUND a "Page not found" page with the message, for
 * MAN_ERROR_MANDOC mandoc's own text as it printed it, for any other error
 * its message. */
GBytes *man_document_for_error(const char *title, const GError *error);

G_END_DECLS

#endif
