/* The fixed-size records that batches and the search index share: entries,
 * books and the rows of the two orders the search walks. Internal to the
 * library. */
#ifndef HINTOR_SYMBOLS_LAYOUT_H
#define HINTOR_SYMBOLS_LAYOUT_H

#include <cstddef>
#include <cstdint>

/* Longest name kept, in bytes; longer names are cut on a character boundary. */
constexpr uint32_t SYMBOLS_NAME_MAX = 1000;
/* Longest summary or description kept, in bytes. */
constexpr uint32_t SYMBOLS_DETAIL_MAX = 1000;

enum : uint8_t {
  SYMBOLS_FLAG_DEPRECATED = 1 << 0,
  SYMBOLS_FLAG_MANUAL = 1 << 1,   /* a manual page description, not an API symbol */
  SYMBOLS_FLAG_ASCII = 1 << 2,    /* the name is ASCII: name and fold align byte for byte */
  SYMBOLS_FLAG_OWN_FOLD = 1 << 3, /* the fold differs from the name and is stored right
                                   * after it, so the name ends one byte before it */
};

/* Bits 4 to 6 of the flags: how the anchor follows from the name when it is
 * not stored (gtk-doc derives its anchors from the names). */
enum : uint8_t {
  SYMBOLS_ANCHOR_STORED,   /* the anchor field holds it, or there is none */
  SYMBOLS_ANCHOR_DASHED,   /* the name with '_' as '-': "gtk-widget-show" */
  SYMBOLS_ANCHOR_CAPS,     /* the same and ":CAPS": "GTK-WIDGET-FLAG:CAPS" */
  SYMBOLS_ANCHOR_STRUCT,   /* the name and "-struct": "GtkWidget-struct" */
  SYMBOLS_ANCHOR_PROPERTY, /* "GtkWidget:visible" as "GtkWidget--visible" */
  SYMBOLS_ANCHOR_SIGNAL,   /* "GtkWidget::draw" as "GtkWidget-draw" */
};
constexpr unsigned SYMBOLS_ANCHOR_SHIFT = 4;
constexpr uint8_t SYMBOLS_ANCHOR_MASK = 7 << SYMBOLS_ANCHOR_SHIFT;

/* One entry. Strings are offsets into the arena of the batch or index that
 * holds the entry; offset 0 is the empty string. */
struct SymbolsEntryRec {
  uint32_t name;   /* as shown */
  uint32_t fold;   /* the name with every character in small case; == name when equal */
  uint32_t key;    /* what the alphabetical order sorts, folded: the fold for a
                    * symbol, the page name for a description */
  uint32_t page;   /* file relative to the book's directory (interned) */
  uint32_t anchor; /* fragment after '#', or 0 */
  uint32_t detail; /* summary, deprecation note or manual page name, or 0 */
  uint32_t since;  /* version that brought the symbol (interned), or 0 */
  uint16_t name_len, fold_len, key_len; /* bytes */
  uint16_t book;                        /* book number in the batch or the index */
  uint8_t kind;                         /* SymbolsKind */
  uint8_t flags;                        /* SYMBOLS_FLAG_* */
};

struct SymbolsBookRec {
  uint32_t name, title, dir, version; /* arena offsets */
};

/* The prefilter of one entry: which characters its folded name holds, which
 * of them start a word, which capitals its name holds, and a 64-bit set of
 * its hashed character pairs. */
struct SymbolsMasks {
  uint64_t pairs;
  uint64_t chars;
  uint32_t initials;
  uint32_t capitals;
};

/* A row of the alphabetical order (by key), with the key and what ranking
 * needs inline, so that a search reads a range of rows without the entries. */
struct SymbolsFoldRow {
  uint32_t id;
  uint32_t key;       /* arena offset of the entry's key */
  uint16_t key_len;   /* bytes */
  uint16_t key_chars; /* characters of the key, which tell an exact match */
  uint16_t chars;     /* characters of the name, which rank */
  uint8_t flags;
  uint8_t spare;
};

/* The part of the ranking key that does not depend on the query. */
inline uint32_t symbols_rank_key(uint8_t flags, uint16_t chars) {
  return (uint32_t(flags & SYMBOLS_FLAG_DEPRECATED) << 16) | chars;
}

/* Buckets of the ranking order: lengths 0 to SYMBOLS_NAME_MAX, first of the
 * entries in use, then of the deprecated ones. */
constexpr size_t SYMBOLS_BUCKETS = 2 * (SYMBOLS_NAME_MAX + 1);
inline size_t symbols_bucket(uint8_t flags, uint16_t chars) {
  return ((flags & SYMBOLS_FLAG_DEPRECATED) != 0 ? SYMBOLS_NAME_MAX + 1 : 0) +
         (chars < SYMBOLS_NAME_MAX ? chars : SYMBOLS_NAME_MAX);
}

#endif
