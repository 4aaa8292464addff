/* Filling the search index: a batch's strings are copied into the arena in
 * one piece, its entries rebased, its alphabetical order added as a run and
 * its rows put in the buckets of their rank. Nothing already in the index is
 * moved or compared, so an append costs the batch's size only. */
#include "index_data.h"

#include <algorithm>
#include <cstring>

#include <glib.h>

#include "anchors.h"
#include "batch_data.h"
#include "match.h"

namespace {

uint32_t index_rebase(uint32_t offset, uint32_t base) {
  return offset != 0 ? offset + base : 0;
}

/* Places n bytes in the arena, starting a block when the last one has no
 * room; answers their offset. */
uint32_t index_place(SymbolsIndex *index, const char *bytes, size_t n) {
  if (index->blocks.empty() || index->block_used + n > SYMBOLS_BLOCK_SIZE) {
    index->blocks.push_back(static_cast<char *>(g_malloc(SYMBOLS_BLOCK_SIZE)));
    index->block_used = 0;
  }
  size_t block = index->blocks.size() - 1;
  memcpy(index->blocks[block] + index->block_used, bytes, n);
  uint32_t offset = uint32_t((block << SYMBOLS_BLOCK_BITS) | index->block_used);
  index->block_used += n;
  return offset;
}

bool index_key_less(const SymbolsIndex *index, const SymbolsFoldRow &a, const SymbolsFoldRow &b) {
  int c = symbols_compare_fold(index->str(a.key), a.key_len, index->str(b.key), b.key_len);
  return c != 0 ? c < 0 : a.id < b.id;
}

/* A run's part: its rows are all of one, so that a search of one class
 * looks its key up in that class's runs alone. */
int index_run_part(const SymbolsIndex *index, size_t r) {
  return index->run_parts[r] == (1u << SYMBOLS_PART_MANUAL) ? SYMBOLS_PART_MANUAL
                                                            : SYMBOLS_PART_API;
}

/* Adds a run of one part, and merges it with the last run of that part when
 * both are of partly filled batches, so that there are about as many runs
 * as full batches; the merge is bounded by two batches' rows. */
void index_add_run(SymbolsIndex *index, std::vector<SymbolsFoldRow> run, int part, uint32_t first,
                   uint32_t end) {
  auto &runs = index->runs;
  size_t last = runs.size();
  while (last > 0 && index_run_part(index, last - 1) != part)
    last--;
  if (last > 0 && runs[last - 1].size() < SYMBOLS_BATCH_ENTRIES &&
      run.size() < SYMBOLS_BATCH_ENTRIES) {
    std::vector<SymbolsFoldRow> merged;
    const auto &a = runs[last - 1];
    merged.reserve(a.size() + run.size());
    std::merge(a.begin(), a.end(), run.begin(), run.end(), std::back_inserter(merged),
               [index](const SymbolsFoldRow &x, const SymbolsFoldRow &y) {
                 return index_key_less(index, x, y);
               });
    runs[last - 1] = std::move(merged);
    /* The numbers between the two are of the other part's runs: the span
     * holds them too, which only makes it look at this run for nothing. */
    auto &ids = index->run_ids[last - 1];
    ids = {std::min(ids.first, first), std::max(ids.second, end)};
    return;
  }
  runs.push_back(std::move(run));
  index->run_ids.push_back({first, end});
  index->run_parts.push_back(uint8_t(1u << part));
}

} // namespace

SymbolsIndex *symbols_index_new(void) {
  auto *index = new SymbolsIndex();
  /* Offset 0 is the empty string everywhere. */
  index_place(index, "", 1);
  for (auto &buckets : index->buckets)
    buckets.resize(SYMBOLS_BUCKETS);
  return index;
}

void symbols_index_free(SymbolsIndex *index) {
  if (index == nullptr)
    return;
  for (char *block : index->blocks)
    g_free(block);
  delete index;
}

