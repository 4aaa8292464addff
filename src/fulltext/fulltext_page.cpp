/* Pages to index with strings of their own. */
#include "fulltext_page.h"

namespace {

// The pointer aims into the caller's string, so a temporary passed here would leave it dangling.
const char *fulltext_page_text(const std::string &text) {
  return text.empty() ? nullptr : text.c_str();
}

// Building a std::string from a null pointer is undefined, hence the test.
std::string fulltext_page_string(const char *text) {
  return text != nullptr ? text : "";
}

} // namespace

std::vector<FulltextPage> fulltext_page_list(const std::vector<FulltextOwnedPage> &pages) {
  std::vector<FulltextPage> list;
  list.reserve(pages.size());
  // Taken by reference: a copy would die each turn, and its record's pointers with it. Path and
  // address stay non-NULL even when empty.
  for (const FulltextOwnedPage &page : pages)
    list.push_back({page.path.c_str(), page.url.c_str(), fulltext_page_text(page.title),
                    fulltext_page_text(page.kind), fulltext_page_text(page.book),
                    fulltext_page_text(page.section), page.format});
  return list;
}

// A NULL title and an empty one both come out as "", which fulltext_page_list turns back into
// NULL.
FulltextOwnedPage fulltext_page_copy(const FulltextPage &page) {
  return {fulltext_page_string(page.path),
          fulltext_page_string(page.url),
          fulltext_page_string(page.title),
          fulltext_page_string(page.kind),
          fulltext_page_string(page.book),
          fulltext_page_string(page.section),
          page.format};
}
