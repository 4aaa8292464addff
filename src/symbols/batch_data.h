/* The inside of a sealed batch, which the index reads when it takes one over.
 * Internal to the library. */
#ifndef HINTOR_SYMBOLS_BATCH_DATA_H
#define HINTOR_SYMBOLS_BATCH_DATA_H

#include <cstring>
#include <string>
#include <vector>

#include "batch.h"
#include "layout.h"

/* What ranking needs of an entry besides the entry itself. */
struct SymbolsBatchRank {
  uint16_t chars;     /* characters of the name */
  uint16_t key_chars; /* characters of the key */
};

struct _SymbolsBatch {
  std::string arena; /* every string, NUL-terminated; byte 0 is the empty string */
  std::vector<SymbolsEntryRec> entries;
  std::vector<SymbolsMasks> masks;    /* one per entry */
  std::vector<SymbolsBatchRank> rank; /* one per entry */
  std::vector<SymbolsBookRec> books;
  std::vector<uint32_t> by_key; /* entry numbers in alphabetical order */
  /* Folded aliases (arena offsets) and the entries they name. */
  std::vector<std::pair<uint32_t, uint32_t>> aliases;
};

/* Orders two folded names as bytes, a prefix before what extends it. */
inline int symbols_compare_fold(const char *a, size_t a_len, const char *b, size_t b_len) {
  size_t n = a_len < b_len ? a_len : b_len;
  int c = n != 0 ? memcmp(a, b, n) : 0;
  if (c != 0)
    return c;
  return a_len < b_len ? -1 : a_len > b_len ? 1 : 0;
}

#endif
