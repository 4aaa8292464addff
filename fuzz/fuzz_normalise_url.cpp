/* Address normalisation of the web view: whatever the text, the address is
 * the text less its leading white space, behind the scheme that the rule
 * picks, and nothing is read or written outside the strings. */
#include <clocale>

#include "fuzz_input.h"
#include "ghtml_record.h"

namespace {

/* White space of the C and UTF-8 locales; bytes past 0x7f never are. */
bool fuzz_is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool fuzz_starts(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

std::string fuzz_expected(const char *url) {
  while (fuzz_is_blank(static_cast<unsigned char>(*url)))
    url++;
  for (const char *kept :
       {"about:", "file:/", "ftp://", "http://", "https://", "mailto:", "man:", "info:"})
    if (fuzz_starts(url, kept))
      return url;
  if (url[0] == '/')
    return std::string("file:") + url;
  if (fuzz_starts(url, "ftp"))
    return std::string("ftp://") + url;
  return std::string("http://") + url;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 1);
  char *address = ghtml_normalise_url(input.get(0));
  FUZZ_CHECK(address != nullptr);
  FUZZ_CHECK(fuzz_expected(input.get(0)) == address);
  g_free(address);
  return 0;
}
