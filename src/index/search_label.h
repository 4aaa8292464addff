/* How a symbol or description hit reads in the Search tab's groups and
 * popup: its name, kind and book with the book's version, greyed when its
 * book marks it deprecated, and its tooltip. */
#ifndef HINTOR_INDEX_SEARCH_LABEL_H
#define HINTOR_INDEX_SEARCH_LABEL_H

#include "index.h"

/* "name  kind · Book version", the second part dimmed and the whole dimmed
 * for a deprecated entry, as Pango markup (g_free). */
char *search_label_markup(const SymbolsEntry &entry);
/* "name — Book version — directory", and "(deprecated)" after a
 * deprecated entry, as Pango markup (g_free). */
char *search_label_tooltip(const SymbolsEntry &entry);
/* The book and its version as shown: "GTK 4 Reference Manual 4.8" (g_free). */
char *search_label_book(const SymbolsEntry &entry);

#endif
