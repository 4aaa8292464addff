/* man: addresses on any text: an address that parses names a page without
 * "/", its title is valid UTF-8, and the address built from its fields
 * parses back to the same fields. */
#include <glib.h>

#include "fuzz_input.h"
#include "man_address.h"

namespace {

bool fuzz_same(const char *a, const char *b) {
  return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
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
  FUZZ_CHECK(address->root == nullptr || address->root[0] == '/');
  FUZZ_CHECK(address->source == nullptr || address->source[0] == '/');
  char *title = man_address_title(address);
  FUZZ_CHECK(g_utf8_validate(title, -1, nullptr));
  g_free(title);

  char *built = man_address_build(address->page, address->section, address->root, address->source);
  ManAddress *again = man_address_parse(built, nullptr);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(fuzz_same(again->page, address->page));
  FUZZ_CHECK(fuzz_same(again->section, address->section));
  FUZZ_CHECK(fuzz_same(again->root, address->root));
  FUZZ_CHECK(fuzz_same(again->source, address->source));
  man_address_free(again);
  g_free(built);
  man_address_free(address);
  return 0;
}
