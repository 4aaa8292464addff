/* The matcher: case folding, word starts, prefilter masks and the
 * word-boundary test, run bit-parallel over the positions of a name. */
#include "match.h"

#include <algorithm>
#include <cstring>

namespace {

/* Names are at most SYMBOLS_NAME_MAX bytes, so at most that many characters;
 * one more word holds the position past the end. */
constexpr size_t MATCH_WORDS = SYMBOLS_NAME_MAX / 64 + 2;

struct AsciiClass {
  static bool alnum(unsigned char c) { return g_ascii_isalnum(c); }
  static bool upper(unsigned char c) { return g_ascii_isupper(c); }
  static bool lower(unsigned char c) { return g_ascii_islower(c); }
  static bool digit(unsigned char c) { return g_ascii_isdigit(c); }
};

/* Classes of ASCII bytes for the word starts of short names. */
constexpr uint8_t MATCH_OTHER = 0, MATCH_LOWER = 1, MATCH_UPPER = 2, MATCH_DIGIT = 3;

struct MatchClasses {
  uint8_t of[256];
  MatchClasses() {
    for (int c = 0; c < 256; c++)
      of[c] = g_ascii_islower(c)   ? MATCH_LOWER
              : g_ascii_isupper(c) ? MATCH_UPPER
              : g_ascii_isdigit(c) ? MATCH_DIGIT
                                   : MATCH_OTHER;
  }
};
const MatchClasses MATCH_CLASSES;

/* The word starts of an ASCII name, by the rule of match_is_start, from one
 * table look-up per byte, into bits (n / 64 + 1 words). */
void match_starts_ascii(const unsigned char *name, size_t n, uint64_t *bits) {
  std::fill(bits, bits + n / 64 + 1, 0);
  if (n == 0)
    return;
  bits[0] = 1;
  uint8_t prev = MATCH_CLASSES.of[name[0]];
  for (size_t i = 1; i < n; i++) {
    uint8_t cur = MATCH_CLASSES.of[name[i]];
    bool start =
        cur != MATCH_OTHER && (prev == MATCH_OTHER || (prev == MATCH_LOWER && cur == MATCH_UPPER) ||
                               ((prev == MATCH_DIGIT) != (cur == MATCH_DIGIT)) ||
                               (prev == MATCH_UPPER && cur == MATCH_UPPER && i + 1 < n &&
                                MATCH_CLASSES.of[name[i + 1]] == MATCH_LOWER));
    bits[i / 64] |= uint64_t(start) << (i % 64);
    prev = cur;
  }
}

struct WideClass {
  static bool alnum(gunichar c) { return g_unichar_isalnum(c); }
  static bool upper(gunichar c) { return g_unichar_isupper(c); }
  static bool lower(gunichar c) { return g_unichar_islower(c); }
  static bool digit(gunichar c) { return g_unichar_isdigit(c); }
};

/* A word starts at the first character, after a separator, at a capital
 * after a small letter, where letters and digits meet, and at the last
 * capital of a run of capitals followed by a small letter ("HTMLParser"). */
template <typename Class, typename T> bool match_is_start(const T *name, size_t n, size_t i) {
  if (i == 0)
    return true;
  T prev = name[i - 1], cur = name[i];
  if (!Class::alnum(cur))
    return false;
  if (!Class::alnum(prev))
    return true;
  if (Class::lower(prev) && Class::upper(cur))
    return true;
  if (Class::digit(prev) != Class::digit(cur))
    return true;
  return Class::upper(prev) && Class::upper(cur) && i + 1 < n && Class::lower(name[i + 1]);
}

template <typename Class, typename T> void match_starts(const T *name, size_t n, uint64_t *bits) {
  std::fill(bits, bits + n / 64 + 2, 0);
  for (size_t i = 0; i < n; i++)
    if (match_is_start<Class>(name, n, i))
      bits[i / 64] |= uint64_t(1) << (i % 64);
}

/* One step of the word-boundary test: the positions just after the matched
 * characters X, into P; answers the smallest of them, SIZE_MAX when none. */
inline size_t match_advance(const uint64_t *X, uint64_t *P, size_t first, size_t words) {
  uint64_t carry = 0;
  size_t low = SIZE_MAX;
  for (size_t w = first; w < words; w++) {
    uint64_t shifted = (X[w] << 1) | carry;
    carry = X[w] >> 63;
    P[w] = shifted;
    if (low == SIZE_MAX && shifted != 0)
      low = w * 64 + size_t(__builtin_ctzll(shifted));
  }
  return low;
}

/* The word-boundary test. P holds the positions just after the characters
 * matched so far; the next query character either continues there or
 * jumps to a word start at or after the smallest of them. The smallest
 * position only grows, so the words below it are never read again. */
template <typename T>
bool match_words(const T *cmp, size_t n, const uint64_t *starts, const T *q, size_t m) {
  if (m == 0)
    return true;
  if (m > n)
    return false;
  /* Most names fail already as they do not hold the term's characters in
   * order, which one pass tells. */
  size_t k = 0;
  for (size_t x = 0; x < n && k < m; x++)
    k += cmp[x] == q[k];
  if (k < m)
    return false;
  size_t words = n / 64 + 1;
  uint64_t P[MATCH_WORDS] = {}, X[MATCH_WORDS];
  size_t low = 0;
  for (size_t i = 0; i < m; i++) {
    T c = q[i];
    size_t first = low / 64;
    uint64_t any = 0;
    for (size_t w = first; w < words; w++) {
      size_t base = w * 64, end = std::min(n, base + 64);
      uint64_t eq = 0;
      for (size_t x = std::max(base, low); x < end; x++)
        eq |= uint64_t(cmp[x] == c) << (x - base);
      /* eq holds no position below the smallest of P, so this admits the
       * continuations and every allowed jump; P is empty for the first. */
      X[w] = (P[w] | starts[w]) & eq;
      any |= X[w];
    }
    if (any == 0)
      return false;
    low = match_advance(X, P, first, words);
  }
  return true;
}

/* The word-boundary test for an ASCII name and a term of at most
 * SYMBOLS_SHORT bytes: one pass over the name gives, for each distinct
 * character of the term, its positions; then one step per term character,
 * as match_words does it. */
bool match_words_ascii(const unsigned char *name, const unsigned char *cmp, size_t n,
                       const SymbolsTerm &term) {
  size_t m = term.slots.size();
  if (m == 0)
    return true;
  if (m > n)
    return false;
  size_t words = n / 64 + 1;
  uint64_t eq[SYMBOLS_SHORT][MATCH_WORDS];
  for (size_t d = 0; d < term.distinct; d++)
    std::fill(eq[d], eq[d] + words, 0);
  for (size_t x = 0; x < n; x++) {
    int slot = term.slot[cmp[x]];
    if (slot >= 0)
      eq[slot][x / 64] |= uint64_t(1) << (x % 64);
  }
  /* A term whose characters the name lacks fails before the starts. */
  for (size_t d = 0; d < term.distinct; d++) {
    uint64_t any = 0;
    for (size_t w = 0; w < words; w++)
      any |= eq[d][w];
    if (any == 0)
      return false;
  }
  uint64_t starts[MATCH_WORDS];
  match_starts_ascii(name, n, starts);
  uint64_t P[MATCH_WORDS] = {}, X[MATCH_WORDS];
  size_t low = 0;
  for (size_t i = 0; i < m; i++) {
    const uint64_t *e = eq[term.slots[i]];
    size_t first = low / 64;
    uint64_t any = 0;
    for (size_t w = first; w < words; w++) {
      X[w] = (P[w] | starts[w]) & e[w];
      if (w == first)
        X[w] &= ~uint64_t(0) << (low % 64);
      any |= X[w];
    }
    if (any == 0)
      return false;
    low = match_advance(X, P, first, words);
    /* Past the last byte of the name nothing more can match. */
    if (low >= n)
      return i + 1 == m;
  }
  return true;
}

template <typename T> bool match_contains(const T *hay, size_t n, const T *needle, size_t m) {
  if (m == 0)
    return true;
  if (m > n)
    return false;
  return std::search(hay, hay + n, needle, needle + m) != hay + n;
}

} // namespace

