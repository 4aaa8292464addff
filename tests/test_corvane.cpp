/* Records and string joining. */
#include <gtest/gtest.h>

#include <string>

#include "corvane.h"

// Checks the allocation helpers by what a caller sees: string_new_append() reads its arguments up
// to the closing nullptr, so a list that starts with one gives nullptr and not "", and
// string_delete() and object_delete() accept nullptr too.
TEST(Corvane, StringsJoinInOrderWithNothingBetween) {
  struct {
    std::string expected;
    char *joined;
  } const cases[] = {
      {"file:///usr/share/gtk-doc/html/glib/index.html",
       string_new_append("file://", "/usr/share/gtk-doc/html", "/", "glib", "/index.html",
                         nullptr)},
      {"one", string_new_append("one", nullptr)},
      {"", string_new_append("", "", nullptr)},
      {"ab", string_new_append("a", "", "b", nullptr)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("\"" + c.expected + "\"");
    ASSERT_NE(c.joined, nullptr);
    EXPECT_EQ(c.joined, c.expected);
    string_delete(c.joined);
  }
  EXPECT_EQ(string_new_append(static_cast<const char *>(nullptr), nullptr), nullptr);
  string_delete(nullptr);
}

TEST(Corvane, LongStringsAreJoinedWhole) {
  // Two parts of 100000 characters and the slash make 200001, too long for a small fixed buffer or
  // a 16-bit length.
  std::string part(100000, 'x');
  char *joined = string_new_append(part.c_str(), "/", part.c_str(), nullptr);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::string(joined), part + "/" + part);
  string_delete(joined);
}

TEST(Corvane, RecordsStartBlank) {
  struct Record {
    void *pointer;
    unsigned count;
    char text[64];
  };
  auto *record = static_cast<Record *>(object_new(sizeof(Record)));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pointer, nullptr);
  EXPECT_EQ(record->count, 0u);
  // The last byte of the array shows that the clearing reaches the end of the text.
  EXPECT_EQ(record->text[63], '\0');
  object_delete(record);
  object_delete(nullptr);
}
