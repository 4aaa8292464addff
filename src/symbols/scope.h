/* Scopes: a word and a colon before the query narrow it to one book, to
 * manual pages or a section of them, or to one kind of hit ("gtk4:
 * widget_show", "man3: printf", "sym: show", "text: crossing"). A word that
 * names no scope leaves the text as it was typed ("std::vector"). */
#ifndef HINTOR_SYMBOLS_SCOPE_H
#define HINTOR_SYMBOLS_SCOPE_H

#include <string>
#include <vector>

#include "index.h"

typedef enum {
  SYMBOLS_SCOPE_NONE,         /* no prefix: everything, as without scopes */
  SYMBOLS_SCOPE_BOOKS,        /* API books named by their directory or version */
  SYMBOLS_SCOPE_MANUAL,       /* manual pages ("man:"), or one section ("man3:") */
  SYMBOLS_SCOPE_INFO,         /* GNU Info manuals ("info:") */
  SYMBOLS_SCOPE_SYMBOLS,      /* API symbols ("sym:") */
  SYMBOLS_SCOPE_DESCRIPTIONS, /* manual page descriptions ("desc:") */
  SYMBOLS_SCOPE_TEXT,         /* page text ("text:") */
} SymbolsScopeKind;

struct SymbolsScope {
  SymbolsScopeKind kind = SYMBOLS_SCOPE_NONE;
  std::string word;        /* the prefix as typed, less its colon */
  std::string rest;        /* the text after the prefix, trimmed; the whole text without one */
  std::string section;     /* SYMBOLS_SCOPE_MANUAL: the section key, or "" for every section */
  std::vector<bool> books; /* SYMBOLS_SCOPE_BOOKS: the books searched, by number */
  std::vector<std::string> book_names; /* and their directory names, each once */
};

/* The longest scope word read; a longer one is text. */
constexpr size_t SYMBOLS_SCOPE_WORD_MAX = 64;

/* Reads the scope of typed: a word of letters, digits and "._+-", then a
 * colon that no second colon follows ("Gtk::Widget" has none), then the
 * text. The words "man", "man<section>", "info", "sym", "desc" and "text"
 * (any case) name their scopes; any other word names the API books whose
 * directory name it is, or whose version it is ("gtk4", "GTK4", "3.24"),
 * compared without regard to case: books read from a directory, never a
 * manual section nor a group of names that the index only lists (a
 * package's pages). Only the first prefix is read. */
SymbolsScope symbols_scope_read(const SymbolsIndex *index, const char *typed);

/* Whether a manual section key is the wanted one or one of its
 * subsections: "3" takes "3posix", never "30"; "" takes every key. */
bool symbols_scope_in_section(const std::string &key, const std::string &section);

/* What a name row of the index is, as a scope tells it: a package's page,
 * an API book, a manual page, a GNU Info manual. */
typedef enum {
  SYMBOLS_NAME_PACKAGE,
  SYMBOLS_NAME_BOOK,
  SYMBOLS_NAME_MANUAL,
  SYMBOLS_NAME_INFO,
} SymbolsNameKind;

/* Whether a scope admits a name row of kind, of the group (book directory
 * name) and the manual section key given (NULL reads as ""): every row
 * without a scope; with one, the books it names, the manual pages of its
 * section, the Info manuals; none for the other kinds, nor for page text. */
bool symbols_scope_admits_name(const SymbolsScope &scope, SymbolsNameKind kind, const char *group,
                               const char *section);

/* Whether a scope admits a page text hit of kind ("man", "info", ...), book
 * and section, as every search that reads page text narrows it. */
bool symbols_scope_admits_text(const SymbolsScope &scope, const char *kind, const char *book,
                               const char *section);

#endif
