/* Reading the keywords of a book's Devhelp index: <keyword> elements of a
 * .devhelp2 file and <function> elements of an older .devhelp file, plain
 * or gzip, streamed through libxml2's SAX parser. */
#ifndef HINTOR_SYMBOLS_DEVHELP_H
#define HINTOR_SYMBOLS_DEVHELP_H

#include <string>
#include <vector>

#include "batch.h"

/* The most bytes of an index file that are read (after decompression). */
constexpr size_t SYMBOLS_INDEX_MAX_BYTES = size_t(64) << 20;

struct SymbolsDevhelp {
  std::string title;                  /* the book's title, or empty */
  std::string version, online;        /* the book element's attributes of those names, or empty */
  std::vector<SymbolsRecord> records; /* the keywords, links not yet checked */
  size_t max_records = SYMBOLS_BOOK_MAX_SYMBOLS; /* reading stops with this many */
  bool cut = false;                              /* more keywords followed */
};

/* Reads path into *out, on any thread once xmlInitParser has run on one
 * (symbols_loader_start runs it). A file that cannot be read, is not
 * well-formed or is larger than SYMBOLS_INDEX_MAX_BYTES gives one "hintor: "
 * line on standard error, and the keywords read before the fault are kept.
 * Reading stops at out->max_records keywords, and out->cut says so.
 * A file that is not UTF-8 and declares no encoding is read as ISO-8859-1.
 * Answers 0 when the whole file was read, -1 otherwise. */
int symbols_read_devhelp(const char *path, SymbolsDevhelp *out);

/* The name a keyword is shown under: "gtk_widget_show ()" as
 * "gtk_widget_show", "struct GtkWidget" as "GtkWidget", "The “visible”
 * property" of anchor "GtkWidget--visible" as "GtkWidget:visible", a signal
 * as "GtkWidget::draw". *kind is set from the form when it is
 * SYMBOLS_KIND_OTHER (the older format has no type). */
std::string symbols_devhelp_name(const std::string &name, const std::string &link,
                                 SymbolsKind *kind);

#endif
