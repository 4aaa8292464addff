/* The search: exact and prefix hits come from a binary search of each run of
 * the alphabetical order; word-boundary and substring hits from one walk of
 * the ranking buckets, which a mask test per row keeps cheap and which stops
 * as soon as no later row can enter the best hits. */
#include "search.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "batch_data.h"
#include "index_data.h"

namespace {

struct SearchTerm : SymbolsTerm {
  uint32_t initial = 0;  /* mask bit of its first character */
  uint64_t pairs = 0;    /* its character pairs */
  uint64_t required = 0; /* the pairs a word-boundary match needs too: those
                          * ending in a character that never starts a word */
  /* For each character after the first: the mask bit of the pair it ends
   * and its own bit as a word start. A word-boundary match continues a run
   * (the pair is in the name) or starts a word there. */
  std::vector<std::pair<uint64_t, uint32_t>> chain;
};

struct SearchPlan {
  bool with_case = false;
  std::string whole;      /* the words joined by one space, as compared */
  std::string whole_fold; /* the same in small case, for the alphabetical order */
  uint32_t whole_chars = 0;
  std::vector<SearchTerm> terms; /* distinct words, longest first */
  uint64_t need_chars = 0;
  uint32_t need_capitals = 0; /* the query's capitals, when it is matched with case */
  uint32_t longest = 0;
};

/* Splits the query into words; false when it has none. */
bool search_plan(const char *query, SearchPlan &plan) {
  g_autofree char *valid = nullptr;
  size_t len = strlen(query);
  if (!g_utf8_validate(query, gssize(len), nullptr)) {
    valid = g_utf8_make_valid(query, gssize(len));
    query = valid;
    len = strlen(query);
  }
  std::vector<std::string> words;
  std::string word;
  for (const char *p = query, *end = query + len; p <= end; p = g_utf8_next_char(p)) {
    gunichar c = p < end ? g_utf8_get_char(p) : ' ';
    if (g_unichar_isspace(c) || g_unichar_iscntrl(c)) {
      if (!word.empty())
        words.push_back(std::move(word));
      word.clear();
      if (p == end)
        break;
      continue;
    }
    if (g_unichar_isupper(c) || g_unichar_istitle(c))
      plan.with_case = true;
    word.append(p, size_t(g_utf8_next_char(p) - p));
  }
  if (words.empty())
    return false;

  std::string whole;
  for (const std::string &w : words)
    whole += (whole.empty() ? "" : " ") + w;
  plan.whole_fold = symbols_fold(whole.data(), whole.size(), nullptr);
  plan.whole = plan.with_case ? whole : plan.whole_fold;
  plan.whole_chars = uint32_t(g_utf8_strlen(whole.data(), gssize(whole.size())));

  std::unordered_set<std::string> seen;
  for (const std::string &w : words) {
    if (!seen.insert(w).second)
      continue;
    SearchTerm term;
    std::string fold = symbols_fold(w.data(), w.size(), nullptr);
    term.bytes = plan.with_case ? w : fold;
    symbols_term_prepare(term);
    const auto *f = reinterpret_cast<const unsigned char *>(fold.data());
    term.initial = symbols_initial_bit(f[0]);
    for (size_t i = 0; i < fold.size(); i++) {
      plan.need_chars |= symbols_char_bit(f[i]);
      if (i + 1 < fold.size()) {
        uint64_t pair = symbols_pair_bit(f[i], f[i + 1]);
        term.pairs |= pair;
        term.chain.push_back({pair, symbols_initial_bit(f[i + 1])});
        if (!g_ascii_isalnum(f[i + 1]) && f[i + 1] < 0x80)
          term.required |= pair;
      }
    }
    if (plan.with_case)
      for (char c : w)
        if (c >= 'A' && c <= 'Z')
          plan.need_capitals |= 1u << (c - 'A');
    plan.longest = std::max(plan.longest, term.chars);
    plan.terms.push_back(std::move(term));
  }
  /* Long words fail soonest. */
  std::stable_sort(plan.terms.begin(), plan.terms.end(),
                   [](const SearchTerm &a, const SearchTerm &b) { return a.chars > b.chars; });
  return true;
}

struct SearchCandidate {
  uint32_t major; /* tier, deprecation, length, preferred book */
  uint32_t id;
};

uint32_t search_major(SymbolsTier tier, uint32_t rank, bool preferred) {
  return (uint32_t(tier) << 20) | (rank << 1) | (preferred ? 0 : 1);
}

SymbolsTier search_major_tier(uint32_t major) {
  return SymbolsTier(major >> 20);
}
uint32_t search_major_rank(uint32_t major) {
  return (major >> 1) & 0x1ffff;
}

/* The entries of some books as one bit per entry number, marked from the
 * books' spans: a row's book is told without reading its entry. */
struct SearchMarks {
  std::vector<uint64_t> bits;

