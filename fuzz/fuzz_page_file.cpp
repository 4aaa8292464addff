/* The page-file rule on any directory entry name: a page is a name that does
 * not begin with ".", is longer than five bytes and ends in ".html" exactly,
 * whatever bytes it holds. */
#include "fuzz_input.h"
#include "rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 1);
  const char *name = input.get(0);
  size_t length = strlen(name);
  bool page = name[0] != '.' && length > 5 && memcmp(name + length - 5, ".html", 5) == 0;
  FUZZ_CHECK(index_is_page_file(name) == (page ? 1 : 0));
  return 0;
}
