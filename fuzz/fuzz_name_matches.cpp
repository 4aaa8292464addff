/* The search rule on one name: the pattern matches when it occurs anywhere
 * in the name, ASCII letters compared without regard to case; an empty name
 * never matches. The input is the name, a NUL, then the pattern. */
#include <cctype>

#include "fuzz_input.h"
#include "rules.h"

namespace {

bool fuzz_occurs(const char *name, const char *pattern) {
  size_t n = strlen(name), m = strlen(pattern);
  for (size_t start = 0; start + m <= n; start++) {
    size_t i = 0;
    while (i < m && tolower(static_cast<unsigned char>(name[start + i])) ==
                        tolower(static_cast<unsigned char>(pattern[i])))
      i++;
    if (i == m)
      return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 2);
  const char *name = input.get(0), *pattern = input.get(1);
  int matches = index_name_matches(name, pattern);
  if (pattern == nullptr || name[0] == '\0')
    FUZZ_CHECK(matches == 0);
  else
    FUZZ_CHECK(matches == (fuzz_occurs(name, pattern) ? 1 : 0));
  return 0;
}