  void mark(const SymbolsIndex *index, const std::vector<bool> &books) {
    bits.assign((index->entries.size() + 63) / 64, 0);
    for (size_t b = 0; b < books.size() && b < index->book_spans.size(); b++)
      if (books[b])
        for (const auto &[first, end] : index->book_spans[b])
          mark_span(first, end);
  }
  /* Marks the entries numbered from first to end (excluded), a word at a
   * time. */
  void mark_span(uint32_t first, uint32_t end) {
    if (first >= end)
      return;
    size_t a = first >> 6, z = (end - 1) >> 6;
    uint64_t head = ~uint64_t(0) << (first & 63), tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (a == z) {
      bits[a] |= head & tail;
      return;
    }
    bits[a] |= head;
    for (size_t w = a + 1; w < z; w++)
      bits[w] = ~uint64_t(0);
    bits[z] |= tail;
  }
  bool has(uint32_t id) const { return (bits[id >> 6] >> (id & 63)) & 1; }
  /* Whether any entry numbered from first to end (excluded) is marked. */
  bool any(uint32_t first, uint32_t end) const {
    if (first >= end)
      return false;
    size_t a = first >> 6, z = (end - 1) >> 6;
    uint64_t head = ~uint64_t(0) << (first & 63), tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (a == z)
      return (bits[a] & head & tail) != 0;
    if ((bits[a] & head) != 0 || (bits[z] & tail) != 0)
      return true;
    for (size_t w = a + 1; w < z; w++)
      if (bits[w] != 0)
        return true;
    return false;
  }
};

/* The best hits so far, in a heap whose top is the worst of them. Hits of
 * one major are ordered by key, then by entry number. */
struct SearchBest {
  const SymbolsIndex *index;
  size_t limit;
  int preferred;
  const SearchMarks *books; /* the entries of the books searched, or NULL for all */
  std::vector<SearchCandidate> heap;
  /* False while a trail is completed: every row is matched, none kept. */
  bool collect = true;

  bool allowed(uint32_t id) const { return books == nullptr || books->has(id); }

