/* The HTML documents the web view shows for Info nodes: the node's text as
 * Info readers lay it out, with its Next, Prev and Up links, menu entries
 * and cross-references as info: links and addresses of the network as
 * links, in a page that runs no script and fetches nothing; and the pages
 * that say why a node cannot be shown. */
#ifndef HINTOR_INFO_HTML_H
#define HINTOR_INFO_HTML_H

#include <glib.h>
#include <string>

#include "info_manual.h"

/* The document's title for a node: "ls invocation (coreutils)". */
std::string info_html_title(const char *manual, const char *node);

/* The whole document for a node; every piece of text from the manual is
 * escaped. Each line of the text starts with an empty element whose id is
 * "l" and its number from 1, so that an address ending "#l14" shows the
 * node at its line 14. */
std::string info_html_node(const InfoNode &node);

/* A page saying why a node cannot be shown: "Page not found" for a manual
 * or node that is not there, else what went wrong. */
std::string info_html_error(const char *title, const GError *error);

#endif
