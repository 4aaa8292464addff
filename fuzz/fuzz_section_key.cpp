/* The manual section key rule on any directory name: "html" in any case and
 * at least one byte more give the key that follows, inside the name itself;
 * anything else gives none. */
#include <cctype>

#include "fuzz_input.h"
#include "rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 1);
  const char *name = input.get(0);
  bool section = strlen(name) > 4;
  for (size_t i = 0; section && i < 4; i++)
    section = tolower(static_cast<unsigned char>(name[i])) == "html"[i];
  const char *key = index_section_key(name);
  FUZZ_CHECK(key == (section ? name + 4 : nullptr));
  return 0;
}