  bool better(const SearchCandidate &a, const SearchCandidate &b) const {
    if (a.major != b.major)
      return a.major < b.major;
    const SymbolsEntryRec &x = index->entries[a.id], &y = index->entries[b.id];
    int c = symbols_compare_fold(index->str(x.key), x.key_len, index->str(y.key), y.key_len);
    if (c != 0)
      return c < 0;
    /* Books are read on several threads, so their ids follow the order in
     * which they came in: the same name in two books goes by the books'
     * places instead, the same on every run. */
    if (x.book != y.book) {
      int d = strcmp(index->str(index->books[x.book].dir), index->str(index->books[y.book].dir));
      if (d != 0)
        return d < 0;
    }
    return a.id < b.id;
  }
  bool full() const { return collect && heap.size() >= limit; }
  uint32_t worst() const { return heap.front().major; }
  /* Whether a hit of this major could still enter. */
  bool may_enter(uint32_t major) const { return !full() || major <= worst(); }
  /* Offers a hit; answers whether it entered. */
  bool offer(const SearchCandidate &candidate) {
    if (!collect)
      return true;
    auto worse = [this](const SearchCandidate &a, const SearchCandidate &b) {
      return better(a, b);
    };
    if (!full()) {
      heap.push_back(candidate);
      std::push_heap(heap.begin(), heap.end(), worse);
      return true;
    }
    if (!better(candidate, heap.front()))
      return false;
    std::pop_heap(heap.begin(), heap.end(), worse);
    heap.back() = candidate;
    std::push_heap(heap.begin(), heap.end(), worse);
    return true;
  }
  bool is_preferred(uint32_t id) const {
    return preferred >= 0 && index->entries[id].book == preferred;
  }
};

bool search_in_classes(uint8_t flags, unsigned classes) {
  unsigned wanted = (flags & SYMBOLS_FLAG_MANUAL) != 0 ? SYMBOLS_CLASS_MANUAL : SYMBOLS_CLASS_API;
  return (classes & wanted) != 0;
}

/* The key as a query with case is compared with it: the name of a symbol,
 * the page name of a description. */
void search_key_with_case(const SymbolsIndex *index, const SymbolsEntryRec &entry,
                          const char **text, size_t *len) {
  if ((entry.flags & SYMBOLS_FLAG_MANUAL) != 0 && entry.detail != 0) {
    *text = index->str(entry.detail);
    *len = strlen(*text);
  } else {
    *text = index->str(entry.name);
    *len = entry.name_len;
  }
}

/* The exact and prefix tiers: in each run, the rows whose key begins with
 * the folded query form one range. */
void search_prefix(const SymbolsIndex *index, const SearchPlan &plan, unsigned classes,
                   SearchBest &best) {
  const std::string &q = plan.whole_fold;
  if (q.size() > UINT16_MAX)
    return;
  uint8_t parts = uint8_t(((classes & SYMBOLS_CLASS_API) != 0 ? 1u << SYMBOLS_PART_API : 0) |
                          ((classes & SYMBOLS_CLASS_MANUAL) != 0 ? 1u << SYMBOLS_PART_MANUAL : 0));
  for (size_t r = 0; r < index->runs.size(); r++) {
    /* A run of no class or book searched holds no hit. */
    if ((index->run_parts[r] & parts) == 0 ||
        (best.books != nullptr &&
         !best.books->any(index->run_ids[r].first, index->run_ids[r].second)))
      continue;
    const auto &run = index->runs[r];
    auto lo = std::partition_point(run.begin(), run.end(), [&](const SymbolsFoldRow &row) {
      return symbols_compare_fold(index->str(row.key), row.key_len, q.data(), q.size()) < 0;
    });
    auto hi = std::partition_point(lo, run.end(), [&](const SymbolsFoldRow &row) {
      return row.key_len >= q.size() && memcmp(index->str(row.key), q.data(), q.size()) == 0;
    });
    /* Rows of a run come in key order, the order that breaks ties: once a
     * row lost a tie, the later rows of its major lose too. */
    uint32_t lost_tie = UINT32_MAX;
    for (auto row = lo; row != hi; ++row) {
      if (!search_in_classes(row->flags, classes))
        continue;
      /* Folding keeps the number of characters, so equal counts mean equal. */
      SymbolsTier tier =
          row->key_chars == plan.whole_chars ? SYMBOLS_TIER_EXACT : SYMBOLS_TIER_PREFIX;
      uint32_t rank = symbols_rank_key(row->flags, row->chars);
      if (!best.may_enter(search_major(tier, rank, true)) || !best.allowed(row->id))
        continue;
      if (plan.with_case) {
        const char *text;
        size_t len;
        search_key_with_case(index, index->entries[row->id], &text, &len);
        if (len < plan.whole.size() || memcmp(text, plan.whole.data(), plan.whole.size()) != 0)
          continue;
        tier = len == plan.whole.size() ? SYMBOLS_TIER_EXACT : SYMBOLS_TIER_PREFIX;
      }
      uint32_t major = search_major(tier, rank, best.is_preferred(row->id));
      if (major == lost_tie || !best.may_enter(major))
        continue;
      /* A row that may enter and does not has lost a tie. */
      if (!best.offer({major, row->id}))
        lost_tie = major;
    }
  }
}

/* Which tests the masks of a row leave possible for a term. */
void search_term_hope(const SymbolsBucket &bucket, size_t i, const SearchTerm &term, bool *word,
                      bool *substring) {
  uint64_t pairs = bucket.pairs[i];
  uint32_t initials = bucket.initials[i];
  *substring = (pairs & term.pairs) == term.pairs;
  *word = (initials & term.initial) != 0 && (pairs & term.required) == term.required;
  for (size_t c = 0; *word && c < term.chain.size(); c++)
    *word = (pairs & term.chain[c].first) != 0 || (initials & term.chain[c].second) != 0;
}

/* The best tier the masks leave possible for a row, or SYMBOLS_TIER_NONE. */
SymbolsTier search_hope(const SymbolsBucket &bucket, size_t i, const SearchPlan &plan) {
  bool all_word = true;
  for (const SearchTerm &term : plan.terms) {
    bool word, substring;
    search_term_hope(bucket, i, term, &word, &substring);
    if (!word && !substring)
      return SYMBOLS_TIER_NONE;
    all_word = all_word && word;
  }
  return all_word ? SYMBOLS_TIER_WORD : SYMBOLS_TIER_SUBSTRING;
}

/* The rows from first on (at most 64) that pass the cheap mask tests, as
 * bits: every character of the query, its capitals, and for each word the
 * pairs of a substring match or the first letter and required pairs of a
 * word-boundary match. */
uint64_t search_pass(const SymbolsBucket &bucket, size_t first, size_t n, const SearchPlan &plan) {
  /* Locals, so that the loops keep them in registers. */
  const uint64_t *chars = bucket.chars.data() + first;
  const uint32_t *capitals = bucket.capitals.data() + first;
  const uint64_t need_chars = plan.need_chars;
  const uint32_t need_capitals = plan.need_capitals;
  uint64_t pass = 0;
  if (need_capitals == 0) {
    for (size_t i = 0; i < n; i++)
      pass |= uint64_t((chars[i] & need_chars) == need_chars) << i;
  } else {
    for (size_t i = 0; i < n; i++)
      pass |= uint64_t(((chars[i] & need_chars) == need_chars) &
                       ((capitals[i] & need_capitals) == need_capitals))
              << i;
  }
  const uint64_t *pairs = bucket.pairs.data() + first;
  const uint32_t *initials = bucket.initials.data() + first;
  for (const SearchTerm &term : plan.terms) {
    if (pass == 0)
      break;
    const uint64_t term_pairs = term.pairs, required = term.required;
    const uint32_t initial = term.initial;
    uint64_t term_pass = 0;
    for (size_t i = 0; i < n; i++)
      term_pass |= uint64_t(((pairs[i] & term_pairs) == term_pairs) |
                            (((initials[i] & initial) != 0) & ((pairs[i] & required) == required)))
                   << i;
    pass &= term_pass;
  }
  return pass;
}

/* Whether one row passes the cheap mask tests, as search_pass tells it for
 * a run of rows. */
bool search_pass_one(const SymbolsBucket &bucket, size_t i, const SearchPlan &plan) {
  if ((bucket.chars[i] & plan.need_chars) != plan.need_chars ||
      (bucket.capitals[i] & plan.need_capitals) != plan.need_capitals)
    return false;
  for (const SearchTerm &term : plan.terms) {
    uint64_t pairs = bucket.pairs[i];
    if ((pairs & term.pairs) != term.pairs &&
        ((bucket.initials[i] & term.initial) == 0 || (pairs & term.required) != term.required))
      return false;
  }
  return true;
}

/* Matches one row that passed the masks and offers it. Answers false when
 * the row cannot match the query nor any query that extends it; true when
 * it matched, or was left unmatched as it could not enter the best hits. */
bool search_row(const SymbolsIndex *index, const SearchPlan &plan, const SymbolsBucket &bucket,
                size_t i, uint32_t rank, SearchBest &best, std::vector<gunichar> &wide_name,
                std::vector<gunichar> &wide_cmp) {
  SymbolsTier hope = search_hope(bucket, i, plan);
  if (hope == SYMBOLS_TIER_NONE)
    return false;
  uint32_t id = bucket.id[i];
  /* Kept for a later query, whatever its book: the trail's next walk
   * looks at it again. */
  if (!best.may_enter(search_major(hope, rank, true)))
    return true;
  /* The same books are searched by every query the trail serves. */
  if (!best.allowed(id))
    return false;
  uint8_t flags = bucket.flags[i];
  uint16_t fold_len = bucket.fold_len[i];
  const char *fold = index->str(bucket.fold[i]);
  SymbolsSubject subject;
  subject.ascii = (flags & SYMBOLS_FLAG_ASCII) != 0;
  if (subject.ascii) {
    /* An ASCII name is as long as its fold and stored just before it. */
    subject.name = (flags & SYMBOLS_FLAG_OWN_FOLD) != 0 ? fold - fold_len - 1 : fold;
    subject.name_len = fold_len;
  } else {
    const SymbolsEntryRec &entry = index->entries[id];
    subject.name = index->str(entry.name);
    subject.name_len = entry.name_len;
  }
  subject.cmp = plan.with_case ? subject.name : fold;
  subject.cmp_len = plan.with_case ? subject.name_len : fold_len;

  /* The prefix tier has offered these already. */
  const char *key = subject.cmp;
  size_t key_len = subject.cmp_len;
  if ((flags & SYMBOLS_FLAG_MANUAL) != 0) {
    const SymbolsEntryRec &entry = index->entries[id];
    if (plan.with_case) {
      search_key_with_case(index, entry, &key, &key_len);
    } else {
      key = index->str(entry.key);
      key_len = entry.key_len;
    }
  }
  if (key_len >= plan.whole.size() && memcmp(key, plan.whole.data(), plan.whole.size()) == 0)
    return true;

  if (!subject.ascii) {
    symbols_decode(subject.name, subject.name_len, wide_name);
    symbols_decode(subject.cmp, subject.cmp_len, wide_cmp);
  }
  SymbolsTier tier = SYMBOLS_TIER_WORD;
  for (const SearchTerm &term : plan.terms) {
    bool word, substring;
    search_term_hope(bucket, i, term, &word, &substring);
    tier = std::max(tier, symbols_match_term(subject, term, word, substring, wide_name, wide_cmp));
    if (tier == SYMBOLS_TIER_NONE)
      return false;
  }
  best.offer({search_major(tier, rank, best.is_preferred(id)), id});
  return true;
}

/* Where a walk of one class's buckets got to: the rows before the stop that
 * may still match a query extending the last one, and the stop. */
struct SearchTrail {
  bool valid = false;
  std::vector<uint64_t> kept; /* bucket << 32 | row, in walking order */
  size_t stop_bucket = SYMBOLS_BUCKETS, stop_row = 0;
  /* The kept rows from open_from to open_to were not matched with the
   * trail's own query, only with an earlier one. */
  size_t open_from = 0, open_to = 0;
};

uint32_t search_bucket_chars(size_t b) {
  return uint32_t(b % (SYMBOLS_NAME_MAX + 1));
}

uint32_t search_bucket_rank(size_t b) {
  return (b > SYMBOLS_NAME_MAX ? 1u << 16 : 0) | search_bucket_chars(b);
}

/* Whether the walk may end before bucket b: the best hits are full of
 * word-boundary hits or better, all of a smaller rank. */
bool search_ends_before(const SearchBest &best, size_t b) {
  return best.full() && search_major_tier(best.worst()) <= SYMBOLS_TIER_WORD &&
         search_bucket_rank(b) > search_major_rank(best.worst());
}

/* The word-boundary and substring tiers of one class, walked in ranking
 * order: once the best hits are full of word-boundary hits or better, the
 * rows of a later rank cannot enter, and the walk ends. With a trail of a
 * query that this one extends, only its kept rows and the rows from its
 * stop on are walked; the walk leaves its own trail in next. */
void search_scan(const SymbolsIndex *index, const SearchPlan &plan, int part, SearchBest &best,
                 const SearchTrail *from, SearchTrail &next) {
  std::vector<gunichar> wide_name, wide_cmp;
  const auto &buckets = index->buckets[part];
  next = SearchTrail();
  next.valid = true;
  size_t start_bucket = 0, start_row = 0;

  if (from != nullptr) {
    for (size_t k = 0; k < from->kept.size(); k++) {
      size_t b = size_t(from->kept[k] >> 32), i = size_t(from->kept[k] & 0xffffffffu);
      if (search_ends_before(best, b)) {
        /* What this walk did not look at stays possible. */
        next.open_from = next.kept.size();
        next.kept.insert(next.kept.end(), from->kept.begin() + long(k), from->kept.end());
        next.open_to = next.kept.size();
        next.stop_bucket = from->stop_bucket;
        next.stop_row = from->stop_row;
        return;
      }
      const SymbolsBucket &bucket = buckets[b];
      if (search_bucket_chars(b) >= plan.longest && search_pass_one(bucket, i, plan) &&
          search_row(index, plan, bucket, i, search_bucket_rank(b), best, wide_name, wide_cmp))
        next.kept.push_back(from->kept[k]);
    }
    start_bucket = from->stop_bucket;
    start_row = from->stop_row;
  }

  for (size_t b = start_bucket; b < buckets.size(); b++, start_row = 0) {
    const SymbolsBucket &bucket = buckets[b];
    uint32_t rank = search_bucket_rank(b);
    /* No name shorter than the longest word holds it. */
    if (search_bucket_chars(b) < plan.longest || bucket.size() <= start_row)
      continue;
    if (search_ends_before(best, b)) {
      next.stop_bucket = b;
      next.stop_row = start_row;
      return;
    }
    for (size_t first = start_row; first < bucket.size(); first += 64) {
      size_t n = std::min<size_t>(64, bucket.size() - first);
      for (uint64_t pass = search_pass(bucket, first, n, plan); pass != 0; pass &= pass - 1) {
        size_t i = first + size_t(__builtin_ctzll(pass));
        if (search_row(index, plan, bucket, i, rank, best, wide_name, wide_cmp))
          next.kept.push_back(uint64_t(b) << 32 | i);
      }
    }
  }
  next.stop_bucket = buckets.size();
  next.stop_row = 0;
}

/* Completes a trail: matches the rows from its stop on, at most budget of
 * them, keeping those that may match a query extending plan's; answers the
 * rows looked at. */
size_t search_complete(const SymbolsIndex *index, const SearchPlan &plan, int part,
                       SearchBest &best, SearchTrail &trail, size_t budget) {
  std::vector<gunichar> wide_name, wide_cmp;
  const auto &buckets = index->buckets[part];
  size_t looked = 0;
  /* First the kept rows that only an earlier query was matched with. */
  while (trail.open_from < trail.open_to && looked < budget) {
    size_t end = std::min(trail.open_to, trail.open_from + 64), keep = trail.open_from;
    for (size_t k = trail.open_from; k < end; k++) {
      size_t b = size_t(trail.kept[k] >> 32), i = size_t(trail.kept[k] & 0xffffffffu);
      const SymbolsBucket &bucket = buckets[b];
      if (search_bucket_chars(b) >= plan.longest && search_pass_one(bucket, i, plan) &&
          search_row(index, plan, bucket, i, search_bucket_rank(b), best, wide_name, wide_cmp))
        trail.kept[keep++] = trail.kept[k];
    }
    looked += end - trail.open_from;
    trail.kept.erase(trail.kept.begin() + long(keep), trail.kept.begin() + long(end));
    trail.open_to -= end - keep;
    trail.open_from = keep;
  }
  if (looked >= budget)
    return looked;
  for (size_t b = trail.stop_bucket; b < buckets.size(); b++, trail.stop_row = 0) {
    trail.stop_bucket = b;
    const SymbolsBucket &bucket = buckets[b];
    if (search_bucket_chars(b) < plan.longest || bucket.size() <= trail.stop_row)
      continue;
    uint32_t rank = search_bucket_rank(b);
    for (size_t first = trail.stop_row; first < bucket.size(); first += 64) {
      if (looked >= budget) {
        trail.stop_row = first;
        return looked;
      }
      size_t n = std::min<size_t>(64, bucket.size() - first);
      looked += n;
      for (uint64_t pass = search_pass(bucket, first, n, plan); pass != 0; pass &= pass - 1) {
        size_t i = first + size_t(__builtin_ctzll(pass));
        if (search_row(index, plan, bucket, i, rank, best, wide_name, wide_cmp))
          trail.kept.push_back(uint64_t(b) << 32 | i);
      }
    }
  }
  trail.stop_bucket = buckets.size();
  trail.stop_row = 0;
  return looked;
}

/* The rows of the searched books in one class's walking order, as a trail
 * that holds every row it may match; false when the books hold so many of
 * the rows that the plain walk costs no more. */
bool search_narrow(const SymbolsIndex *index, const std::vector<bool> &books, int part,
                   SearchTrail &trail) {
  size_t total = index->part_rows[part], chosen = 0, named = 0;
  for (size_t b = 0; b < books.size() && b < index->book_rows.size(); b++)
    if (books[b]) {
      chosen += index->book_rows[b].size();
      named++;
    }
  if (chosen * 4 > total)
    return false;
  trail = SearchTrail();
  trail.valid = true;
  trail.kept.reserve(chosen);
  const uint64_t part_bit = uint64_t(part) << 63;
  for (size_t b = 0; b < books.size() && b < index->book_rows.size(); b++) {
    if (!books[b])
      continue;
    std::vector<uint64_t> &rows = index->book_rows[b];
    if (!index->book_rows_sorted[b]) {
      std::sort(rows.begin(), rows.end());
      index->book_rows_sorted[b] = true;
    }
    for (uint64_t row : rows)
      if ((row & (uint64_t(1) << 63)) == part_bit)
        trail.kept.push_back(row & ~(uint64_t(1) << 63));
  }
  /* One book's rows are in order already. */
  if (named > 1)
    std::sort(trail.kept.begin(), trail.kept.end());
  trail.stop_bucket = index->buckets[part].size();
  trail.stop_row = 0;
  /* Not one of them matched yet. */
  trail.open_from = 0;
  trail.open_to = trail.kept.size();
  return true;
}

} // namespace

