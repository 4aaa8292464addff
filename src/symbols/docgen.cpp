/* The gi-docgen index reader: one table from symbol type to page prefix,
 * kind and naming, checked against the books gi-docgen writes. */
#include "docgen.h"

#include <cstring>
#include <unordered_map>

#include <glib/gi18n-lib.h>
#include <json-glib/json-glib.h>

#include "devhelp.h"
#include "input.h"
#include "report.h"

namespace {

// How the shown name is put together; the switch in symbols_read_docgen has one case for each.
enum DocgenNaming {
  DOCGEN_CTYPE,    /* the C type: "PangoContext" */
  DOCGEN_IDENT,    /* the C identifier: "pango_context_new" */
  DOCGEN_PROPERTY, /* owner's C type ":" name */
  DOCGEN_SIGNAL,   /* owner's C type "::" name */
  DOCGEN_MEMBER,   /* owner's C type "." name */
  DOCGEN_TITLE,    /* the name itself: a text page's title */
};

// One row of the table. prefix and owned decide the link in symbols_docgen_link, while kind and
// naming decide the record in symbols_read_docgen.
struct DocgenType {
  const char *type;
  const char *prefix; /* of the page's file name; NULL: the symbol's href */
  bool owned;         /* the page names the owning type too */
  SymbolsKind kind;
  DocgenNaming naming;
};

/* Page prefixes as gi-docgen's templates write them. */
const DocgenType DOCGEN_TYPES[] = {
    {"alias", "alias", false, SYMBOLS_KIND_TYPEDEF, DOCGEN_CTYPE},
    {"bitfield", "flags", false, SYMBOLS_KIND_ENUM, DOCGEN_CTYPE},
    {"callback", "callback", false, SYMBOLS_KIND_CALLBACK, DOCGEN_CTYPE},
    {"class", "class", false, SYMBOLS_KIND_CLASS, DOCGEN_CTYPE},
    {"constant", "const", false, SYMBOLS_KIND_CONSTANT, DOCGEN_IDENT},
    {"content", nullptr, false, SYMBOLS_KIND_PAGE, DOCGEN_TITLE},
    {"ctor", "ctor", true, SYMBOLS_KIND_FUNCTION, DOCGEN_IDENT},
    {"domain", "error", false, SYMBOLS_KIND_ENUM, DOCGEN_CTYPE},
    {"enum", "enum", false, SYMBOLS_KIND_ENUM, DOCGEN_CTYPE},
    {"function", "func", false, SYMBOLS_KIND_FUNCTION, DOCGEN_IDENT},
    {"function_macro", "func", false, SYMBOLS_KIND_MACRO, DOCGEN_IDENT},
    {"interface", "iface", false, SYMBOLS_KIND_INTERFACE, DOCGEN_CTYPE},
    {"method", "method", true, SYMBOLS_KIND_FUNCTION, DOCGEN_IDENT},
    {"property", "property", true, SYMBOLS_KIND_PROPERTY, DOCGEN_PROPERTY},
    {"record", "struct", false, SYMBOLS_KIND_STRUCT, DOCGEN_CTYPE},
    {"signal", "signal", true, SYMBOLS_KIND_SIGNAL, DOCGEN_SIGNAL},
    {"type_func", "type_func", true, SYMBOLS_KIND_FUNCTION, DOCGEN_IDENT},
    {"union", "union", false, SYMBOLS_KIND_UNION, DOCGEN_CTYPE},
    {"vfunc", "vfunc", true, SYMBOLS_KIND_VFUNC, DOCGEN_MEMBER},
};

// Matches the type exactly. A null answer, for a missing or unknown type, makes the callers give
// no link and skip the symbol.
const DocgenType *docgen_type(const char *type) {
  if (type == nullptr)
    return nullptr;
  for (const DocgenType &t : DOCGEN_TYPES)
    if (strcmp(t.type, type) == 0)
      return &t;
  return nullptr;
}

/* A name that can stand in a file name of the book's directory. */
bool docgen_plain(const char *name) {
  if (name == nullptr || *name == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    return false;
  // Refuses spaces, control characters and what has a meaning in a path or a link, such as a slash
  // or "#". The cast keeps bytes above 127 from counting as negative, so non-ASCII letters pass.
  for (const char *p = name; *p != '\0'; p++)
    if ((unsigned char)*p <= ' ' || strchr("/\\#?%:", *p) != nullptr)
      return false;
  return true;
}

// Null when the member is missing, is JSON null or is not a string. The text belongs to the JSON
// tree and lasts only as long as the parser, so callers copy what they keep.
const char *docgen_string(JsonObject *object, const char *member) {
  JsonNode *node = json_object_get_member(object, member);
  if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node) ||
      json_node_get_value_type(node) != G_TYPE_STRING)
    return nullptr;
  return json_node_get_string(node);
}

} // namespace

