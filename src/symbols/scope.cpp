/* Reading a scope prefix: the word, what it names in the index, and the
 * text after it. */
#include "scope.h"

#include <algorithm>
#include <cstring>

#include <glib.h>

#include "index_data.h"

namespace {

struct ScopeWord {
  const char *word;
  SymbolsScopeKind kind;
};

const ScopeWord SCOPE_KINDS[] = {
    {"man", SYMBOLS_SCOPE_MANUAL},  {"info", SYMBOLS_SCOPE_INFO},
    {"sym", SYMBOLS_SCOPE_SYMBOLS}, {"desc", SYMBOLS_SCOPE_DESCRIPTIONS},
    {"text", SYMBOLS_SCOPE_TEXT},
};

bool scope_word_char(char c) {
  return g_ascii_isalnum(c) || strchr("._+-", c) != nullptr;
}

std::string scope_trim(const char *start, const char *end) {
  while (start < end && g_ascii_isspace(*start))
    start++;
  while (end > start && g_ascii_isspace(end[-1]))
    end--;
  return std::string(start, end);
}

/* Whether a book is an API book: manual sections are books of the index
 * too, listed by key. */
bool scope_is_manual_book(const SymbolsIndex *index, uint16_t id) {
  auto found = index->sections.find(index->str(index->books[id].name));
  return found != index->sections.end() &&
         std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

/* Marks the API books the word names; false when none. */
bool scope_books(const SymbolsIndex *index, const std::string &word, SymbolsScope *scope) {
  bool found = false;
  for (size_t id = 0; id < index->books.size(); id++) {
    const SymbolsBookRec &book = index->books[id];
    if (g_ascii_strcasecmp(index->str(book.name), word.c_str()) != 0 &&
        g_ascii_strcasecmp(index->str(book.version), word.c_str()) != 0)
      continue;
    /* Nor is a group of names that the index only lists (a package's
     * pages, as the query engine holds them), whose book has no directory:
     * the Search tab reads such a word as text. */
    /* Nor is a group of names that the index only lists (a package's
     * pages, as the query engine holds them), whose book has no directory:
     * the Search tab reads such a word as text. */
    if (scope_is_manual_book(index, uint16_t(id)) || !g_path_is_absolute(index->str(book.dir)))
      continue;
    if (scope->books.size() <= id)
      scope->books.resize(id + 1, false);
    scope->books[id] = true;
    std::string name = index->str(book.name);
    if (std::find(scope->book_names.begin(), scope->book_names.end(), name) ==
        scope->book_names.end())
      scope->book_names.push_back(name);
    found = true;
  }
  return found;
}

} // namespace

SymbolsScope symbols_scope_read(const SymbolsIndex *index, const char *typed) {
  SymbolsScope scope;
  const char *text = typed != nullptr ? typed : "";
  const char *end = text + strlen(text);
  scope.rest = scope_trim(text, end);
  const char *start = text;
  while (start < end && g_ascii_isspace(*start))
    start++;
  const char *p = start;
  while (p < end && scope_word_char(*p))
    p++;
  if (p == start || p >= end || *p != ':' || (p + 1 < end && p[1] == ':') ||
      size_t(p - start) > SYMBOLS_SCOPE_WORD_MAX)
    return scope;
  std::string word(start, p);
  std::string rest = scope_trim(p + 1, end);
  SymbolsScopeKind kind = SYMBOLS_SCOPE_NONE;
  for (const ScopeWord &w : SCOPE_KINDS)
    if (g_ascii_strcasecmp(word.c_str(), w.word) == 0)
      kind = w.kind;
  std::string section;
  if (kind == SYMBOLS_SCOPE_NONE && word.size() > 3 &&
      g_ascii_strncasecmp(word.c_str(), "man", 3) == 0) {
    /* "man3", "man3ssl": a section the index holds, or one by its number. */
    std::string key = word.substr(3);
    bool plain = std::all_of(key.begin(), key.end(), [](char c) { return g_ascii_isalnum(c); });
    if (plain && (g_ascii_isdigit(key[0]) ||
                  (index != nullptr && symbols_index_section(index, key.c_str(), nullptr)))) {
      kind = SYMBOLS_SCOPE_MANUAL;
      section = key;
    }
  }
  if (kind == SYMBOLS_SCOPE_NONE) {
    if (index == nullptr || !scope_books(index, word, &scope))
      return scope;
    kind = SYMBOLS_SCOPE_BOOKS;
  }
  scope.kind = kind;
  scope.word = word;
  scope.rest = rest;
  scope.section = section;
  return scope;
}

bool symbols_scope_in_section(const std::string &key, const std::string &section) {
  if (key.compare(0, section.size(), section) != 0)
    return false;
  return key.size() == section.size() || section.empty() ||
         !(g_ascii_isdigit(key[section.size()]) && g_ascii_isdigit(section.back()));
}

bool symbols_scope_admits_text(const SymbolsScope &scope, const char *kind, const char *book,
                               const char *section) {
  switch (scope.kind) {
  case SYMBOLS_SCOPE_NONE:
  case SYMBOLS_SCOPE_TEXT:
    return true;
  case SYMBOLS_SCOPE_BOOKS:
    for (const std::string &name : scope.book_names)
      if (g_ascii_strcasecmp(name.c_str(), book) == 0)
        return true;
    return false;
  case SYMBOLS_SCOPE_MANUAL:
    return strcmp(kind, "man") == 0 && symbols_scope_in_section(section, scope.section);
  case SYMBOLS_SCOPE_INFO:
    return strcmp(kind, "info") == 0;
  case SYMBOLS_SCOPE_SYMBOLS:
  case SYMBOLS_SCOPE_DESCRIPTIONS:
    return false;
  }
  return false;
}

bool symbols_scope_admits_name(const SymbolsScope &scope, SymbolsNameKind kind, const char *group,
                               const char *section) {
  switch (scope.kind) {
  case SYMBOLS_SCOPE_NONE:
    return true;
  case SYMBOLS_SCOPE_BOOKS:
    if (kind != SYMBOLS_NAME_BOOK || group == nullptr)
      return false;
    for (const std::string &name : scope.book_names)
      if (g_ascii_strcasecmp(name.c_str(), group) == 0)
        return true;
    return false;
  case SYMBOLS_SCOPE_MANUAL:
    return kind == SYMBOLS_NAME_MANUAL &&
           symbols_scope_in_section(section != nullptr ? section : "", scope.section);
  case SYMBOLS_SCOPE_INFO:
    return kind == SYMBOLS_NAME_INFO;
  case SYMBOLS_SCOPE_TEXT:
    /* Page text is no row's, but the name rows still read the text. */
  case SYMBOLS_SCOPE_SYMBOLS:
  case SYMBOLS_SCOPE_DESCRIPTIONS:
    return false;
  }
  return false;
}
