/* Kind identifiers and the .devhelp2 type attribute values they come from. */
#include "kinds.h"

#include <cstring>

namespace {

/* In the order of SymbolsKind; the identifiers are also the .devhelp2 type
 * values where such a value exists. */
const char *const KINDS_NAMES[SYMBOLS_N_KINDS] = {
    "other",    "function", "macro",     "struct",   "union",  "enum",
    "constant", "typedef",  "variable",  "property", "signal", "member",
    "vfunc",    "class",    "interface", "callback", "page",   "manual",
};

} // namespace

const char *symbols_kind_name(SymbolsKind kind) {
  return kind >= 0 && kind < SYMBOLS_N_KINDS ? KINDS_NAMES[kind] : KINDS_NAMES[0];
}

SymbolsKind symbols_kind_from_devhelp(const char *type) {
  if (type == nullptr)
    return SYMBOLS_KIND_OTHER;
  /* gtk-doc writes "method" for D-Bus methods, which read as functions. */
  if (strcmp(type, "method") == 0)
    return SYMBOLS_KIND_FUNCTION;
  for (int kind = SYMBOLS_KIND_FUNCTION; kind <= SYMBOLS_KIND_CALLBACK; kind++)
    if (strcmp(type, KINDS_NAMES[kind]) == 0)
      return SymbolsKind(kind);
  return SYMBOLS_KIND_OTHER;
}
