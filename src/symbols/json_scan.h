/* A first pass over JSON text before json-glib sees it. json-glib's parser
 * recurses once per level of nesting, so a deep file would overflow the
 * stack of the thread reading it: the pass counts brackets outside strings
 * and stops at a bound. It also finds the elements of a member's array, so
 * that a large index can be parsed one element at a time. */
#ifndef HINTOR_SYMBOLS_JSON_SCAN_H
#define HINTOR_SYMBOLS_JSON_SCAN_H

#include <cstddef>
#include <vector>

/* The deepest nesting of arrays and objects that is handed to json-glib. */
constexpr int SYMBOLS_JSON_MAX_DEPTH = 256;

enum SymbolsJsonCheck {
  SYMBOLS_JSON_OK,       /* nesting within the bound */
  SYMBOLS_JSON_TOO_DEEP, /* nested deeper than the bound */
  SYMBOLS_JSON_NOT_JSON, /* brackets that do not pair, a string not ended, a bad
                          * escape, or a byte JSON has no use for outside strings */
};

/* Checks length bytes of text, in one pass and constant stack. Outside
 * strings only JSON's own bytes are let through (white space, brackets,
 * ':', ',', '"', digits, letters, '+', '-', '.'), so that no comment or
 * other quoting that json-glib would take can hide a bracket from the
 * count; strings take JSON's escapes only, and no NUL. *depth (may be NULL)
 * is set to the deepest nesting seen, 0 for a lone value. */
SymbolsJsonCheck symbols_json_check(const char *text, size_t length, int max_depth, int *depth);

/* A stretch of the text. */
struct SymbolsJsonSpan {
  size_t start, length;
};

/* In checked text whose top level is an object, the elements of the array
 * that is its first member named member (written without escapes): at most
 * max spans appended to *spans, *more (may be NULL) telling whether more
 * elements followed. Answers false when the text has no such member, or it
 * is no array, or the text around it is not of JSON's shape. */
bool symbols_json_member_elements(const char *text, size_t length, const char *member, size_t max,
                                  std::vector<SymbolsJsonSpan> *spans, bool *more);

/* In checked text whose top level is an object, the value of its first
 * member named member, whatever its type; false when there is none. */
bool symbols_json_member_value(const char *text, size_t length, const char *member,
                               SymbolsJsonSpan *span);

#endif
