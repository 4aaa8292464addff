/* The file:// URLs of package pages, manual pages and API books: for any
 * names, a URL is made exactly when the file name is absolute, it is plain
 * URL text that the web view loads unchanged, and it leads back to that very
 * file name. The first input byte picks the builder. */
#include <glib.h>

#include "fuzz_input.h"
#include "ghtml_record.h"
#include "locate/urls.h"

namespace {

bool fuzz_is_hex(char c) {
  return g_ascii_isxdigit(c);
}

/* Printable ASCII only, nothing a URL reads as a query or fragment, and
 * every escape complete. */
bool fuzz_is_plain_url(const char *url) {
  for (const char *c = url; *c != '\0'; c++) {
    if (*c <= ' ' || *c > '~' || *c == '#' || *c == '?')
      return false;
    if (*c == '%' && !(fuzz_is_hex(c[1]) && fuzz_is_hex(c[2])))
      return false;
  }
  return true;
}

void fuzz_check_url(char *url, const char *const *parts, size_t count, const std::string &path) {
  bool any_null = false;
  for (size_t i = 0; i < count; i++)
    any_null = any_null || parts[i] == nullptr;
  if (any_null || path[0] != '/') {
    FUZZ_CHECK(url == nullptr);
    return;
  }
  FUZZ_CHECK(url != nullptr);
  FUZZ_CHECK(strncmp(url, "file:///", 8) == 0);
  FUZZ_CHECK(fuzz_is_plain_url(url));

  char *host = nullptr;
  char *back = g_filename_from_uri(url, &host, nullptr);
  FUZZ_CHECK(back != nullptr);
  FUZZ_CHECK(host == nullptr);
  FUZZ_CHECK(path == back);
  g_free(back);

  char *loaded = ghtml_normalise_url(url);
  FUZZ_CHECK(loaded != nullptr && strcmp(loaded, url) == 0);
  g_free(loaded);
  g_free(url);
}

std::string fuzz_join(std::initializer_list<const char *> parts) {
  std::string joined;
  for (const char *part : parts)
    joined += part != nullptr ? part : "";
  return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  FuzzStrings input(data + 1, size - 1, 3);
  const char *a = input.get(0), *b = input.get(1), *c = input.get(2);
  switch (data[0] % 3) {
  case 0: {
    const char *parts[] = {a, b, c};
    fuzz_check_url(locate_contents_url(a, b, c), parts, 3, fuzz_join({a, "/", b, "/", c, ".html"}));
    break;
  }
  case 1: {
    const char *parts[] = {a, b, c};
    fuzz_check_url(locate_manual_url(a, b, c), parts, 3,
                   fuzz_join({a, "/html", b, "/", c, ".html"}));
    break;
  }
  default: {
    const char *parts[] = {a, b};
    fuzz_check_url(locate_gtkdoc_url(a, b), parts, 2, fuzz_join({a, "/", b, "/index.html"}));
    break;
  }
  }
  return 0;
}
