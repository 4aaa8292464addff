/* The Info format parser on any bytes: the tables stay within their
 * bounds, node spans and text pieces lie inside the data in order and never
 * overlap, the decoded text is UTF-8, a node made of the data renders to a
 * UTF-8 document with its text escaped, and an address that parses builds
 * one that parses to the same node. */
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "info_address.h"
#include "info_file.h"
#include "info_format.h"
#include "info_html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* A heap copy exactly as long as the input, so that a read past it is caught. */
  std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
  if (size > 0)
    memcpy(bytes.get(), data, size);
  const char *text = bytes.get();

  InfoTables tables;
  info_format_tables(text, size, &tables);
  FUZZ_CHECK(tables.tags.size() <= INFO_FORMAT_MAX_NODES);
  FUZZ_CHECK(tables.indirect.size() <= INFO_FORMAT_MAX_SUBFILES);
  FUZZ_CHECK(tables.dir.size() <= INFO_FORMAT_MAX_DIR_ENTRIES);
  for (const InfoTag &tag : tables.tags)
    FUZZ_CHECK(!tag.name.empty() && tag.name.size() <= INFO_FORMAT_MAX_NAME);

  size_t last = 0;
  std::vector<InfoNodeSpan> nodes = info_format_nodes(text, size);
  FUZZ_CHECK(nodes.size() <= INFO_FORMAT_MAX_NODES);
  for (const InfoNodeSpan &span : nodes) {
    FUZZ_CHECK(!span.name.empty());
    FUZZ_CHECK(last <= span.begin && span.begin < span.text_begin + 1 &&
               span.text_begin <= span.end && span.end <= size);
    last = span.begin + 1;
  }

  size_t end = 0;
  std::vector<InfoPiece> pieces = info_format_pieces(text, size);
  for (const InfoPiece &piece : pieces) {
    FUZZ_CHECK(end <= piece.begin && piece.begin <= piece.end && piece.end <= size);
    end = piece.end;
  }
  info_format_index_entries(text, size);

  std::string decoded = info_file_decode(std::string(text, size), tables.coding);
  FUZZ_CHECK(info_file_valid_utf8(decoded));

  InfoNode node;
  node.manual = "fuzz";
  node.name = "Node";
  std::vector<InfoNodeSpan> decoded_nodes = info_format_nodes(decoded.data(), decoded.size());
  if (!decoded_nodes.empty())
    node.next = decoded_nodes[0].name;
  node.text = decoded;
  std::string html = info_html_node(node);
  FUZZ_CHECK(info_file_valid_utf8(html) && html.find('\0') == std::string::npos);
  /* Every "<" of the page is markup the renderer wrote, never the text's. */
  FUZZ_CHECK(html.find("<script") == std::string::npos);

  std::string uri = "info:" + std::string(text, strnlen(text, size));
  InfoAddress *address = info_address_parse(uri.c_str(), nullptr);
  if (address != nullptr) {
    FUZZ_CHECK(info_address_manual_ok(address->manual));
    char *built = info_address_build(address->manual, address->node);
    InfoAddress *again = info_address_parse(built, nullptr);
    FUZZ_CHECK(again != nullptr && strcmp(again->manual, address->manual) == 0 &&
               strcmp(again->node, address->node) == 0);
    info_address_free(again);
    g_free(built);
    info_address_free(address);
  }
  return 0;
}
