/* The first pass over JSON on any bytes: its depth is that of the brackets
 * outside strings, a smaller bound agrees with a larger one, and what it
 * lets through json-glib parses without going deeper than it counted; the
 * elements it finds lie inside the text and pass the same check. */
#include <utility>
#include <vector>

#include <json-glib/json-glib.h>

#include "fuzz_input.h"
#include "json_scan.h"

namespace {

/* The nesting of json-glib's tree, walked without recursion. */
int fuzz_tree_depth(JsonNode *root) {
  int deepest = 0;
  std::vector<std::pair<JsonNode *, int>> stack;
  if (root != nullptr)
    stack.push_back({root, 0});
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (JSON_NODE_HOLDS_ARRAY(node)) {
      deepest = std::max(deepest, depth + 1);
      JsonArray *array = json_node_get_array(node);
      for (guint i = 0; i < json_array_get_length(array); i++)
        stack.push_back({json_array_get_element(array, i), depth + 1});
    } else if (JSON_NODE_HOLDS_OBJECT(node)) {
      deepest = std::max(deepest, depth + 1);
      GList *members = json_object_get_values(json_node_get_object(node));
      for (GList *m = members; m != nullptr; m = m->next)
        stack.push_back({static_cast<JsonNode *>(m->data), depth + 1});
      g_list_free(members);
    }
  }
  return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  int depth = -1;
  SymbolsJsonCheck verdict = symbols_json_check(text, size, SYMBOLS_JSON_MAX_DEPTH, &depth);
  FUZZ_CHECK(depth >= 0 && depth <= SYMBOLS_JSON_MAX_DEPTH + 1);
  FUZZ_CHECK((verdict == SYMBOLS_JSON_TOO_DEEP) == (depth == SYMBOLS_JSON_MAX_DEPTH + 1));
  if (verdict != SYMBOLS_JSON_OK)
    return 0;

  const int small_bound = 4;
  int small_depth = -1;
  SymbolsJsonCheck small = symbols_json_check(text, size, small_bound, &small_depth);
  FUZZ_CHECK(small == (depth > small_bound ? SYMBOLS_JSON_TOO_DEEP : SYMBOLS_JSON_OK));
  FUZZ_CHECK(small_depth == std::min(depth, small_bound + 1));

  JsonParser *parser = json_parser_new_immutable();
  if (json_parser_load_from_data(parser, text, gssize(size), nullptr))
    FUZZ_CHECK(fuzz_tree_depth(json_parser_get_root(parser)) <= depth);

  std::vector<SymbolsJsonSpan> spans;
  bool more = false;
  if (symbols_json_member_elements(text, size, "symbols", 8, &spans, &more)) {
    FUZZ_CHECK(spans.size() <= 8);
    FUZZ_CHECK(!more || spans.size() == 8);
    size_t after = 0;
    for (const SymbolsJsonSpan &span : spans) {
      FUZZ_CHECK(span.length > 0 && span.start >= after && span.start + span.length <= size);
      after = span.start + span.length;
      int element_depth = -1;
      FUZZ_CHECK(symbols_json_check(text + span.start, span.length, SYMBOLS_JSON_MAX_DEPTH,
                                    &element_depth) == SYMBOLS_JSON_OK);
      FUZZ_CHECK(element_depth < depth);
      json_parser_load_from_data(parser, text + span.start, gssize(span.length), nullptr);
    }
  }
  g_object_unref(parser);
  return 0;
}