void symbols_index_append(SymbolsIndex *index, SymbolsBatch *batch) {
  if (batch == nullptr)
    return;
  /* A batch's strings are far smaller than a block, so they fit in one. */
  uint32_t base = index_place(index, batch->arena.data(), batch->arena.size());

  std::vector<int> book_map(batch->books.size(), -1);
  for (size_t b = 0; b < batch->books.size(); b++) {
    const SymbolsBookRec &local = batch->books[b];
    std::string dir = batch->arena.data() + local.dir;
    auto found = index->book_ids.find(dir);
    if (found != index->book_ids.end()) {
      book_map[b] = found->second;
    } else if (index->books.size() <= UINT16_MAX) {
      SymbolsBookRec book = {index_rebase(local.name, base), index_rebase(local.title, base),
                             index_rebase(local.dir, base), index_rebase(local.version, base)};
      book_map[b] = int(index->books.size());
      index->book_ids.emplace(dir, uint16_t(index->books.size()));
      index->books.push_back(book);
    }
  }

  /* Entries of a book that found no number (the table is full) are left out. */
  std::vector<uint32_t> number(batch->entries.size(), UINT32_MAX);
  for (size_t i = 0; i < batch->entries.size(); i++) {
    SymbolsEntryRec entry = batch->entries[i];
    if (book_map[entry.book] < 0)
      continue;
    entry.book = uint16_t(book_map[entry.book]);
    for (uint32_t *field : {&entry.name, &entry.fold, &entry.key, &entry.page, &entry.anchor,
                            &entry.detail, &entry.since})
      *field = index_rebase(*field, base);
    number[i] = uint32_t(index->entries.size());
    index->entries.push_back(entry);

    const SymbolsMasks &masks = batch->masks[i];
    int part = (entry.flags & SYMBOLS_FLAG_MANUAL) != 0 ? SYMBOLS_PART_MANUAL : SYMBOLS_PART_API;
    size_t b = symbols_bucket(entry.flags, batch->rank[i].chars);
    SymbolsBucket &bucket = index->buckets[part][b];
    if (index->book_rows.size() <= entry.book) {
      index->book_rows.resize(size_t(entry.book) + 1);
      index->book_rows_sorted.resize(size_t(entry.book) + 1, true);
    }
    index->book_rows_sorted[entry.book] = false;
    index->part_rows[part]++;
    index->book_rows[entry.book].push_back(uint64_t(part) << 63 | uint64_t(b) << 32 |
                                           uint64_t(bucket.size()));
    if (index->book_spans.size() <= entry.book)
      index->book_spans.resize(size_t(entry.book) + 1);
    auto &spans = index->book_spans[entry.book];
    if (!spans.empty() && spans.back().second == number[i])
      spans.back().second++;
    else
      spans.push_back({number[i], number[i] + 1});
    bucket.push(masks, number[i], entry);
  }

  for (const auto &[offset, local] : batch->aliases) {
    if (number[local] == UINT32_MAX)
      continue;
    std::string alias = batch->arena.data() + offset;
    index->aliases.emplace(alias, number[local]);
    size_t dot = alias.find('.');
    if (dot != std::string::npos && alias.find_first_of(".:", dot + 1) != std::string::npos)
      index->aliases.emplace(alias.substr(dot + 1), number[local]);
  }
  std::vector<bool> manual(batch->books.size(), false);
  for (const SymbolsEntryRec &entry : batch->entries)
    manual[entry.book] = manual[entry.book] || (entry.flags & SYMBOLS_FLAG_MANUAL) != 0;
  for (size_t b = 0; b < batch->books.size(); b++) {
    if (book_map[b] < 0 || !manual[b])
      continue;
    auto &books = index->sections[index->str(index->books[size_t(book_map[b])].name)];
    if (std::find(books.begin(), books.end(), uint16_t(book_map[b])) == books.end())
      books.push_back(uint16_t(book_map[b]));
  }

  /* One run for each part the batch holds, in key order. */
  std::vector<SymbolsFoldRow> run[SYMBOLS_N_PARTS];
  uint32_t first[SYMBOLS_N_PARTS] = {UINT32_MAX, UINT32_MAX}, end[SYMBOLS_N_PARTS] = {0, 0};
  for (uint32_t local : batch->by_key) {
    if (number[local] == UINT32_MAX)
      continue;
    const SymbolsEntryRec &entry = index->entries[number[local]];
    int part = (entry.flags & SYMBOLS_FLAG_MANUAL) != 0 ? SYMBOLS_PART_MANUAL : SYMBOLS_PART_API;
    run[part].push_back({number[local], entry.key, entry.key_len, batch->rank[local].key_chars,
                         batch->rank[local].chars, entry.flags, 0});
    first[part] = std::min(first[part], number[local]);
    end[part] = std::max(end[part], number[local] + 1);
  }
  for (int part = 0; part < SYMBOLS_N_PARTS; part++)
    if (!run[part].empty())
      index_add_run(index, std::move(run[part]), part, first[part], end[part]);
  symbols_batch_free(batch);
}

void symbols_index_trim(SymbolsIndex *index) {
  index->books.shrink_to_fit();
  for (auto &rows : index->book_rows)
    rows.shrink_to_fit();
  for (auto &spans : index->book_spans)
    spans.shrink_to_fit();
  index->run_ids.shrink_to_fit();
  index->run_parts.shrink_to_fit();
  for (auto &run : index->runs)
    run.shrink_to_fit();
  for (auto &buckets : index->buckets)
    for (auto &bucket : buckets)
      bucket.shrink();
}

size_t symbols_index_size(const SymbolsIndex *index) {
  return index->entries.size();
}

