/* The source page rule on any file name and key: a page has a non-empty
 * name that does not begin with ".", then a dot and an extension that begins
 * with the key, then only the suffix of its compression. */
#include "fuzz_input.h"
#include "man_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 2);
  const char *name = input.get(0);
  const char *key = input.get(1);
  ManFileName parsed;
  if (!man_file_name_parse(name, key, &parsed))
    return 0;
  size_t length = strlen(name), key_length = strlen(key);
  const char *suffix = man_compression_suffix(parsed.compression);
  FUZZ_CHECK(name[0] != '.' && parsed.name_length > 0);
  FUZZ_CHECK(name[parsed.name_length] == '.');
  FUZZ_CHECK(parsed.extension == name + parsed.name_length + 1);
  FUZZ_CHECK(parsed.extension_length >= key_length && key_length > 0);
  FUZZ_CHECK(memcmp(parsed.extension, key, key_length) == 0);
  FUZZ_CHECK(memchr(parsed.extension, '.', parsed.extension_length) == nullptr);
  FUZZ_CHECK(parsed.name_length + 1 + parsed.extension_length + strlen(suffix) == length);
  FUZZ_CHECK(strcmp(name + length - strlen(suffix), suffix) == 0);
  return 0;
}