void symbols_decode(const char *text, size_t n, std::vector<gunichar> &out) {
  out.clear();
  for (const char *p = text, *end = text + n; p < end; p = g_utf8_next_char(p))
    out.push_back(g_utf8_get_char(p));
}

void symbols_term_prepare(SymbolsTerm &term) {
  symbols_decode(term.bytes.data(), term.bytes.size(), term.wide);
  term.chars = uint32_t(term.wide.size());
  memset(term.slot, -1, sizeof term.slot);
  term.slots.clear();
  term.distinct = 0;
  if (term.bytes.size() > SYMBOLS_SHORT)
    return;
  for (unsigned char c : term.bytes) {
    if (term.slot[c] < 0)
      term.slot[c] = int8_t(term.distinct++);
    term.slots.push_back(uint8_t(term.slot[c]));
  }
}

std::string symbols_fold(const char *text, size_t n, bool *ascii) {
  bool all_ascii = true;
  for (size_t i = 0; i < n && all_ascii; i++)
    all_ascii = (unsigned char)text[i] < 0x80;
  if (ascii != nullptr)
    *ascii = all_ascii;
  std::string fold;
  fold.reserve(n);
  if (all_ascii) {
    for (size_t i = 0; i < n; i++)
      fold += g_ascii_tolower(text[i]);
    return fold;
  }
  for (const char *p = text, *end = text + n; p < end; p = g_utf8_next_char(p)) {
    char buffer[8];
    int len = g_unichar_to_utf8(g_unichar_tolower(g_utf8_get_char(p)), buffer);
    fold.append(buffer, size_t(len));
  }
  return fold;
}