size_t symbols_index_memory(const SymbolsIndex *index) {
  /* The last block's unused end is never written, so never resident. */
  size_t bytes = (index->blocks.size() - 1) * SYMBOLS_BLOCK_SIZE + index->block_used;
  bytes += index->entries.bytes();
  bytes += index->books.capacity() * sizeof(SymbolsBookRec);
  for (const auto &rows : index->book_rows)
    bytes += rows.capacity() * sizeof(uint64_t) + sizeof rows;
  for (const auto &spans : index->book_spans)
    bytes += spans.capacity() * sizeof spans[0] + sizeof spans;
  bytes += index->run_ids.capacity() * sizeof index->run_ids[0] + index->run_parts.capacity();
  for (const auto &run : index->runs)
    bytes += run.capacity() * sizeof(SymbolsFoldRow) + sizeof run;
  for (const auto &buckets : index->buckets)
    for (const auto &bucket : buckets)
      bytes += bucket.bytes();
  for (const auto &book : index->book_ids)
    bytes += book.first.capacity() + 64;
  return bytes;
}

int symbols_index_entry(const SymbolsIndex *index, uint32_t id, SymbolsEntry *out) {
  if (id >= index->entries.size())
    return -1;
  const SymbolsEntryRec &entry = index->entries[id];
  const SymbolsBookRec &book = index->books[entry.book];
  out->name = index->str(entry.name);
  out->page = index->str(entry.page);
  uint8_t form = uint8_t((entry.flags & SYMBOLS_ANCHOR_MASK) >> SYMBOLS_ANCHOR_SHIFT);
  out->anchor = form == SYMBOLS_ANCHOR_STORED
                    ? index->str(entry.anchor)
                    : symbols_anchor_make(index->str(entry.name), entry.name_len, form);
  out->detail = index->str(entry.detail);
  out->since = index->str(entry.since);
  out->kind = SymbolsKind(entry.kind);
  out->deprecated = (entry.flags & SYMBOLS_FLAG_DEPRECATED) != 0;
  out->book_name = index->str(book.name);
  out->book_title = index->str(book.title);
  out->book_dir = index->str(book.dir);
  out->book_version = index->str(book.version);
  return 0;
}

char *symbols_index_uri(const SymbolsIndex *index, uint32_t id) {
  SymbolsEntry entry;
  if (symbols_index_entry(index, id, &entry) != 0)
    return nullptr;
  g_autofree char *dir = g_filename_to_uri(entry.book_dir, nullptr, nullptr);
  if (dir == nullptr)
    return nullptr;
  /* The page is a relative reference as the book wrote it: characters that
   * a URL may not hold raw are escaped, escapes already there are kept. */
  g_autofree char *page = g_uri_escape_string(entry.page, "!$&'()*+,;=:@/%?", FALSE);
  GString *uri = g_string_new(dir);
  g_string_append_c(uri, '/');
  g_string_append(uri, page);
  if (!entry.anchor.empty()) {
    g_autofree char *anchor = g_uri_escape_string(entry.anchor.c_str(), "!$&'()*+,;=:@/%?", FALSE);
    g_string_append_c(uri, '#');
    g_string_append(uri, anchor);
  }
  return g_string_free(uri, FALSE);
}

char *symbols_index_path(const SymbolsIndex *index, uint32_t id) {
  SymbolsEntry entry;
  if (symbols_index_entry(index, id, &entry) != 0)
    return nullptr;
  std::string page(entry.page, strcspn(entry.page, "?"));
  g_autofree char *file = g_uri_unescape_string(page.c_str(), nullptr);
  return g_build_filename(entry.book_dir, file != nullptr ? file : page.c_str(), nullptr);
}

int symbols_index_book(const SymbolsIndex *index, const char *dir) {
  if (dir == nullptr)
    return -1;
  auto found = index->book_ids.find(dir);
  return found != index->book_ids.end() ? found->second : -1;
}

void symbols_index_aliases(const SymbolsIndex *index, const char *name,
                           std::vector<uint32_t> *ids) {
  ids->clear();
  if (name == nullptr)
    return;
  std::string fold = symbols_fold(name, strlen(name), nullptr);
  auto range = index->aliases.equal_range(fold);
  for (auto it = range.first; it != range.second; ++it)
    ids->push_back(it->second);
  std::sort(ids->begin(), ids->end());
}

bool symbols_index_book_about(const SymbolsIndex *index, const char *dir, const char **title,
                              const char **version) {
  int id = symbols_index_book(index, dir);
  if (id < 0)
    return false;
  *title = index->str(index->books[size_t(id)].title);
  *version = index->str(index->books[size_t(id)].version);
  return true;
}

bool symbols_index_section(const SymbolsIndex *index, const char *key, std::vector<bool> *books) {
  if (key == nullptr || key[0] == '\0')
    return false;
  size_t n = strlen(key);
  bool found = false;
  for (const auto &[section, ids] : index->sections) {
    /* "3" takes in "3posix" and "3ssl", never "30". */
    if (section.compare(0, n, key) != 0 ||
        (section.size() > n && g_ascii_isdigit(section[n]) && g_ascii_isdigit(key[n - 1])))
      continue;
    found = true;
    if (books == nullptr)
      return true;
    for (uint16_t id : ids) {
      if (books->size() <= id)
        books->resize(size_t(id) + 1, false);
      (*books)[id] = true;
    }
  }
  return found;
}
