/* The link check of the book indexes on any link: what it lets through is a
 * relative reference with no scheme, and no ".." path segment or backslash
 * once its percent-escapes are decoded, as a web engine reads it. */
#include <string>

#include <glib.h>

#include "fuzz_input.h"
#include "links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 1);
  const char *link = input.get(0);
  int safe = symbols_link_is_safe(link);
  FUZZ_CHECK(safe == 0 || safe == 1);
  if (safe == 0)
    return 0;
  FUZZ_CHECK(link[0] != '\0' && link[0] != '/');
  size_t first = strcspn(link, "/?#");
  FUZZ_CHECK(memchr(link, ':', first) == nullptr);
  size_t end = strcspn(link, "?#");
  FUZZ_CHECK(end > 0);
  std::string path;
  for (size_t i = 0; i < end; i++) {
    if (link[i] != '%') {
      path += link[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < end && g_ascii_xdigit_value(link[i + 1]) >= 0 &&
               g_ascii_xdigit_value(link[i + 2]) >= 0);
    path += char(g_ascii_xdigit_value(link[i + 1]) * 16 + g_ascii_xdigit_value(link[i + 2]));
    i += 2;
  }
  FUZZ_CHECK(path.find('\\') == std::string::npos);
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    FUZZ_CHECK(path.compare(start, slash - start, "..") != 0);
    start = slash + 1;
  }
  return 0;
}
