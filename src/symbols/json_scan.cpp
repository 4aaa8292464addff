/* The first pass: a byte loop with an explicit stack of open brackets, no
 * recursion, and a walk over the top-level object's members that skips
 * every value it is not after by the same rules. */
#include "json_scan.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t JSON_NONE = size_t(-1);

bool json_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* The bytes of numbers and of true, false and null. */
bool json_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
         c == '-' || c == '.';
}

bool json_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/* The position after the string that opens at text[at], or JSON_NONE when it
 * does not end, holds a NUL or an escape JSON does not have. */
size_t json_string_end(const char *text, size_t length, size_t at) {
  // The scan starts past the opening quote, so at must be the position of that quote.
  for (size_t i = at + 1; i < length;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"')
      return i + 1;
    if (c == '\0')
      return JSON_NONE;
    if (c != '\\') {
      i++;
      continue;
    }
    if (i + 1 >= length)
      return JSON_NONE;
    // strchr also finds the terminating NUL of its set, so a NUL after the backslash is ruled out
    // by its own test below.
    char escape = text[i + 1];
    if (escape == 'u') {
      if (i + 5 >= length)
        return JSON_NONE;
      for (size_t k = i + 2; k < i + 6; k++)
        if (!json_hex(static_cast<unsigned char>(text[k])))
          return JSON_NONE;
      i += 6;
    } else if (escape != '\0' && strchr("\"\\/bfnrt", escape) != nullptr) {
      i += 2;
    } else {
      return JSON_NONE;
    }
  }
  return JSON_NONE;
}

size_t json_skip_space(const char *text, size_t length, size_t at) {
  while (at < length && json_space(static_cast<unsigned char>(text[at])))
    at++;
  return at;
}

/* The position after the value that begins at text[at], or JSON_NONE. */
size_t json_value_end(const char *text, size_t length, size_t at) {
  if (at >= length)
    return JSON_NONE;
  unsigned char first = static_cast<unsigned char>(text[at]);
  if (first == '"')
    return json_string_end(text, length, at);
  if (first == '[' || first == '{') {
    // One counter serves both bracket types, since the text has passed symbols_json_check and its
    // brackets are known to pair. In [{"a":"]"},1] it goes 1, 2, 1, 0 and the value ends after the
    // last bracket.
    size_t open = 0;
    for (size_t i = at; i < length;) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '"') {
        // Jumping over the whole string keeps brackets inside it out of the count.
        i = json_string_end(text, length, i);
        if (i == JSON_NONE)
          return JSON_NONE;
        continue;
      }
      if (c == '[' || c == '{') {
        open++;
      } else if (c == ']' || c == '}') {
        if (--open == 0)
          return i + 1;
      }
      i++;
    }
    return JSON_NONE;
  }
  size_t end = at;
  while (end < length && json_word_byte(static_cast<unsigned char>(text[end])))
    end++;
  // No word byte at all means no value, as when a comma stands where a value should; "-1.5," ends
  // at its comma.
  return end > at ? end : JSON_NONE;
}

} // namespace

// The nesting and the bytes are checked, not the grammar: "1 2" or ",," still gives
// SYMBOLS_JSON_OK, so callers must expect a later parse to fail.
SymbolsJsonCheck symbols_json_check(const char *text, size_t length, int max_depth, int *depth) {
  size_t bound = size_t(std::max(max_depth, 0));
  std::vector<char> open;
  size_t deepest = 0;
  SymbolsJsonCheck verdict = SYMBOLS_JSON_OK;
  for (size_t i = 0; i < length && verdict == SYMBOLS_JSON_OK;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      // On failure i becomes JSON_NONE, but the verdict ends the loop before i is used as an index
      // again.
      i = json_string_end(text, length, i);
      if (i == JSON_NONE)
        verdict = SYMBOLS_JSON_NOT_JSON;
      continue;
    }
    if (c == '[' || c == '{') {
      // Testing before the push keeps the stack at bound entries at most. With a bound of 256 the
      // 257th open bracket stops the pass, and the depth reported is 257 however deep the text
      // goes on.
      if (open.size() >= bound) {
        deepest = bound + 1;
        verdict = SYMBOLS_JSON_TOO_DEEP;
        break;
      }
      open.push_back(char(c));
      deepest = std::max(deepest, open.size());
    } else if (c == ']' || c == '}') {
      // The stack remembers which bracket opened, so "[}" is refused, as is a closing bracket with
      // nothing open.
      if (open.empty() || open.back() != (c == ']' ? '[' : '{'))
        verdict = SYMBOLS_JSON_NOT_JSON;
      else
        open.pop_back();
    } else if (!json_space(c) && c != ':' && c != ',' && !json_word_byte(c)) {
      verdict = SYMBOLS_JSON_NOT_JSON;
    }
    i++;
  }
  if (verdict == SYMBOLS_JSON_OK && !open.empty())
    verdict = SYMBOLS_JSON_NOT_JSON;
  if (depth != nullptr)
    *depth = int(deepest);
  return verdict;
}

