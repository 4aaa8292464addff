/* The sink: cleans each record, folds its name, computes its prefilter and
 * packs it into the batch being filled; sealing sorts the batch by key, so
 * that the main thread only appends it. */
#include "batch_data.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <glib.h>

#include "anchors.h"
#include "links.h"
#include "match.h"

// Records enter through symbols_sink_add, which cleans and folds them and stores their strings in
// one arena per batch, where entries refer to them by offset. A book must have been begun first,
// and a batch is made when an accepted record needs one. When the entry count or the byte estimate
// reaches its limit, symbols_sink_flush detaches the batch, sorts it and passes it to deliver.
// Offsets and book numbers mean something only inside their own batch, so both lookup maps are
// emptied with it, while the current book and its seen set carry on into the next.
struct _SymbolsSink {
  SymbolsDeliverFunc deliver;
  void *data;
  // Null after a flush and until the next accepted record.
  SymbolsBatch *batch = nullptr;
  std::unordered_map<std::string, uint32_t> interned; /* strings of this batch */
  std::unordered_map<std::string, uint16_t> books;    /* directory -> book of this batch */
  bool has_book = false;
  std::string book_name, book_title, book_dir, book_version;
  // Survives a flush, so a repeat is still caught when its first copy went out in an earlier
  // batch.
  std::unordered_set<std::string> seen; /* name NUL link of the current book */
};

namespace {

/* Valid UTF-8 with control characters as spaces, white space runs as one
 * space, trimmed, and cut to at most max bytes on a character boundary. */
std::string batch_clean(const std::string &text, size_t max) {
  g_autofree char *valid = nullptr;
  const char *source = text.c_str();
  size_t n = text.size();
  // g_utf8_validate and the NUL test send bad text through a mended copy, whose length must be
  // measured again because replacement characters change it.
  if (!g_utf8_validate(source, gssize(n), nullptr) || memchr(source, '\0', n) != nullptr) {
    valid = g_utf8_make_valid(source, gssize(n));
    source = valid;
    n = strlen(valid);
  }
  std::string out;
  out.reserve(std::min(n, max));
  bool space = false;
  for (const char *p = source, *end = source + n; p < end; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c) || g_unichar_iscntrl(c)) {
      // A run of blanks is only remembered here and written before the next visible character, so
      // leading and trailing blanks never reach the result.
      space = !out.empty();
      continue;
    }
    size_t len = size_t(g_utf8_next_char(p) - p);
    // The pending space counts towards the limit: with max 5, "ab  cdef" becomes "ab cd", as the
    // next letter would make six bytes.
    if (out.size() + (space ? 1 : 0) + len > max)
      break;
    if (space)
      out += ' ';
    space = false;
    out.append(p, len);
  }
  return out;
}

// Answers the offset of the stored copy. Empty text takes no room, because offset 0 is the NUL
// that batch_new puts first.
uint32_t batch_put(SymbolsBatch *batch, const std::string &text) {
  if (text.empty())
    return 0;
  uint32_t offset = uint32_t(batch->arena.size());
  batch->arena.append(text);
  batch->arena += '\0';
  return offset;
}

// Shares one copy of strings that many entries repeat, such as the page and the version; batch_put
// is used directly where repeats are unlikely to pay.
uint32_t batch_intern(SymbolsSink *sink, const std::string &text) {
  if (text.empty())
    return 0;
  auto found = sink->interned.find(text);
  if (found != sink->interned.end())
    return found->second;
  uint32_t offset = batch_put(sink->batch, text);
  sink->interned.emplace(text, offset);
  return offset;
}

// Sorts entry numbers instead of the entries, so the masks, ranks and aliases that refer to
// entries by position stay right. The sort comes before the shrinking, which may move the buffers
// that arena and entries point into.
void batch_seal(SymbolsBatch *batch) {
  size_t n = batch->entries.size();
  const char *arena = batch->arena.data();
  const SymbolsEntryRec *entries = batch->entries.data();
  batch->by_key.resize(n);
  for (size_t i = 0; i < n; i++)
    batch->by_key[i] = uint32_t(i);
  std::sort(batch->by_key.begin(), batch->by_key.end(), [&](uint32_t a, uint32_t b) {
    const SymbolsEntryRec &x = entries[a], &y = entries[b];
    int c = symbols_compare_fold(arena + x.key, x.key_len, arena + y.key, y.key_len);
    // Equal keys fall back to the entry number, which keeps their order of arrival although
    // std::sort is not stable.
    return c != 0 ? c < 0 : a < b;
  });
  batch->arena.shrink_to_fit();
  batch->entries.shrink_to_fit();
  batch->masks.shrink_to_fit();
  batch->rank.shrink_to_fit();
}

