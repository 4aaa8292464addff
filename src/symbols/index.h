/* The search index of API symbols and manual page descriptions: one arena of
 * strings, fixed-size entries, and the two orders the search walks. It is
 * filled on the main thread from batches that worker threads made. */
#ifndef HINTOR_SYMBOLS_INDEX_H
#define HINTOR_SYMBOLS_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch.h"
#include "kinds.h"

typedef struct _SymbolsIndex SymbolsIndex;

SymbolsIndex *symbols_index_new(void);
void symbols_index_free(SymbolsIndex *index);

/* Takes the batch over (it is freed here) and adds its entries. Entry
 * numbers and strings already handed out stay valid; the cost is bounded by
 * the batch's size, whatever the index holds. */
void symbols_index_append(SymbolsIndex *index, SymbolsBatch *batch);
/* Gives back the room the arrays kept for growth, once loading is over. */
void symbols_index_trim(SymbolsIndex *index);

/* The number of entries; entries are numbered from 0 in the order added. */
size_t symbols_index_size(const SymbolsIndex *index);
/* The bytes the index holds in its arena, entries, orders and book table. */
size_t symbols_index_memory(const SymbolsIndex *index);

/* One entry as the caller reads it. Every pointer points into the index and
 * stays valid as long as the index; none is NULL (absent reads as ""). */
typedef struct {
  const char *name;   /* as shown */
  const char *page;   /* the linked file, relative to book_dir, as the book wrote it */
  std::string anchor; /* the fragment without '#', or "" (a copy) */
  const char *detail; /* summary, deprecation note or manual page name, or "" */
  const char *since;  /* version that brought the symbol, or "" */
  SymbolsKind kind;
  int deprecated;           /* 0 or 1 */
  const char *book_name;    /* the book's directory name, or the manual section key */
  const char *book_title;   /* the book's title, or its name */
  const char *book_dir;     /* the book's (or manual section's) directory */
  const char *book_version; /* the release the book documents ("4.0"), or "" */
} SymbolsEntry;

/* Fills *entry for entry number id: 0, or -1 when there is no such entry. */
int symbols_index_entry(const SymbolsIndex *index, uint32_t id, SymbolsEntry *entry);
/* The file:// URL that opens the entry, with its anchor; NULL when there is
 * no such entry. The caller frees it with g_free. */
char *symbols_index_uri(const SymbolsIndex *index, uint32_t id);
/* The file the entry links to, as a local path (percent-escapes decoded,
 * anchor left out); NULL when there is no such entry. Freed with g_free. */
char *symbols_index_path(const SymbolsIndex *index, uint32_t id);
/* The entries (ascending) whose alias is name, compared without regard to
 * case, with or without the book's namespace: "Gtk.Widget.show" and
 * "Widget.show" both name gtk_widget_show of a gi-docgen book. */
void symbols_index_aliases(const SymbolsIndex *index, const char *name, std::vector<uint32_t> *ids);
/* Whether key is the key of a manual section the index holds descriptions
 * of, or begins the key of one as a section begins its subsections ("3" of
 * "3posix"); with books, marks the books of all of them (the vector grows
 * as needed). */
bool symbols_index_section(const SymbolsIndex *index, const char *key, std::vector<bool> *books);

/* The number of the book whose directory is dir, or -1. */
int symbols_index_book(const SymbolsIndex *index, const char *dir);
/* The title and version of the book whose directory is dir (pointers into
 * the index, "" when unset); false when the index holds no such book. */
bool symbols_index_book_about(const SymbolsIndex *index, const char *dir, const char **title,
                              const char **version);

#endif