/* The search state of one entry field: the last query's words and trails. */
struct _SymbolsSearch {
  const SymbolsIndex *index = nullptr;
  size_t generation = 0; /* the index's size when the trails were made */
  bool with_case = false;
  std::vector<bool> books; /* the books searched, empty for all */
  std::vector<std::string> terms;
  std::string query;    /* the last query run, as given */
  unsigned classes = 0; /* and its classes */
  SearchTrail trails[SYMBOLS_N_PARTS];
};

namespace {

/* Whether the trails of the last query hold for this one: the same index
 * and case, and every word of the last query begins a word of this one, so
 * that what cannot match the last cannot match this one. */
bool search_extends(const SymbolsSearch *search, const SymbolsIndex *index, const SearchPlan &plan,
                    const std::vector<bool> *books) {
  if (search->index != index || search->generation != symbols_index_size(index) ||
      search->with_case != plan.with_case || search->terms.empty() ||
      search->books != (books != nullptr ? *books : std::vector<bool>()))
    return false;
  for (const std::string &old : search->terms) {
    bool found = false;
    for (const SearchTerm &term : plan.terms)
      found = found || term.bytes.compare(0, old.size(), old) == 0;
    if (!found)
      return false;
  }
  return true;
}

} // namespace

SymbolsSearch *symbols_search_new(void) {
  return new SymbolsSearch();
}

