/* A long list of pages to index, kept compactly: a row a page, each page's
 * own texts (its file's name, its address unless it is the file's file://
 * URL, its title) side by side in large blocks, and what many pages share
 * (directories, books, kinds, sections) once. A window lists about a
 * million pages; as records of their own strings they would take more room
 * than the rest of the window. */
#ifndef HINTOR_FULLTEXT_PAGE_TABLE_H
#define HINTOR_FULLTEXT_PAGE_TABLE_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fulltext_page.h"

/* One page: offsets into the table's shared text (0: empty), and where its
 * own texts begin. */
struct FulltextPageRow {
  const char *own = nullptr; /* name, then URL unless FULLTEXT_PAGE_FILE_URL, then title */
  guint32 dir = 0;           /* the path up to its last '/', that included */
  guint32 book = 0, kind = 0, section = 0;
  guint8 format = FULLTEXT_FORMAT_HTML;
  guint8 flags = 0;
};

/* FulltextPageRow.flags: the address is the file:// URL of the path, made
 * when asked for. */
constexpr guint8 FULLTEXT_PAGE_FILE_URL = 1;

struct FulltextPageTable {
  std::vector<FulltextPageRow> rows;
  /* The texts shared by rows, each NUL-terminated, "" first. */
  std::string shared = std::string(1, '\0');
  /* While pages are added: where each shared text is. */
  std::unordered_map<std::string, guint32> shared_at;
  /* The rows' own texts; a block never moves, so rows point into it. */
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t block_used = 0, block_size = 0;

  FulltextPageTable() = default;
  FulltextPageTable(FulltextPageTable &&) = default;
  FulltextPageTable &operator=(FulltextPageTable &&) = default;
  FulltextPageTable(const FulltextPageTable &) = delete;
  FulltextPageTable &operator=(const FulltextPageTable &) = delete;
};

/* Adds a copy of page, which needs a path and an address. */
void fulltext_page_table_add(FulltextPageTable &table, const FulltextOwnedPage &page);
/* The same for a record whose optional fields may be NULL. */
void fulltext_page_table_add_record(FulltextPageTable &table, const FulltextPage &page);
/* Frees what only adding needs; pages may still be added after. */
void fulltext_page_table_seal(FulltextPageTable &table);

/* Page i's strings into page, whose strings keep their room. Any thread, as
 * long as none adds. */
void fulltext_page_table_get(const FulltextPageTable &table, size_t i, FulltextOwnedPage &page);
/* Page i's path, or its address, into text. */
void fulltext_page_table_path(const FulltextPageTable &table, size_t i, std::string &text);
void fulltext_page_table_url(const FulltextPageTable &table, size_t i, std::string &text);

/* As fulltext_indexer_start, taking the table over. */
FulltextIndexer *fulltext_indexer_start_table(const char *dir, FulltextPageTable pages,
                                              const FulltextOptions *options,
                                              FulltextProgressFunc progress, gpointer user_data);

#endif
