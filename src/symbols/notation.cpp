/* Reading the notation of a query: a few forms tried in turn on the trimmed
 * text, each answering the words to match and what they are matched in. */
#include "notation.h"

#include <algorithm>
#include <cstring>

#include <glib.h>

#include "index_data.h"

namespace {

// Takes ASCII letters and digits only, whatever the locale, so a byte of a non-ASCII character
// ends up outside every C name.
bool query_ident_char(char c) {
  return g_ascii_isalnum(c) || c == '_';
}

// Empty text is refused, so a caller may read the first character of whatever passes, as
// symbols_query_c_name does with its last part.
bool query_is_ident(const std::string &text) {
  if (text.empty() || g_ascii_isdigit(text[0]))
    return false;
  return std::all_of(text.begin(), text.end(), query_ident_char);
}

/* A manual page's name: anything but white space and parentheses. */
bool query_is_page_name(const std::string &text) {
  if (text.empty())
    return false;
  for (unsigned char c : text)
    if (g_ascii_isspace(c) || c == '(' || c == ')')
      return false;
  return true;
}

bool query_is_section_word(const std::string &text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isalnum(c); });
}

// The end never moves before start, so text of nothing but white space gives "".
std::string query_trim(const char *text) {
  const char *start = text, *end = text + strlen(text);
  while (start < end && g_ascii_isspace(*start))
    start++;
  while (end > start && g_ascii_isspace(end[-1]))
    end--;
  return std::string(start, end);
}

/* "ListBox" as "list_box", "GLArea" as "gl_area", "show" as it is. */
std::string query_snake(const std::string &part) {
  std::string out;
  for (size_t i = 0; i < part.size(); i++) {
    char c = part[i];
    bool upper = g_ascii_isupper(c);
    // A capital opens a word after a small letter or digit, or as the last of a run of capitals
    // that a small letter follows. In "GLArea" the L gets no underscore, as a capital follows it,
    // but the A does, as "r" follows: "gl_area". A run at the end stays whole: "IO" gives "io".
    if (upper && i > 0 &&
        (g_ascii_islower(part[i - 1]) || g_ascii_isdigit(part[i - 1]) ||
         (g_ascii_isupper(part[i - 1]) && i + 1 < part.size() && g_ascii_islower(part[i + 1]))))
      out += '_';
    out += g_ascii_tolower(c);
  }
  return out;
}

/* "name(section)": true with the two parts. */
bool query_split_parens(const std::string &text, std::string *name, std::string *inside) {
  // The shortest form is one character and "()". On false neither output is written.
  if (text.size() < 3 || text.back() != ')')
    return false;
  // The last parenthesis opens the section. For "printf(3)" it stands at 6 of 9 bytes, which
  // leaves 9 - 6 - 2 = 1 byte inside. The name is trimmed, so "printf (3)" reads the same, but the
  // inside is not.
  size_t open = text.rfind('(');
  if (open == std::string::npos || open == 0)
    return false;
  *name = query_trim(text.substr(0, open).c_str());
  *inside = text.substr(open + 1, text.size() - open - 2);
  return true;
}

/* The manual forms, after "man:" or without it: "name(section)" and "name
 * section". True when the text is one of them. */
bool query_read_manual(const SymbolsIndex *index, const std::string &text, SymbolsQuery *query) {
  std::string name, inside;
  // A key that begins with a digit is taken even if the index lacks it; one of letters must be
  // held by the index. Thus "main(void)" normally falls through to query_read_c.
  if (query_split_parens(text, &name, &inside) && query_is_page_name(name) &&
      query_is_section_word(inside) &&
      (g_ascii_isdigit(inside[0]) || symbols_index_section(index, inside.c_str(), nullptr))) {
    query->text = name;
    query->section = inside;
    return true;
  }
  // Exactly one space is allowed, and here even a numeric key must be in the index, since two
  // plain words may just as well be a search for both.
  size_t space = text.find(' ');
  if (space != std::string::npos && text.find(' ', space + 1) == std::string::npos) {
    std::string page = text.substr(0, space), key = text.substr(space + 1);
    if (query_is_page_name(page) && query_is_section_word(key) &&
        symbols_index_section(index, key.c_str(), nullptr)) {
      query->text = page;
      query->section = key;
      return true;
    }
  }
  return false;
}

/* C's own notation around a name: "gtk_widget_show ()", "struct GtkWidget". */
bool query_read_c(const std::string &text, SymbolsQuery *query) {
  std::string name, inside;
  if (query_split_parens(text, &name, &inside) && query_is_ident(name) &&
      (inside.empty() || inside == "void")) {
    query->text = name;
    return true;
  }
  // The space belongs to the keyword, so that "structure" is not cut into "struct" and a name.
  for (const char *keyword : {"struct ", "union ", "enum "}) {
    size_t n = strlen(keyword);
    if (text.compare(0, n, keyword) == 0 && query_is_ident(query_trim(text.c_str() + n))) {
      query->text = query_trim(text.c_str() + n);
      return true;
    }
  }
  return false;
}

} // namespace