SymbolsBatch *batch_new() {
  auto *batch = new SymbolsBatch();
  batch->arena.reserve(SYMBOLS_BATCH_BYTES / 4);
  batch->arena += '\0';
  return batch;
}

/* The current book's number in the batch being filled, adding it first. */
uint16_t batch_book(SymbolsSink *sink) {
  // A lookup by directory, since the same book needs a new number in each batch it spans. Each
  // call is followed by one new entry, so the numbers stay below SYMBOLS_BATCH_ENTRIES and fit 16
  // bits.
  auto found = sink->books.find(sink->book_dir);
  if (found != sink->books.end())
    return found->second;
  SymbolsBookRec book;
  book.name = batch_put(sink->batch, sink->book_name);
  book.title = batch_put(sink->batch, sink->book_title);
  book.dir = batch_put(sink->batch, sink->book_dir);
  book.version = batch_put(sink->batch, sink->book_version);
  uint16_t id = uint16_t(sink->batch->books.size());
  sink->batch->books.push_back(book);
  sink->books.emplace(sink->book_dir, id);
  return id;
}

} // namespace

void symbols_batch_free(SymbolsBatch *batch) {
  delete batch;
}

size_t symbols_batch_size(const SymbolsBatch *batch) {
  return batch != nullptr ? batch->entries.size() : 0;
}

SymbolsSink *symbols_sink_new(SymbolsDeliverFunc deliver, void *data) {
  auto *sink = new SymbolsSink();
  sink->deliver = deliver;
  sink->data = data;
  return sink;
}

void symbols_sink_flush(SymbolsSink *sink) {
  SymbolsBatch *batch = sink->batch;
  // The sink lets go of the batch before deliver runs, as the receiver owns it from then on.
  sink->batch = nullptr;
  sink->interned.clear();
  sink->books.clear();
  if (batch == nullptr)
    return;
  if (batch->entries.empty()) {
    symbols_batch_free(batch);
    return;
  }
  batch_seal(batch);
  sink->deliver(batch, sink->data);
}

void symbols_sink_free(SymbolsSink *sink) {
  if (sink == nullptr)
    return;
  // The last batch goes out here, so deliver and its data must still be usable when the sink is
  // freed.
  symbols_sink_flush(sink);
  delete sink;
}

void symbols_sink_begin_book(SymbolsSink *sink, const char *name, const char *title,
                             const char *dir, const char *version) {
  std::string next_dir = dir != nullptr ? dir : "";
  // Beginning the current directory again keeps its seen set, and also the title and version given
  // the first time.
  if (sink->has_book && next_dir == sink->book_dir)
    return;
  sink->has_book = true;
  sink->book_name = batch_clean(name != nullptr ? name : "", SYMBOLS_NAME_MAX);
  std::string clean_title = batch_clean(title != nullptr ? title : "", SYMBOLS_NAME_MAX);
  // A book without a usable title is shown by its name.
  sink->book_title = clean_title.empty() ? sink->book_name : clean_title;
  sink->book_dir = next_dir;
  sink->book_version = batch_clean(version != nullptr ? version : "", SYMBOLS_NAME_MAX);
  sink->seen.clear();
}

