/* man: addresses on any text: an address that parses names a page without
 * "/" and carries no root or source field, its title is valid UTF-8, and the
 * address built from its fields parses back to the same fields. */
#include <cstring>
#include <glib.h>
#include <string>

#include "fuzz_input.h"
#include "man_address.h"

namespace {

bool fuzz_same(const char *a, const char *b) {
  return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

/* Whether the query of uri (before any fragment) has a root or source field. */
bool fuzz_names_a_file(const char *uri) {
  const char *query = strchr(uri, '?');
  const char *fragment = strchr(uri, '#');
  if (query == nullptr || (fragment != nullptr && fragment < query))
    return false;
  std::string fields(query + 1, fragment != nullptr ? fragment : query + strlen(query));
  for (size_t at = 0; at <= fields.size();) {
    size_t end = fields.find('&', at);
    if (end == std::string::npos)
      end = fields.size();
    std::string field = fields.substr(at, end - at);
    std::string key = field.substr(0, field.find('='));
    char *unescaped = g_uri_unescape_string(key.c_str(), nullptr);
    if (unescaped != nullptr) {
      bool named = g_ascii_strcasecmp(unescaped, "root") == 0 ||
                   g_ascii_strcasecmp(unescaped, "source") == 0;
      g_free(unescaped);
      if (named)
        return true;
    }
    at = end + 1;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 1);
  ManAddress *address = man_address_parse(input.get(0), nullptr);
  if (address == nullptr)
    return 0;
  FUZZ_CHECK(address->page != nullptr && address->page[0] != '\0');
  FUZZ_CHECK(strchr(address->page, '/') == nullptr);
  FUZZ_CHECK(address->section == nullptr || strchr(address->section, '/') == nullptr);
  FUZZ_CHECK(address->handle == nullptr || address->handle[0] != '\0');
  /* Whatever the escapes and case, no field that names a file got through. */
  FUZZ_CHECK(!fuzz_names_a_file(input.get(0)));
  char *title = man_address_title(address);
  FUZZ_CHECK(g_utf8_validate(title, -1, nullptr));
  g_free(title);

  char *built = man_address_build(address->page, address->section, address->handle);
  ManAddress *again = man_address_parse(built, nullptr);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(fuzz_same(again->page, address->page));
  FUZZ_CHECK(fuzz_same(again->section, address->section));
  FUZZ_CHECK(fuzz_same(again->handle, address->handle));
  man_address_free(again);
  g_free(built);
  man_address_free(address);
  return 0;
}