std::string symbols_query_c_name(const std::string &dotted) {
  /* A namespace or type first, with a capital; never "printf.h". */
  if (dotted.empty() || !g_ascii_isupper(dotted[0]) || dotted.find('.') == std::string::npos)
    return "";
  size_t colon = dotted.find(':');
  std::string path = dotted.substr(0, colon);
  std::string member = colon != std::string::npos ? dotted.substr(colon) : "";
  if (!member.empty()) {
    /* ":visible" or "::destroy", after a type. */
    size_t colons = member.compare(0, 2, "::") == 0 ? 2 : 1;
    // A third colon fails the character test below, while the hyphen lets "::size-allocate"
    // through.
    std::string rest = member.substr(colons);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(),
                                     [](char c) { return query_ident_char(c) || c == '-'; }))
      return "";
  }
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t dot = path.find('.', start);
    // For the last part dot is npos; the count is then larger than what remains and substr stops
    // at the end of the path.
    parts.push_back(path.substr(start, dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  /* What is typed so far: "Gtk.Widget." reads as "Gtk.Widget". */
  if (parts.size() > 1 && parts.back().empty() && member.empty())
    parts.pop_back();
  // This also refuses the empty parts of "Gtk..Widget", and so guarantees that parts.back()[0]
  // below is a real character.
  for (const std::string &part : parts)
    if (!query_is_ident(part))
      return "";
  // A member makes the path a type whatever the case of its last part.
  bool type_last = !member.empty() || g_ascii_isupper(parts.back()[0]);
  std::string out;
  if (type_last) {
    /* A type: the C type joins the parts, "GtkListBox". */
    for (const std::string &part : parts)
      out += part;
    return out + member;
  }
  // Only the parts before the last are turned to snake case; the last is kept as typed.
  // "Gtk.ListBox.append" gives "gtk", "_list_box" and "_append".
  for (size_t i = 0; i < parts.size(); i++)
    out += (i > 0 ? "_" : "") + (i + 1 < parts.size() ? query_snake(parts[i]) : parts[i]);
  return out;
}

SymbolsQuery symbols_query_read(const SymbolsIndex *index, const char *typed, unsigned classes) {
  SymbolsQuery query;
  query.classes = classes;
  query.scope = symbols_scope_read(index, typed);
  std::string text = query.scope.rest;
  query.text = text;
  switch (query.scope.kind) {
  case SYMBOLS_SCOPE_NONE:
    break;
  case SYMBOLS_SCOPE_MANUAL:
  case SYMBOLS_SCOPE_DESCRIPTIONS:
    query.classes &= SYMBOLS_CLASS_MANUAL;
    /* The section of "man3:" unless the text names its own. */
    if (!query_read_manual(index, text, &query))
      query.text = text;
    // A section in the text wins over the scope's: "man3: printf(1)" looks in section 1.
    if (query.section.empty())
      query.section = query.scope.section;
    return query;
  case SYMBOLS_SCOPE_INFO:
  case SYMBOLS_SCOPE_TEXT:
    /* No symbol nor description is of these. */
    query.classes = 0;
    return query;
  case SYMBOLS_SCOPE_BOOKS:
  case SYMBOLS_SCOPE_SYMBOLS:
    query.classes &= SYMBOLS_CLASS_API;
    if (query_read_c(text, &query))
      return query;
    break;
  }
  // Tried before the C forms, and only without a scope: under a book or "sym:" scope a trailing
  // "3" is just another word.
  if (query.scope.kind == SYMBOLS_SCOPE_NONE && query_read_manual(index, text, &query)) {
    query.classes &= SYMBOLS_CLASS_MANUAL;
    return query;
  }
  if (query_read_c(text, &query))
    return query;
  if (text.find(' ') == std::string::npos) {
    std::string c_name = symbols_query_c_name(text);
    if (!c_name.empty()) {
      // The search matches the C name, while the dotted form is kept for the alias lookup in
      // symbols_query_run.
      query.text = c_name;
      query.dotted = text;
    }
  }
  return query;
}

size_t symbols_query_run(SymbolsSearch *search, const SymbolsIndex *index, const char *typed,
                         unsigned classes, const char *preferred_dir, SymbolsHit *hits,
                         size_t max_hits) {
  if (index == nullptr || typed == nullptr || max_hits == 0)
    return 0;
  SymbolsQuery query = symbols_query_read(index, typed, classes);
  if ((query.classes & SYMBOLS_CLASS_ALL) == 0)
    return 0;
  std::vector<bool> books = query.scope.books;
  // A section and a scope's books never meet: the scopes that name books return or go on without
  // reading a manual form, so books is still empty here when a section is given.
  if (!query.section.empty() && !symbols_index_section(index, query.section.c_str(), &books))
    return 0;
  size_t n = 0;
  if (!query.dotted.empty() && (query.classes & SYMBOLS_CLASS_API) != 0) {
    std::vector<uint32_t> ids;
    symbols_index_aliases(index, query.dotted.c_str(), &ids);
    for (size_t i = 0; i < ids.size() && n < max_hits; i++) {
      SymbolsEntry entry;
      // An entry that can't be read counts as book -1, which a set of books shuts out; without a
      // set it is kept.
      int book = symbols_index_entry(index, ids[i], &entry) == 0
                     ? symbols_index_book(index, entry.book_dir)
                     : -1;
      /* A scope's books only. */
      if (!books.empty() && (book < 0 || size_t(book) >= books.size() || !books[size_t(book)]))
        continue;
      hits[n++] = {ids[i], SYMBOLS_TIER_EXACT};
    }
  }
  // The full max_hits are asked for although aliases may already fill some places, because found
  // hits can repeat them. With max_hits 10 and 2 aliases that are both found again, the other 8
  // still fill the list; asking for 8 could leave only 6.
  std::vector<SymbolsHit> found(max_hits);
  size_t m = symbols_search_run_books(search, index, query.text.c_str(), query.classes,
                                      books.empty() ? nullptr : &books, preferred_dir, found.data(),
                                      max_hits);
  // Fixed before the merge, so each found hit is compared with the aliases alone and not with the
  // hits added after them.
  size_t aliased = n;
  for (size_t i = 0; i < m && n < max_hits; i++) {
    bool seen = false;
    for (size_t j = 0; j < aliased && !seen; j++)
      seen = hits[j].entry == found[i].entry;
    if (!seen)
      hits[n++] = found[i];
  }
  return n;
}