void symbols_search_free(SymbolsSearch *search) {
  delete search;
}

size_t symbols_search_run(SymbolsSearch *search, const SymbolsIndex *index, const char *query,
                          unsigned classes, const char *preferred_dir, SymbolsHit *hits,
                          size_t max_hits) {
  return symbols_search_run_books(search, index, query, classes, nullptr, preferred_dir, hits,
                                  max_hits);
}

size_t symbols_search_run_books(SymbolsSearch *search, const SymbolsIndex *index, const char *query,
                                unsigned classes, const std::vector<bool> *books,
                                const char *preferred_dir, SymbolsHit *hits, size_t max_hits) {
  /* An empty set is no set. */
  if (books != nullptr && books->empty())
    books = nullptr;
  if (index == nullptr || query == nullptr || max_hits == 0 || (classes & SYMBOLS_CLASS_ALL) == 0)
    return 0;
  SearchPlan plan;
  /* No name is longer than SYMBOLS_NAME_MAX characters, so a longer word
   * matches nothing. */
  if (!search_plan(query, plan) || plan.longest > SYMBOLS_NAME_MAX)
    return 0;
  bool extends = search != nullptr && search_extends(search, index, plan, books);

  SearchMarks marks;
  if (books != nullptr)
    marks.mark(index, *books);
  SearchBest best{index,
                  max_hits,
                  symbols_index_book(index, preferred_dir),
                  books != nullptr ? &marks : nullptr,
                  {}};
  best.heap.reserve(std::min<size_t>(max_hits, 1024));
  search_prefix(index, plan, classes, best);
  bool settled = best.full() && search_major_tier(best.worst()) <= SYMBOLS_TIER_PREFIX;
  SearchTrail trails[SYMBOLS_N_PARTS];
  const unsigned part_classes[SYMBOLS_N_PARTS] = {SYMBOLS_CLASS_API, SYMBOLS_CLASS_MANUAL};
  for (int part = 0; part < SYMBOLS_N_PARTS; part++) {
    if (settled || (classes & part_classes[part]) == 0)
      continue;
    const SearchTrail *from =
        extends && search->trails[part].valid ? &search->trails[part] : nullptr;
    /* A few books: their own rows, not the whole walk. */
    SearchTrail narrowed;
    if (from == nullptr && books != nullptr && search_narrow(index, *books, part, narrowed))
      from = &narrowed;
    search_scan(index, plan, part, best, from, trails[part]);
  }
  if (search != nullptr) {
    /* A part not walked this time has no trail that holds. */
    search->index = index;
    search->generation = symbols_index_size(index);
    search->with_case = plan.with_case;
    search->books = books != nullptr ? *books : std::vector<bool>();
    search->terms.clear();
    for (const SearchTerm &term : plan.terms)
      search->terms.push_back(term.bytes);
    search->query = query;
    search->classes = classes;
    for (int part = 0; part < SYMBOLS_N_PARTS; part++)
      search->trails[part] = std::move(trails[part]);
  }

  std::sort(best.heap.begin(), best.heap.end(),
            [&](const SearchCandidate &a, const SearchCandidate &b) { return best.better(a, b); });
  for (size_t i = 0; i < best.heap.size(); i++)
    hits[i] = {best.heap[i].id, search_major_tier(best.heap[i].major)};
  return best.heap.size();
}

