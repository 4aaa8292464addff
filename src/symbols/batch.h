/* Batches: the bounded units in which readers hand entries to the search
 * index, filled through a sink that checks, cleans, folds and dedupes each
 * record on the reader's thread. */
#ifndef HINTOR_SYMBOLS_BATCH_H
#define HINTOR_SYMBOLS_BATCH_H

#include <cstddef>
#include <string>

#include "kinds.h"

/* A batch holds at most this many entries and this many bytes of strings, so
 * that appending one to the index is a bounded step of the main loop. */
constexpr size_t SYMBOLS_BATCH_ENTRIES = 8192;
constexpr size_t SYMBOLS_BATCH_BYTES = 1 << 20;
/* The most symbols one book keeps from its indexes (ten times the largest
 * real book): what memory a book takes stays bounded. */
constexpr size_t SYMBOLS_BOOK_MAX_SYMBOLS = 100000;
/* Longest link kept, in bytes. */
constexpr size_t SYMBOLS_LINK_MAX = 2048;

/* One symbol or description as a reader found it. */
struct SymbolsRecord {
  SymbolsKind kind = SYMBOLS_KIND_OTHER;
  std::string name;   /* as shown: "gtk_widget_show", "ls - list directory contents" */
  std::string link;   /* relative to the book's directory, with an optional "#anchor" */
  std::string detail; /* summary, deprecation note, or the manual page's name */
  std::string since;  /* version that brought the symbol, or empty */
  std::string alias;  /* another name the book knows it by ("Gtk.Widget.show"), or empty */
  bool deprecated = false;
};

/* A sealed batch of entries and the books they belong to. Whoever holds the
 * pointer owns it: symbols_index_append takes it over, symbols_batch_free
 * drops it. */
typedef struct _SymbolsBatch SymbolsBatch;
void symbols_batch_free(SymbolsBatch *batch);
size_t symbols_batch_size(const SymbolsBatch *batch);

/* Receives each sealed batch and owns it from then on; called on the thread
 * that fills the sink. */
typedef void (*SymbolsDeliverFunc)(SymbolsBatch *batch, void *data);

/* Fills batches and hands each on when it is full. A sink belongs to one
 * thread at a time. */
typedef struct _SymbolsSink SymbolsSink;
SymbolsSink *symbols_sink_new(SymbolsDeliverFunc deliver, void *data);
/* Hands on the batch being filled, if it holds anything, and frees the sink. */
void symbols_sink_free(SymbolsSink *sink);
/* The records added next belong to this book (directory dir, absolute). A
 * book is known by its directory: beginning it again continues it. version
 * is the release the book documents ("4.0", "3.24"), or NULL. */
void symbols_sink_begin_book(SymbolsSink *sink, const char *name, const char *title,
                             const char *dir, const char *version = nullptr);
/* Adds a record to the current book: 1 when added, 0 when dropped (no book
 * begun, empty name, unsafe or overlong link, or the same name and link
 * already in the book). Text that is not UTF-8 is mended, control
 * characters become spaces, white space runs become one space. */
int symbols_sink_add(SymbolsSink *sink, const SymbolsRecord *record);
/* Hands on the batch being filled, if it holds anything. */
void symbols_sink_flush(SymbolsSink *sink);

#endif