// Every reason to drop a record is tested before the batch is touched, so an answer of 0 leaves no
// stray strings or half an entry behind.
int symbols_sink_add(SymbolsSink *sink, const SymbolsRecord *record) {
  if (!sink->has_book || record->link.size() > SYMBOLS_LINK_MAX ||
      !symbols_link_is_safe(record->link.c_str()))
    return 0;
  std::string name = batch_clean(record->name, SYMBOLS_NAME_MAX);
  if (name.empty())
    return 0;
  // The NUL keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys. A
  // cleaned name holds no NUL itself.
  std::string key = name;
  key += '\0';
  key += record->link;
  if (!sink->seen.insert(key).second)
    return 0;
  std::string detail = batch_clean(record->detail, SYMBOLS_DETAIL_MAX);
  std::string since = batch_clean(record->since, 64);
  size_t hash = record->link.find('#');
  // "a.html#b" splits into page "a.html" and anchor "b"; without a '#', substr takes the whole
  // link as the page.
  std::string page = record->link.substr(0, hash);
  std::string anchor = hash != std::string::npos ? record->link.substr(hash + 1) : "";
  bool ascii = false;
  std::string fold = symbols_fold(name.data(), name.size(), &ascii);

  size_t need = 2 * record->alias.size() + name.size() + fold.size() + page.size() + anchor.size() +
                detail.size() + since.size() + 3 * SYMBOLS_NAME_MAX + 16;
  // The flush must come before the first batch_put for this record, or its offsets would point
  // into a batch already handed on.
  if (sink->batch != nullptr && (sink->batch->entries.size() >= SYMBOLS_BATCH_ENTRIES ||
                                 sink->batch->arena.size() + need > SYMBOLS_BATCH_BYTES))
    symbols_sink_flush(sink);
  if (sink->batch == nullptr)
    sink->batch = batch_new();
  SymbolsBatch *batch = sink->batch;

  SymbolsEntryRec entry{};
  entry.book = batch_book(sink);
  /* The fold goes right after the name: the layout the scan rows rely on. */
  entry.name = batch_put(batch, name);
  // When folding changes nothing, both offsets name the same bytes.
  entry.fold = fold == name ? entry.name : batch_put(batch, fold);
  entry.page = batch_intern(sink, page);
  uint8_t anchor_form = symbols_anchor_form(name, anchor);
  // An anchor that follows from the name costs no arena bytes: its form goes into the flags, from
  // which symbols_anchor_make can build the text again.
  entry.anchor = anchor_form == SYMBOLS_ANCHOR_STORED ? batch_put(batch, anchor) : 0;
  entry.detail = batch_put(batch, detail);
  entry.since = batch_intern(sink, since);
  entry.name_len = uint16_t(name.size());
  entry.fold_len = uint16_t(fold.size());
  SymbolsBatchRank rank;
  rank.chars = uint16_t(g_utf8_strlen(name.data(), gssize(name.size())));
  /* A description is found by its page's name first: "ls" is the exact
   * match of "ls - list directory contents". */
  if (record->kind == SYMBOLS_KIND_MANUAL && !detail.empty()) {
    std::string key = symbols_fold(detail.data(), detail.size(), nullptr);
    entry.key = batch_put(batch, key);
    entry.key_len = uint16_t(key.size());
    rank.key_chars = uint16_t(g_utf8_strlen(detail.data(), gssize(detail.size())));
  } else {
    entry.key = entry.fold;
    entry.key_len = entry.fold_len;
    rank.key_chars = rank.chars;
  }
  entry.kind = uint8_t(record->kind);
  // Comparing offsets is enough for SYMBOLS_FLAG_OWN_FOLD, as they differ just when the fold was
  // stored separately above.
  entry.flags = uint8_t((record->deprecated ? SYMBOLS_FLAG_DEPRECATED : 0) |
                        (record->kind == SYMBOLS_KIND_MANUAL ? SYMBOLS_FLAG_MANUAL : 0) |
                        (ascii ? SYMBOLS_FLAG_ASCII : 0) |
                        (entry.fold != entry.name ? SYMBOLS_FLAG_OWN_FOLD : 0) |
                        (anchor_form << SYMBOLS_ANCHOR_SHIFT));
  std::string alias = batch_clean(record->alias, SYMBOLS_NAME_MAX);
  if (!alias.empty()) {
    std::string folded = symbols_fold(alias.data(), alias.size(), nullptr);
    // The size before push_back is the number this entry is about to get, so aliases have to be
    // recorded first.
    batch->aliases.push_back({batch_put(batch, folded), uint32_t(batch->entries.size())});
  }
  // Entries, ranks and masks are parallel: one push to each per record keeps the same index valid
  // in all three.
  batch->entries.push_back(entry);
  batch->rank.push_back(rank);
  batch->masks.push_back(symbols_masks(name.data(), name.size(), fold.data(), fold.size(), ascii));
  return 1;
}
