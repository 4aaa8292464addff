/* Reading one book directory: its Devhelp index and, for gi-docgen books,
 * its index.json, as one book of the sink. */
#ifndef HINTOR_SYMBOLS_BOOK_H
#define HINTOR_SYMBOLS_BOOK_H

#include <cstddef>

#include "batch.h"

/* Reads the book root/name: name.devhelp2 (else name.devhelp; either may
 * be gzip, as name.devhelp2.gz) and index.json (or index.json.gz) when
 * present. The symbols of index.json come first, so that a keyword the
 * Devhelp index lists too keeps its summary. At most max_symbols are read
 * from the two together; a book with more gives one "hintor: " line on
 * standard error. Answers how many entries the sink took; 0 also when the
 * directory holds no index. */
size_t symbols_read_book(SymbolsSink *sink, const char *root, const char *name,
                         size_t max_symbols = SYMBOLS_BOOK_MAX_SYMBOLS);

#endif