SymbolsMasks symbols_masks(const char *name, size_t name_len, const char *fold, size_t fold_len,
                           bool ascii) {
  SymbolsMasks masks{};
  for (size_t i = 0; i < name_len; i++)
    if (name[i] >= 'A' && name[i] <= 'Z')
      masks.capitals |= 1u << (name[i] - 'A');
  const auto *f = reinterpret_cast<const unsigned char *>(fold);
  for (size_t i = 0; i < fold_len; i++) {
    masks.chars |= symbols_char_bit(f[i]);
    if (i + 1 < fold_len)
      masks.pairs |= symbols_pair_bit(f[i], f[i + 1]);
  }
  if (ascii) {
    const auto *u = reinterpret_cast<const unsigned char *>(name);
    for (size_t i = 0; i < name_len; i++)
      if (match_is_start<AsciiClass>(u, name_len, i))
        masks.initials |= symbols_initial_bit(f[i]);
    return masks;
  }
  std::vector<gunichar> wide;
  symbols_decode(name, name_len, wide);
  const char *p = fold;
  for (size_t i = 0; i < wide.size() && p < fold + fold_len; i++, p = g_utf8_next_char(p))
    if (match_is_start<WideClass>(wide.data(), wide.size(), i))
      masks.initials |= symbols_initial_bit((unsigned char)*p);
  return masks;
}

std::vector<size_t> symbols_word_starts(const char *name, size_t n) {
  std::vector<size_t> starts;
  std::vector<gunichar> wide;
  symbols_decode(name, n, wide);
  const char *p = name;
  for (size_t i = 0; i < wide.size(); i++, p = g_utf8_next_char(p))
    if (match_is_start<WideClass>(wide.data(), wide.size(), i))
      starts.push_back(size_t(p - name));
  return starts;
}

SymbolsTier symbols_match_term(const SymbolsSubject &subject, const SymbolsTerm &term,
                               bool try_word, bool try_substring,
                               const std::vector<gunichar> &wide_name,
                               const std::vector<gunichar> &wide_cmp) {
  if (subject.ascii) {
    const auto *cmp = reinterpret_cast<const unsigned char *>(subject.cmp);
    const auto *q = reinterpret_cast<const unsigned char *>(term.bytes.data());
    size_t n = subject.cmp_len, m = term.bytes.size();
    if (m > n)
      return SYMBOLS_TIER_NONE;
    if (try_word && m <= SYMBOLS_SHORT) {
      if (match_words_ascii(reinterpret_cast<const unsigned char *>(subject.name), cmp, n, term))
        return SYMBOLS_TIER_WORD;
    } else if (try_word) {
      uint64_t starts[MATCH_WORDS];
      match_starts<AsciiClass>(reinterpret_cast<const unsigned char *>(subject.name),
                               subject.name_len, starts);
      if (match_words(cmp, n, starts, q, m))
        return SYMBOLS_TIER_WORD;
    }
    if (try_substring && memmem(cmp, n, q, m) != nullptr)
      return SYMBOLS_TIER_SUBSTRING;
    return SYMBOLS_TIER_NONE;
  }
  size_t n = wide_cmp.size(), m = term.wide.size();
  if (m > n)
    return SYMBOLS_TIER_NONE;
  if (try_word) {
    uint64_t starts[MATCH_WORDS];
    match_starts<WideClass>(wide_name.data(), wide_name.size(), starts);
    if (match_words(wide_cmp.data(), n, starts, term.wide.data(), m))
      return SYMBOLS_TIER_WORD;
  }
  if (try_substring && match_contains(wide_cmp.data(), n, term.wide.data(), m))
    return SYMBOLS_TIER_SUBSTRING;
  return SYMBOLS_TIER_NONE;
}