namespace {

/* Where the value of the top-level object's first member named member
 * begins, or JSON_NONE. */
size_t json_member_start(const char *text, size_t length, const char *member) {
  size_t member_length = strlen(member);
  size_t i = json_skip_space(text, length, 0);
  if (i >= length || text[i] != '{')
    return JSON_NONE;
  i++;
  for (;;) {
    i = json_skip_space(text, length, i);
    if (i >= length || text[i] != '"')
      return JSON_NONE;
    size_t key_end = json_string_end(text, length, i);
    if (key_end == JSON_NONE)
      return JSON_NONE;
    // The two quotes are taken off the length: a key "ab" at 10 ends at 14, leaving 2. Raw bytes
    // are compared, so a key written with escapes does not match its decoded name.
    bool wanted =
        key_end - i - 2 == member_length && memcmp(text + i + 1, member, member_length) == 0;
    i = json_skip_space(text, length, key_end);
    if (i >= length || text[i] != ':')
      return JSON_NONE;
    i = json_skip_space(text, length, i + 1);
    if (wanted)
      return i < length ? i : JSON_NONE;
    // The value is skipped whole, so a member of the same name nested inside it is never mistaken
    // for a top-level one.
    i = json_value_end(text, length, i);
    if (i == JSON_NONE)
      return JSON_NONE;
    i = json_skip_space(text, length, i);
    // The closing brace also ends up here: the members ran out without a match.
    if (i >= length || text[i] != ',')
      return JSON_NONE;
    i++;
  }
}

} // namespace

bool symbols_json_member_value(const char *text, size_t length, const char *member,
                               SymbolsJsonSpan *span) {
  size_t i = json_member_start(text, length, member);
  if (i == JSON_NONE)
    return false;
  size_t end = json_value_end(text, length, i);
  if (end == JSON_NONE)
    return false;
  *span = {i, end - i};
  return true;
}

// Spans are appended as they are found, so an answer of false can leave some already in *spans;
// existing contents are not cleared.
bool symbols_json_member_elements(const char *text, size_t length, const char *member, size_t max,
                                  std::vector<SymbolsJsonSpan> *spans, bool *more) {
  if (more != nullptr)
    *more = false;
  size_t i = json_member_start(text, length, member);
  if (i == JSON_NONE)
    return false;
  if (i >= length || text[i] != '[')
    return false;
  i = json_skip_space(text, length, i + 1);
  // An empty array is a success with no spans, and has to be caught here because the loop expects
  // a value first.
  if (i < length && text[i] == ']')
    return true;
  for (size_t taken = 0;; taken++) {
    // This is reached only before a further element, after the opening bracket or a comma. With
    // max 2, [1,2,3] stops here with *more set, while [1,2] returns at its bracket with *more
    // false.
    if (taken == max) {
      if (more != nullptr)
        *more = true;
      return true;
    }
    size_t end = json_value_end(text, length, i);
    if (end == JSON_NONE)
      return false;
    spans->push_back({i, end - i});
    i = json_skip_space(text, length, end);
    if (i >= length)
      return false;
    if (text[i] == ']')
      return true;
    if (text[i] != ',')
      return false;
    // A comma must be followed by a value: in [1,] the next json_value_end finds none at the
    // bracket and the answer is false.
    i = json_skip_space(text, length, i + 1);
  }
}
