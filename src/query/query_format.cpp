/* The output lines of --query. */
#include "query_format.h"

#include <json-glib/json-glib.h>

// Turns one hit into one line of output, as tab-separated fields or as a JSON object. The tab form
// keeps the bytes of four fields as they are except for those escaped here, while the JSON form
// adds detail and exact and mends its text to UTF-8. The backslash is escaped as well, so a real
// tab and a backslash followed by "t" stay distinct and a reader can undo the escaping.
std::string query_format_escape(const std::string &field) {
  std::string escaped;
  escaped.reserve(field.size());
  for (char c : field) {
    switch (c) {
    case '\\':
      escaped += "\\\\";
      break;
    case '\t':
      escaped += "\\t";
      break;
    case '\n':
      escaped += "\\n";
      break;
    case '\r':
      escaped += "\\r";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

// Tabs inside fields are escaped, so a line holds exactly three, and an empty field still keeps
// its place.
std::string query_format_tsv(const QueryHit &hit) {
  return query_format_escape(query_kind_name(hit.kind)) + '\t' + query_format_escape(hit.name) +
         '\t' + query_format_escape(hit.where) + '\t' + query_format_escape(hit.address) + '\n';
}

std::string query_format_json(const QueryHit &hit) {
  g_autoptr(JsonBuilder) builder = json_builder_new();
  json_builder_begin_object(builder);
  const std::pair<const char *, const std::string *> fields[] = {{"name", &hit.name},
                                                                 {"where", &hit.where},
                                                                 {"address", &hit.address},
                                                                 {"detail", &hit.detail}};
  json_builder_set_member_name(builder, "kind");
  json_builder_add_string_value(builder, query_kind_name(hit.kind));
  for (const auto &[member, value] : fields) {
    /* JSON strings hold Unicode text: bytes that are not UTF-8 are mended. */
    g_autofree char *valid = g_utf8_make_valid(value->data(), gssize(value->size()));
    json_builder_set_member_name(builder, member);
    json_builder_add_string_value(builder, valid);
  }
  json_builder_set_member_name(builder, "exact");
  json_builder_add_boolean_value(builder, hit.exact);
  json_builder_end_object(builder);
  g_autoptr(JsonNode) root = json_builder_get_root(builder);
  g_autoptr(JsonGenerator) generator = json_generator_new();
  json_generator_set_root(generator, root);
  gsize length = 0;
  g_autofree char *text = json_generator_to_data(generator, &length);
  // The generator does not indent unless told to, and JSON escapes newlines within strings, so the
  // newline added here is the only one.
  return std::string(text, length) + '\n';
}
