/* The inside of the search index, shared by its filling and its search.
 * Internal to the library. */
#ifndef HINTOR_SYMBOLS_INDEX_DATA_H
#define HINTOR_SYMBOLS_INDEX_DATA_H

#include <string>
#include <unordered_map>
#include <vector>

#include "index.h"
#include "layout.h"

/* The arena is a list of blocks that never move, so strings handed out stay
 * put while the index grows; an offset is block number and place in it. */
constexpr unsigned SYMBOLS_BLOCK_BITS = 22;
constexpr size_t SYMBOLS_BLOCK_SIZE = size_t(1) << SYMBOLS_BLOCK_BITS;

enum { SYMBOLS_PART_API, SYMBOLS_PART_MANUAL, SYMBOLS_N_PARTS };

/* The entries in chunks of fixed size, so that growing never copies them
 * (a copy of the whole array would be a stall of the main loop). */
constexpr unsigned SYMBOLS_CHUNK_BITS = 13;
struct SymbolsEntries {
  std::vector<std::vector<SymbolsEntryRec>> chunks;
  size_t count = 0;

  size_t size() const { return count; }
  const SymbolsEntryRec &operator[](size_t id) const {
    return chunks[id >> SYMBOLS_CHUNK_BITS][id & ((1u << SYMBOLS_CHUNK_BITS) - 1)];
  }
  void push_back(const SymbolsEntryRec &entry) {
    if ((count >> SYMBOLS_CHUNK_BITS) == chunks.size()) {
      chunks.emplace_back();
      chunks.back().reserve(size_t(1) << SYMBOLS_CHUNK_BITS);
    }
    chunks.back().push_back(entry);
    count++;
  }
  size_t bytes() const {
    size_t bytes = chunks.capacity() * sizeof chunks[0];
    for (const auto &chunk : chunks)
      bytes += chunk.capacity() * sizeof(SymbolsEntryRec);
    return bytes;
  }
};

/* The rows of one rank of the ranking order, one array per field, so that
 * the scan's mask tests read only the masks, front to back; the folded name
 * is inline, so that a row that passes reads one string. */
struct SymbolsBucket {
  std::vector<uint64_t> chars, pairs;
  std::vector<uint32_t> initials, capitals;
  std::vector<uint32_t> id, fold;
  std::vector<uint16_t> fold_len;
  std::vector<uint8_t> flags;

  size_t size() const { return id.size(); }
  void push(const SymbolsMasks &masks, uint32_t row_id, const SymbolsEntryRec &entry) {
    chars.push_back(masks.chars);
    pairs.push_back(masks.pairs);
    initials.push_back(masks.initials);
    capitals.push_back(masks.capitals);
    id.push_back(row_id);
    fold.push_back(entry.fold);
    fold_len.push_back(entry.fold_len);
    flags.push_back(entry.flags);
  }
  /* Bytes held, and giving back the room kept for growth. */
  size_t bytes() const {
    return (chars.capacity() + pairs.capacity()) * 8 +
           (initials.capacity() + capitals.capacity() + id.capacity() + fold.capacity()) * 4 +
           fold_len.capacity() * 2 + flags.capacity() + sizeof *this;
  }
  void shrink() {
    chars.shrink_to_fit();
    pairs.shrink_to_fit();
    initials.shrink_to_fit();
    capitals.shrink_to_fit();
    id.shrink_to_fit();
    fold.shrink_to_fit();
    fold_len.shrink_to_fit();
    flags.shrink_to_fit();
  }
};

struct _SymbolsIndex {
  std::vector<char *> blocks;
  size_t block_used = 0; /* bytes used of the last block */
  SymbolsEntries entries;
  std::vector<SymbolsBookRec> books;
  std::unordered_map<std::string, uint16_t> book_ids; /* directory -> book */
  /* The alphabetical order as sorted runs, about one per batch, each of
   * one part: appending one costs no pass over the others, and a search
   * looks a key up in each run of the classes it searches. */
  std::vector<std::vector<SymbolsFoldRow>> runs;
  /* Of each run: the entry numbers it holds, first and one past the last
   * (a span that may hold numbers of the other part's runs too), and its
   * part as 1 << SYMBOLS_PART_*, so that a search of some books or of one
   * class passes over the runs that hold none of its rows. */
  std::vector<std::pair<uint32_t, uint32_t>> run_ids;
  std::vector<uint8_t> run_parts;
  /* Folded aliases, whole ("gtk.widget.show") and without their namespace
   * ("widget.show"), to the entries they name. */
  std::unordered_multimap<std::string, uint32_t> aliases;
  /* Each manual section key, to the books (section directories) of it. */
  std::unordered_map<std::string, std::vector<uint16_t>> sections;
  /* The ranking order of each class, as one bucket per rank. */
  std::vector<SymbolsBucket> buckets[SYMBOLS_N_PARTS];
  /* The rows of each part, all its buckets together. */
  size_t part_rows[SYMBOLS_N_PARTS] = {0, 0};
  /* Each book's rows in those buckets, part << 63 | bucket << 32 | row, so
   * that a search of a few books walks their rows alone. They are put in
   * walking order by the first search of the book after it grew, which
   * only reorders them (searches run on the thread that fills the index),
   * so that a later search of it sorts nothing. */
  mutable std::vector<std::vector<uint64_t>> book_rows;
  mutable std::vector<bool> book_rows_sorted;
  /* Each book's entry numbers as spans, first and one past the last, in
   * order: a book's entries come in a few runs of consecutive numbers, so
   * that a search of some books marks theirs without reading an entry. */
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> book_spans;

  const char *str(uint32_t offset) const {
    return blocks[offset >> SYMBOLS_BLOCK_BITS] + (offset & (SYMBOLS_BLOCK_SIZE - 1));
  }
};

#endif
