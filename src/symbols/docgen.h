/* Reading the symbols of a gi-docgen book from its index.json (plain or
 * gzip) with json-glib, with the link to each symbol's page built the way
 * gi-docgen names its pages. */
#ifndef HINTOR_SYMBOLS_DOCGEN_H
#define HINTOR_SYMBOLS_DOCGEN_H

#include <string>
#include <vector>

#include "batch.h"

/* Reads path into *records (appended), the first max symbols of its list;
 * *cut (may be NULL) tells whether more followed. A file that cannot be
 * read, is not JSON of the expected shape, is nested deeper than
 * SYMBOLS_JSON_MAX_DEPTH or is larger than SYMBOLS_INDEX_MAX_BYTES gives
 * one "hintor: " line on standard error and no records. Symbols of an
 * unknown type or with fields of the wrong JSON type are left out. Only the
 * list of symbols is parsed, one symbol at a time, so that memory follows
 * the symbols kept and not the file. A symbol with a "deprecated" member
 * (a release, or true) is marked deprecated. *meta (may be NULL) receives
 * what the meta object says of the book. Answers 0 or -1. */
struct SymbolsDocgenMeta {
  std::string ns;      /* the namespace, "Gtk", or "" */
  std::string version; /* its "version", "4.0", or "" */
};
int symbols_read_docgen(const char *path, std::vector<SymbolsRecord> *records,
                        size_t max = SYMBOLS_BOOK_MAX_SYMBOLS, bool *cut = nullptr,
                        SymbolsDocgenMeta *meta = nullptr);

/* The page gi-docgen writes for a symbol: "class.Context.html",
 * "method.Context.get_font_map.html", "func.attr_list_new.html"; href for
 * a "content" page. "" for a type it has no page form for, or a name that
 * cannot be part of a file name. */
std::string symbols_docgen_link(const char *type, const char *name, const char *type_name,
                                const char *href);

#endif