size_t symbols_index_search(const SymbolsIndex *index, const char *query, unsigned classes,
                            const char *preferred_dir, SymbolsHit *hits, size_t max_hits) {
  return symbols_search_run(nullptr, index, query, classes, preferred_dir, hits, max_hits);
}

size_t symbols_search_complete(SymbolsSearch *search, const SymbolsIndex *index, size_t budget) {
  if (search == nullptr || index == nullptr || search->index != index || search->terms.empty() ||
      search->generation != symbols_index_size(index))
    return 0;
  SearchPlan plan;
  if (!search_plan(search->query.c_str(), plan))
    return 0;
  const std::vector<bool> *books = search->books.empty() ? nullptr : &search->books;
  SearchMarks marks;
  if (books != nullptr)
    marks.mark(index, *books);
  SearchBest best{index, 1, -1, books != nullptr ? &marks : nullptr, {}};
  best.collect = false;
  const unsigned part_classes[SYMBOLS_N_PARTS] = {SYMBOLS_CLASS_API, SYMBOLS_CLASS_MANUAL};
  size_t looked = 0;
  for (int part = 0; part < SYMBOLS_N_PARTS && looked < budget; part++) {
    if ((search->classes & part_classes[part]) == 0)
      continue;
    SearchTrail &trail = search->trails[part];
    if (!trail.valid) {
      /* Not walked, as the prefix tier settled it: every row is still open. */
      if (books != nullptr && search_narrow(index, *books, part, trail)) {
        looked += search_complete(index, plan, part, best, trail, budget - looked);
        continue;
      }
      trail = SearchTrail();
      trail.valid = true;
      trail.stop_bucket = 0;
    }
    looked += search_complete(index, plan, part, best, trail, budget - looked);
  }
  return looked;
}
