/* Hit labels: one place for what a hit says of itself and of its book. */
#include "search_label.h"

#include <glib/gi18n-lib.h>

#include "books.h"
#include "index/search_groups.h"

char *search_label_book(const SymbolsEntry &entry) {
  /* A manual section says its key; its version is no book's. */
  if (entry.kind == SYMBOLS_KIND_MANUAL)
    return g_strdup(entry.book_title);
  return books_label(entry.book_title, entry.book_version);
}

char *search_label_markup(const SymbolsEntry &entry) {
  g_autofree char *book = search_label_book(entry);
  if (entry.deprecated)
    return g_markup_printf_escaped("<span alpha=\"55%%\">%s  %s · %s</span>", entry.name,
                                   search_kind_label(entry.kind), book);
  return g_markup_printf_escaped("%s  <span alpha=\"60%%\">%s · %s</span>", entry.name,
                                 search_kind_label(entry.kind), book);
}

char *search_label_tooltip(const SymbolsEntry &entry) {
  g_autofree char *book = search_label_book(entry);
  if (entry.deprecated)
    /* TRANSLATORS: a symbol's name, its book, the book's directory. */
    return g_markup_printf_escaped(_("%s — %s — %s (deprecated)"), entry.name, book,
                                   entry.book_dir);
  return g_markup_printf_escaped("%s — %s — %s", entry.name, book, entry.book_dir);
}
