/* Start-up in a locale the machine does not have: one line that names it,
 * and the program goes on. */
#include <gtest/gtest.h>

#include "support.h"

namespace {

/* Occurrences of text in what. */
int count_of(const std::string &what, const std::string &text) {
  int count = 0;
  for (size_t at = what.find(text); at != std::string::npos; at = what.find(text, at + 1))
    count++;
  return count;
}

} // namespace

TEST(Locale, UnsupportedLocaleIsNamedOnceAndStartUpGoesOn) {
  struct Case {
    const char *name;
    std::vector<std::string> environment; /* set after LC_ALL, LANG and LC_TIME are cleared */
    std::string line;                     /* "" when no locale line may appear */
  };
  const Case cases[] = {
      {"unknown LANG", {"LANG=xx_YY"}, "hintor: locale xx_YY not supported, using C\n"},
      {"unknown LC_ALL wins over LANG",
       {"LANG=C.UTF-8", "LC_ALL=xx_YY.UTF-8"},
       "hintor: locale xx_YY.UTF-8 not supported, using C\n"},
      {"one unknown category",
       {"LANG=C.UTF-8", "LC_TIME=zz_ZZ"},
       "hintor: locale zz_ZZ not supported, using C\n"},
      {"installed locale", {"LANG=C.UTF-8"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "LC_ALL", "-u", "LANG", "-u", "LC_TIME"};
    argv.insert(argv.end(), c.environment.begin(), c.environment.end());
    /* A bad option ends the program right after start-up, with the usage text. */
    argv.insert(argv.end(), {HINTOR_BINARY, "-Z"});
    TestProcess run = test_spawn(argv);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Usage: hintor"), std::string::npos) << run.err;
    EXPECT_EQ(count_of(run.err, "setlocale"), 0) << run.err;
    EXPECT_EQ(count_of(run.err, "Locale not supported"), 0) << run.err;
    if (c.line.empty()) {
      EXPECT_EQ(count_of(run.err, "hintor: locale"), 0) << run.err;
    } else {
      EXPECT_EQ(run.err.compare(0, c.line.size(), c.line), 0) << run.err;
      EXPECT_EQ(count_of(run.err, "hintor: locale"), 1) << run.err;
    }
  }
}
