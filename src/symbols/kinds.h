/* The kinds of entry the search index holds: the symbol types of API books,
 * their pages, and manual page descriptions. */
#ifndef HINTOR_SYMBOLS_KINDS_H
#define HINTOR_SYMBOLS_KINDS_H

typedef enum {
  SYMBOLS_KIND_OTHER,
  SYMBOLS_KIND_FUNCTION,
  SYMBOLS_KIND_MACRO,
  SYMBOLS_KIND_STRUCT,
  SYMBOLS_KIND_UNION,
  SYMBOLS_KIND_ENUM,
  SYMBOLS_KIND_CONSTANT,
  SYMBOLS_KIND_TYPEDEF,
  SYMBOLS_KIND_VARIABLE,
  SYMBOLS_KIND_PROPERTY,
  SYMBOLS_KIND_SIGNAL,
  SYMBOLS_KIND_MEMBER,
  SYMBOLS_KIND_VFUNC,
  SYMBOLS_KIND_CLASS,
  SYMBOLS_KIND_INTERFACE,
  SYMBOLS_KIND_CALLBACK,
  SYMBOLS_KIND_PAGE,   /* a page of a book's text, not a symbol */
  SYMBOLS_KIND_MANUAL, /* the description of a manual page */
  SYMBOLS_N_KINDS
} SymbolsKind;

/* The kind's fixed English identifier ("function", "signal", ...): a static
 * string, never freed. Views translate their own labels from the kind. */
const char *symbols_kind_name(SymbolsKind kind);
/* The kind of a .devhelp2 keyword type attribute; SYMBOLS_KIND_OTHER when
 * unknown or NULL. */
SymbolsKind symbols_kind_from_devhelp(const char *type);

#endif
