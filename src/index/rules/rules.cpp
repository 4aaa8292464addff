/* The naming rules of the index. */
#include "rules.h"

#include <cstring>
#include <strings.h>

namespace {
// sizeof counts the literal's closing NUL, so one is taken off: ".html" gives 5.
constexpr size_t RULES_PAGE_SUFFIX_LEN = sizeof INDEX_PAGE_SUFFIX - 1;
constexpr char RULES_SECTION_PREFIX[] = "html";
constexpr size_t RULES_SECTION_PREFIX_LEN = sizeof RULES_SECTION_PREFIX - 1;
} // namespace

extern "C" int index_is_page_file(const char *name) {
  if (name == nullptr || name[0] == '.')
    return 0;
  size_t length = strlen(name);
  // The length test comes first so that the subtraction cannot point before the name. "a.html"
  // compares its last 5 of 6 bytes; "a.HTML" fails, as case counts here.
  return length > RULES_PAGE_SUFFIX_LEN && memcmp(name + length - RULES_PAGE_SUFFIX_LEN,
                                                  INDEX_PAGE_SUFFIX, RULES_PAGE_SUFFIX_LEN) == 0;
}

extern "C" const char *index_section_key(const char *dir_name) {
  if (dir_name == nullptr ||
      strncasecmp(dir_name, RULES_SECTION_PREFIX, RULES_SECTION_PREFIX_LEN) != 0)
    return nullptr;
  const char *key = dir_name + RULES_SECTION_PREFIX_LEN;
  // "html3" gives "3"; a bare "html" has no key.
  return key[0] != '\0' ? key : nullptr;
}

extern "C" int index_name_matches(const char *name, const char *pattern) {
  if (name == nullptr || name[0] == '\0' || pattern == nullptr)
    return 0;
  // An empty pattern matches any non-empty name.
  return strcasestr(name, pattern) != nullptr;
}
