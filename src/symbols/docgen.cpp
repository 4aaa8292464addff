/* The gi-docgen index reader: one table from symbol type to page prefix,
 * kind and naming, checked against the books gi-docgen writes. */
#include "docgen.h"

#include <cstring>
#include <optional>
#include <unordered_map>

#include <glib/gi18n-lib.h>
#include <json-glib/json-glib.h>

#include "devhelp.h"
#include "input.h"
#include "json_scan.h"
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

/* The members of one symbol that are read, each absent unless a string. */
struct DocgenSymbol {
  std::optional<std::string> type, name, type_name, ctype, ident, href, summary;
  std::optional<std::string> deprecated; /* the release that deprecated it, maybe "" */
};

/* gi-docgen marks a deprecated symbol with the release, or with true. */
std::optional<std::string> docgen_deprecated(JsonObject *object) {
  JsonNode *node = json_object_get_member(object, "deprecated");
  if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node))
    return std::nullopt;
  GType type = json_node_get_value_type(node);
  if (type == G_TYPE_STRING)
    return std::string(json_node_get_string(node));
  if (type == G_TYPE_BOOLEAN && json_node_get_boolean(node))
    return std::string();
  return std::nullopt;
}

std::optional<std::string> docgen_member(JsonObject *object, const char *member) {
  const char *value = docgen_string(object, member);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

DocgenSymbol docgen_symbol(JsonObject *object) {
  return {docgen_member(object, "type"),      docgen_member(object, "name"),
          docgen_member(object, "type_name"), docgen_member(object, "ctype"),
          docgen_member(object, "ident"),     docgen_member(object, "href"),
          docgen_member(object, "summary"),   docgen_deprecated(object)};
}

/* The book's namespace, "Gtk", from its meta object, and *version its
 * "version"; "" when it has none. */
std::string docgen_namespace(JsonParser *parser, const std::string &data, std::string *version) {
  SymbolsJsonSpan span;
  if (!symbols_json_member_value(data.data(), data.size(), "meta", &span) ||
      !json_parser_load_from_data(parser, data.data() + span.start, gssize(span.length), nullptr))
    return "";
  JsonNode *node = json_parser_get_root(parser);
  if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node))
    return "";
  const char *release = docgen_string(json_node_get_object(node), "version");
  if (release != nullptr && docgen_plain(release))
    *version = release;
  const char *ns = docgen_string(json_node_get_object(node), "ns");
  return ns != nullptr && docgen_plain(ns) ? ns : "";
}

/* The name gi-docgen's own links give the symbol: "Gtk.Widget.show",
 * "Gtk.Widget:visible", "Gtk.Widget::destroy", "Gtk.init", "Gtk.Widget". */
std::string docgen_dotted(const std::string &ns, const DocgenType &t, const char *name,
                          const char *type_name) {
  if (ns.empty() || t.naming == DOCGEN_TITLE)
    return "";
  std::string dotted = ns + ".";
  if (t.owned && type_name != nullptr)
    dotted += std::string(type_name) + (t.naming == DOCGEN_PROPERTY ? ":"
                                        : t.naming == DOCGEN_SIGNAL ? "::"
                                                                    : ".");
  return dotted + name;
}

const char *docgen_c(const std::optional<std::string> &value) {
  return value ? value->c_str() : nullptr;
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

int symbols_read_docgen(const char *path, std::vector<SymbolsRecord> *records, size_t max,
                        bool *cut, SymbolsDocgenMeta *meta) {
  if (cut != nullptr)
    *cut = false;
  std::string data;
  bool capped = false;
  g_autoptr(GError) error = nullptr;
  if (symbols_input_slurp(path, SYMBOLS_INDEX_MAX_BYTES, &data, &capped, &error) != 0) {
    symbols_report("%s: %s", path, error->message);
    return -1;
  }
  if (capped) {
    symbols_report(_("%s: larger than %u MiB, not read"), path,
                   unsigned(SYMBOLS_INDEX_MAX_BYTES >> 20));
    return -1;
  }
  /* json-glib recurses once per level: a file nested deeper than any index
   * is never given to it. */
  switch (symbols_json_check(data.data(), data.size(), SYMBOLS_JSON_MAX_DEPTH, nullptr)) {
  case SYMBOLS_JSON_OK:
    break;
  case SYMBOLS_JSON_TOO_DEEP:
    symbols_report(_("%s: nested deeper than %d levels, not read"), path, SYMBOLS_JSON_MAX_DEPTH);
    return -1;
  case SYMBOLS_JSON_NOT_JSON:
    symbols_report(_("%s: not JSON"), path);
    return -1;
  }
  /* The symbols one at a time, at most max of them: a tree of the whole
   * file would take many times its size. */
  std::vector<SymbolsJsonSpan> spans;
  bool more = false;
  if (!symbols_json_member_elements(data.data(), data.size(), "symbols", max, &spans, &more)) {
    symbols_report(_("%s: not a gi-docgen index (no list of symbols)"), path);
    return -1;
  }
  std::vector<DocgenSymbol> symbols;
  symbols.reserve(spans.size());
  g_autoptr(JsonParser) parser = json_parser_new_immutable();
  std::string release;
  std::string ns = docgen_namespace(parser, data, &release);
  if (meta != nullptr)
    *meta = {ns, release};
  for (const SymbolsJsonSpan &span : spans) {
    if (!json_parser_load_from_data(parser, data.data() + span.start, gssize(span.length),
                                    &error)) {
      symbols_report("%s: %s", path, error->message);
      return -1;
    }
    JsonNode *node = json_parser_get_root(parser);
    if (node != nullptr && JSON_NODE_HOLDS_OBJECT(node))
      symbols.push_back(docgen_symbol(json_node_get_object(node)));
  }
  std::string().swap(data);
  if (cut != nullptr)
    *cut = more;

  /* Properties, signals and virtual functions are named after the C type
   * of their owner, which the owner's own entry gives. */
  std::unordered_map<std::string, std::string> ctypes;
  for (const DocgenSymbol &symbol : symbols)
    if (symbol.name && symbol.ctype)
      ctypes.emplace(*symbol.name, *symbol.ctype);

  for (const DocgenSymbol &symbol : symbols) {
    const char *type = docgen_c(symbol.type);
    const char *name = docgen_c(symbol.name);
    const char *type_name = docgen_c(symbol.type_name);
    const DocgenType *t = docgen_type(type);
    if (t == nullptr || name == nullptr)
      continue;
    SymbolsRecord record;
    record.kind = t->kind;
    record.link = symbols_docgen_link(type, name, type_name, docgen_c(symbol.href));
    if (record.link.empty())
      continue;
    const char *ctype = docgen_c(symbol.ctype);
    const char *ident = docgen_c(symbol.ident);
    std::string owner;
    if (type_name != nullptr) {
      auto found = ctypes.find(type_name);
      owner = found != ctypes.end() ? found->second : type_name;
    }
    switch (t->naming) {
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
    record.alias = docgen_dotted(ns, *t, name, type_name);
    const char *summary = docgen_c(symbol.summary);
    record.detail = summary != nullptr ? summary : "";
    record.deprecated = symbol.deprecated.has_value();
    records->push_back(std::move(record));
  }
  return 0;
}
