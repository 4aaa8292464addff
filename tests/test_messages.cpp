/* Errors, warnings and console messages: the dialog over the window, and the
 * lines on standard error under the fixed program name. */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

#include "capture.h"
#include "fixture_paths.h"

namespace {

// The code is handed back untouched, so the extremes of int and a negative value are tried along
// with 0.
const int CODES[] = {0, 1, -1, 42, INT_MIN, INT_MAX};

} // namespace

TEST(Messages, ErrorWithoutWindowGoesToStandardError) {
  // A null message and an empty one read the same: the middle part is dropped together with its
  // colon.
  struct {
    const char *message;
    const char *expected;
  } const cases[] = {
      {"setlocale", "hintor: setlocale: No such file or directory\n"},
      {nullptr, "hintor: No such file or directory\n"},
      {"", "hintor: No such file or directory\n"},
  };
  for (const auto &c : cases)
    for (int code : CODES) {
      SCOPED_TRACE(std::string(c.message != nullptr ? c.message : "(null)") + " / " +
                   std::to_string(code));
      StderrCapture capture;
      // Set last before the call, because building the label or the capture may change errno, and
      // the line printed ends with its text.
      errno = ENOENT;
      int result = tarvel_error(nullptr, c.message, code);
      EXPECT_EQ(capture.text(), c.expected);
      EXPECT_EQ(result, code);
    }

  StderrCapture capture;
  // A second errno value shows that the reason is looked up and not fixed.
  errno = EACCES;
  EXPECT_EQ(hintor_error(nullptr, "setlocale", 1), 1);
  EXPECT_EQ(capture.text(), "hintor: setlocale: Permission denied\n");
}

TEST(Messages, WarningAndConsoleFormats) {
  StderrCapture capture;
  tarvel_warning(nullptr, "low on ink");
  // The console line puts the address and the line number before the message, as in "a.html:42: ".
  tarvel_console_message(nullptr, "undefined is not a function", "file:///a.html", 42L);
  EXPECT_EQ(capture.text(), "hintor: low on ink\n"
                            "hintor: file:///a.html:42: undefined is not a function\n");
}

TEST(Messages, ErrorWithWindowShowsADialogOverIt) {
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);

  struct {
    const char *message;
    const char *secondary;
    int code;
  } const cases[] = {
      {"Text not found", "Text not found", 0},
      {nullptr, "Unknown error", -1},
      {"Disk on fire", "Disk on fire", 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.secondary);
    SeenDialog seen;
    StderrCapture capture;
    {
      // The call waits for the dialog to be answered, so the driver must be in place before it.
      // The braces end the driver before the results are checked.
      TestDialogDriver driver(dialog_record(&seen, GTK_RESPONSE_CLOSE));
      EXPECT_EQ(tarvel_error(hintor, c.message, c.code), c.code);
    }
    // With a window to show the dialog over, nothing is printed.
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "Error");
    EXPECT_EQ(seen.secondary, c.secondary);
    EXPECT_EQ(seen.transient_for, GTK_WINDOW(hintor->window));
    EXPECT_TRUE(seen.destroy_with_parent);
  }

  /* Closed by the window manager, the dialog still returns the code. */
  SeenDialog seen;
  {
    TestDialogDriver driver(dialog_record(&seen, GTK_RESPONSE_DELETE_EVENT));
    EXPECT_EQ(hintor_error(hintor, "gone", 3), 3);
  }
  EXPECT_TRUE(seen.seen);

  /* Messages are text, not formats. */
  {
    TestDialogDriver driver(dialog_record(&seen, GTK_RESPONSE_CLOSE));
    // Used as a printf format, "%s" and "%n" would reach for arguments that were not passed. The
    // text must come out as it went in.
    tarvel_error(hintor, "100%s done %n", 0);
  }
  EXPECT_EQ(seen.secondary, "100%s done %n");
  hintor_delete(hintor);
}