// Joins prefix, owner and name with dots: method "show" of "Widget" gives
// "method.Widget.show.html", class "Widget" gives "class.Widget.html". An empty string means that
// no link can be formed.
std::string symbols_docgen_link(const char *type, const char *name, const char *type_name,
                                const char *href) {
  const DocgenType *t = docgen_type(type);
  if (t == nullptr)
    return "";
  // A text page has no prefix, so its href is handed back unchecked; the sink judges the link
  // later.
  if (t->prefix == nullptr)
    return href != nullptr ? href : "";
  // type_name matters only for types whose page names the owner; for the others it may be null.
  if (!docgen_plain(name) || (t->owned && !docgen_plain(type_name)))
    return "";
  std::string link = t->prefix;
  if (t->owned)
    link += std::string(".") + type_name;
  return link + "." + name + ".html";
}

int symbols_read_docgen(const char *path, std::vector<SymbolsRecord> *records) {
  std::string data;
  bool capped = false;
  g_autoptr(GError) error = nullptr;
  if (symbols_input_slurp(path, SYMBOLS_INDEX_MAX_BYTES, &data, &capped, &error) != 0) {
    symbols_report("%s: %s", path, error->message);
    return -1;
  }
  // Part of a JSON document does not parse, so a capped file is refused whole, unlike a Devhelp
  // index, whose first keywords are kept.
  if (capped) {
    symbols_report(_("%s: larger than %u MiB, not read"), path,
                   unsigned(SYMBOLS_INDEX_MAX_BYTES >> 20));
    return -1;
  }
  g_autoptr(JsonParser) parser = json_parser_new_immutable();
  if (!json_parser_load_from_data(parser, data.data(), gssize(data.size()), &error)) {
    symbols_report("%s: %s", path, error->message);
    return -1;
  }
  JsonNode *root = json_parser_get_root(parser);
  // Each step down to the list tests the node's type first, so valid JSON of another shape ends in
  // the report below.
  JsonObject *top =
      root != nullptr && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : nullptr;
  JsonNode *list = top != nullptr ? json_object_get_member(top, "symbols") : nullptr;
  if (list == nullptr || !JSON_NODE_HOLDS_ARRAY(list)) {
    symbols_report(_("%s: not a gi-docgen index (no list of symbols)"), path);
    return -1;
  }
  JsonArray *symbols = json_node_get_array(list);
  guint n = json_array_get_length(symbols);

  /* Properties, signals and virtual functions are named after the C type
   * of their owner, which the owner's own entry gives. */
  std::unordered_map<std::string, std::string> ctypes;
  // A pass of its own, since an owner may be listed after its members. emplace keeps the first C
  // type when a name occurs twice.
  for (guint i = 0; i < n; i++) {
    JsonNode *node = json_array_get_element(symbols, i);
    if (!JSON_NODE_HOLDS_OBJECT(node))
      continue;
    JsonObject *symbol = json_node_get_object(node);
    const char *name = docgen_string(symbol, "name");
    const char *ctype = docgen_string(symbol, "ctype");
    if (name != nullptr && ctype != nullptr)
      ctypes.emplace(name, ctype);
  }

  for (guint i = 0; i < n; i++) {
    JsonNode *node = json_array_get_element(symbols, i);
    if (!JSON_NODE_HOLDS_OBJECT(node))
      continue;
    JsonObject *symbol = json_node_get_object(node);
    const char *type = docgen_string(symbol, "type");
    const char *name = docgen_string(symbol, "name");
    const char *type_name = docgen_string(symbol, "type_name");
    const DocgenType *t = docgen_type(type);
    // An entry of unknown type or without a name is passed over silently and does not make the
    // read fail.
    if (t == nullptr || name == nullptr)
      continue;
    SymbolsRecord record;
    record.kind = t->kind;
    record.link = symbols_docgen_link(type, name, type_name, docgen_string(symbol, "href"));
    if (record.link.empty())
      continue;
    const char *ctype = docgen_string(symbol, "ctype");
    const char *ident = docgen_string(symbol, "ident");
    std::string owner;
    if (type_name != nullptr) {
      auto found = ctypes.find(type_name);
      // An owner without an entry of its own, or whose entry has no C type, is shown under its
      // plain type_name. With "Widget" mapped to "GtkWidget", the property "visible" becomes
      // "GtkWidget:visible", the same form that symbols_devhelp_name builds.
      owner = found != ctypes.end() ? found->second : type_name;
    }
    switch (t->naming) {
    // Where the index gives no C type or identifier, the plain name stands in, so the record still
    // has a name.
    case DOCGEN_CTYPE:
      record.name = ctype != nullptr ? ctype : name;
      break;
    case DOCGEN_IDENT:
      record.name = ident != nullptr ? ident : name;
      break;
    case DOCGEN_PROPERTY:
      record.name = owner + ":" + name;
      break;
    case DOCGEN_SIGNAL:
      record.name = owner + "::" + name;
      break;
    case DOCGEN_MEMBER:
      record.name = owner + "." + name;
      break;
    case DOCGEN_TITLE:
      record.name = name;
      break;
    }
    const char *summary = docgen_string(symbol, "summary");
    record.detail = summary != nullptr ? summary : "";
    records->push_back(std::move(record));
  }
  return 0;
}
