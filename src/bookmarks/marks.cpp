/* The records of bookmarks and history and the cleaning of titles. */
#include "marks.h"

#include <cstring>

namespace {

/* Embedding and override marks that would turn the text around them. */
bool marks_is_bidi_control(gunichar c) {
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c;
}

// The bytes are read as unsigned: with a signed char, none would compare as 0x80 or above.
bool marks_is_ascii(const std::string &text) {
  for (unsigned char c : text)
    if (c >= 0x80)
      return false;
  return true;
}

} // namespace

std::string marks_clean_title(const char *title) {
  if (title == nullptr)
    return "";
  /* A huge title is cut before anything else looks at it: four bytes for
   * each character kept is enough. */
  size_t length = strnlen(title, MARKS_TITLE_MAX_BYTES * 4);
  // The cut above may fall inside a character. The broken bytes are replaced here, so that the
  // loop can step by whole characters.
  g_autofree char *valid = g_utf8_make_valid(title, gssize(length));
  std::string clean;
  // A space is owed rather than written, and goes in only before the next kept character: a run
  // becomes one space and none is left at the end.
  bool space = false;
  for (const char *p = valid; *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (marks_is_bidi_control(c))
      continue;
    if (g_unichar_iscntrl(c) || g_unichar_isspace(c) || c == 0x2028 || c == 0x2029) {
      space = !clean.empty();
      continue;
    }
    const char *next = g_utf8_next_char(p);
    size_t bytes = size_t(next - p);
    // The owed space counts too: with 1023 bytes kept, a space and a one-byte letter would make
    // 1025, so the title ends at 1023.
    if (clean.size() + (space ? 1 : 0) + bytes > MARKS_TITLE_MAX_BYTES)
      break;
    if (space)
      clean += ' ';
    space = false;
    clean.append(p, bytes);
  }
  return clean;
}

bool marks_address_ok(const char *address) {
  if (address == nullptr || address[0] == '\0')
    return false;
  // Looking one byte past the limit is enough to tell that an address is too long.
  size_t length = strnlen(address, MARKS_ADDRESS_MAX_BYTES + 1);
  if (length > MARKS_ADDRESS_MAX_BYTES || !g_utf8_validate(address, gssize(length), nullptr))
    return false;
  for (const char *p = address; *p != '\0'; p = g_utf8_next_char(p))
    if (g_unichar_iscntrl(g_utf8_get_char(p)))
      return false;
  return true;
}

std::string marks_fold(const char *text) {
  std::string plain = text != nullptr ? text : "";
  if (marks_is_ascii(plain)) {
    for (char &c : plain)
      c = g_ascii_tolower(c);
    return plain;
  }
  g_autofree char *folded = g_utf8_casefold(plain.c_str(), -1);
  return folded;
}

std::string marks_key(const std::string &title, const std::string &address) {
  // The line break keeps a one-line query from matching across the two: "ab" and "cd" give
  // "ab\ncd", where "bc" is not found.
  return marks_fold((title + "\n" + address).c_str());
}

MarkEntry marks_entry(const std::string &address, const char *title, gint64 time) {
  MarkEntry entry;
  entry.address = address;
  entry.title = marks_clean_title(title);
  entry.time = time;
  entry.key = marks_key(entry.title, entry.address);
  return entry;
}

long marks_find(const MarkList &list, const std::string &address) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].address == address)
      return long(i);
  return -1;
}

bool marks_match(const MarkEntry &entry, const std::string &folded_query) {
  // An empty query matches every entry.
  return entry.key.find(folded_query) != std::string::npos;
}
