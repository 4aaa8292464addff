/* The naming rules: page files, section keys and the search match. */
#include <gtest/gtest.h>

#include <string>

#include "rules.h"

namespace {

// A page needs the lower-case suffix at the very end, something before it and no leading dot:
// "a.html.gz" fails by its end and "..html" by its start.
TEST(IndexRules, PageFiles) {
  static const struct {
    const char *name;
    int page;
  } cases[] = {
      {"index.html", 1}, {"a.html", 1}, {"x.HTML", 0},   {"style.css", 0}, {"readme", 0},
      {".html", 0},      {"html", 0},   {".a.html", 0},  {"a.html.gz", 0}, {"ab.htm", 0},
      {"..html", 0},     {"b.Html", 0}, {"x y.html", 1}, {"", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    EXPECT_EQ(index_is_page_file(c.name), c.page);
  }
  // Outside the table, because the trace builds a std::string from the name, which must not be
  // null.
  EXPECT_EQ(index_is_page_file(nullptr), 0);
}

// The prefix html matches in any case, but the rest is kept as it stands: "html3F" gives "3F".
// With nothing after the prefix there is no key.
TEST(IndexRules, SectionKeys) {
  static const struct {
    const char *name;
    const char *key;
  } cases[] = {
      {"html1", "1"},   {"HTML1", "1"},      {"HtMl3lua", "3lua"}, {"htmln", "n"},
      {"html3F", "3F"}, {"html", nullptr},   {"htm", nullptr},     {"man1", nullptr},
      {"", nullptr},    {"xhtml1", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    const char *key = index_section_key(c.name);
    if (c.key == nullptr) {
      EXPECT_EQ(key, nullptr);
    } else {
      ASSERT_NE(key, nullptr);
      EXPECT_STREQ(key, c.key);
      // Compares addresses: the key is no copy, so it lives as long as the name and must not be
      // freed.
      EXPECT_EQ(key, c.name + 4) << "the key lies inside the name";
    }
  }
}

// A match is a substring in any case. An empty pattern fits every name, a null one none.
TEST(IndexRules, NameMatches) {
  static const struct {
    const char *name, *pattern;
    int match;
  } cases[] = {
      {"glib", "GLIB", 1}, {"GLib-2.0", "lib-", 1}, {"gtk", "gtkx", 0},  {"", "a", 0},
      {nullptr, "a", 0},   {"abc", "", 1},          {"abc", nullptr, 0}, {"General", "ener", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " +
                 (c.pattern ? c.pattern : "(null)"));
    EXPECT_EQ(index_name_matches(c.name, c.pattern), c.match);
  }
}

} // namespace
