/* How a name matches one word of a query: the case folding, the word starts
 * of a name, the prefilter masks and the word-boundary and substring tests. */
#ifndef HINTOR_SYMBOLS_MATCH_H
#define HINTOR_SYMBOLS_MATCH_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "layout.h"

/* The ranking tiers, best first. */
typedef enum {
  SYMBOLS_TIER_EXACT,     /* the name is the query */
  SYMBOLS_TIER_PREFIX,    /* the name begins with the query */
  SYMBOLS_TIER_WORD,      /* every query word matches at word starts of the name */
  SYMBOLS_TIER_SUBSTRING, /* every query word occurs in the name */
  SYMBOLS_TIER_NONE,
} SymbolsTier;

/* Folds text of n bytes (valid UTF-8) character by character to small case,
 * so that the fold has as many characters as the text; *ascii tells whether
 * the text is ASCII, where fold and text align byte for byte. */
std::string symbols_fold(const char *text, size_t n, bool *ascii);

/* The prefilter masks of a name and its fold. */
SymbolsMasks symbols_masks(const char *name, size_t name_len, const char *fold, size_t fold_len,
                           bool ascii);

/* The mask bit of one folded byte: one for each letter, digit and common
 * punctuation character, two for the other ASCII ones, and one for each
 * length of non-ASCII character (told by its first byte; the bytes that
 * follow it have none). */
inline uint64_t symbols_char_bit(unsigned char c) {
  static const char punctuation[] = "_-.: (),*%/'\"#<>=+&[]@$";
  if (c >= 'a' && c <= 'z')
    return uint64_t(1) << (c - 'a');
  if (c >= '0' && c <= '9')
    return uint64_t(1) << (26 + c - '0');
  if (c >= 0x80)
    return c >= 0xf0   ? uint64_t(1) << 63
           : c >= 0xe0 ? uint64_t(1) << 62
           : c >= 0xc0 ? uint64_t(1) << 61
                       : 0;
  const char *p = c != 0 ? strchr(punctuation, c) : nullptr;
  if (p != nullptr)
    return uint64_t(1) << (36 + (p - punctuation));
  return uint64_t(1) << (strchr("!?;", c) != nullptr ? 59 : 60);
}

/* The mask bit of a character that starts a word: a letter each, then
 * digits, non-ASCII and the rest. */
inline uint32_t symbols_initial_bit(unsigned char c) {
  if (c >= 'a' && c <= 'z')
    return 1u << (c - 'a');
  if (c >= '0' && c <= '9')
    return 1u << 26;
  return c >= 0x80 ? 1u << 27 : 1u << 28;
}

inline uint64_t symbols_pair_bit(unsigned char a, unsigned char b) {
  uint32_t h = (uint32_t(a) * 257u + b) * 0x9E3779B1u;
  return uint64_t(1) << (h >> 26);
}

/* Terms and names up to this many bytes are matched with one 64-bit word
 * per character class. */
constexpr size_t SYMBOLS_SHORT = 64;

/* One word of a query, ready to be compared: in small case unless the query
 * is matched with case (it holds a capital letter). */
struct SymbolsTerm {
  std::string bytes;          /* UTF-8 */
  std::vector<gunichar> wide; /* the same as characters */
  uint32_t chars = 0;
  /* For short ASCII names: each byte's place among the term's distinct
   * bytes (-1 when the term has none), and the term as such places. */
  int8_t slot[256];
  std::vector<uint8_t> slots;
  size_t distinct = 0;
};

/* Fills the term's fields from its bytes. */
void symbols_term_prepare(SymbolsTerm &term);

/* A name as the matcher sees it: cmp is the fold, or the name itself when
 * the query is matched with case. */
struct SymbolsSubject {
  const char *name;
  const char *cmp;
  size_t name_len, cmp_len;
  bool ascii;
};

/* SYMBOLS_TIER_WORD when the term matches at word starts of the subject
 * (each run of the term begins a word: "wshow" in "gtk_widget_show"),
 * SYMBOLS_TIER_SUBSTRING when it only occurs in it, else
 * SYMBOLS_TIER_NONE. try_word and try_substring say which tests the
 * prefilter left possible. wide_name and wide_cmp hold the subject as
 * characters when it is not ASCII (else unused). */
SymbolsTier symbols_match_term(const SymbolsSubject &subject, const SymbolsTerm &term,
                               bool try_word, bool try_substring,
                               const std::vector<gunichar> &wide_name,
                               const std::vector<gunichar> &wide_cmp);

/* The word starts of a name of n bytes as a list of byte offsets (for the
 * tests and for callers that mark matches). */
std::vector<size_t> symbols_word_starts(const char *name, size_t n);

/* Decodes valid UTF-8 into characters. */
void symbols_decode(const char *text, size_t n, std::vector<gunichar> &out);

#endif
