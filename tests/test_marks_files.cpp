/* The bookmarks and history files: titles cleaned, the lists' rules, the
 * file read back, two processes writing at once, a crash before the
 * rename, a full disk and damaged files; and the background store. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "bookmarks.h"
#include "capture.h"
#include "history.h"
#include "mark_file.h"
#include "mark_store.h"
#include "support.h"

namespace {

// Gives the exact bytes, NULs included. A file that cannot be opened reads as an empty string and
// raises no failure here, so a missing file shows only in the caller's comparison.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever stood at the path. The stream is a temporary, closed at the end of the
// statement, so the bytes are written out before the caller goes on to read the file.
void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the list's order, so that one comparison checks both which entries are there and how they
// are sorted.
std::vector<std::string> addresses(const MarkList &list) {
  std::vector<std::string> result;
  for (const MarkEntry &entry : list)
    result.push_back(entry.address);
  return result;
}

/* The list as the file holds it now. */
MarkList file_list(const std::string &path, MarkKind kind) {
  MarkList list;
  std::string error;
  // With no changes to apply, the update serves as a read: it fills the list with what the file
  // holds. It is still the full update call, so a damaged file is set aside and written back by
  // it, which the tests below rely on.
  EXPECT_EQ(mark_file_update(path.c_str(), kind, {}, &list, &error), 0) << error;
  return list;
}

// Gives the status alone, 0 for success. The merged list and the error text are dropped, so tests
// read the file again when they want to see the outcome.
int update(const std::string &path, MarkKind kind, const std::vector<MarkOp> &ops) {
  MarkList list;
  std::string error;
  return mark_file_update(path.c_str(), kind, ops, &list, &error);
}

// The time is fixed so that a test can compare it after a round trip through the file. The last
// field is the place a move goes to; an added entry goes to the end although it is 0 here.
MarkOp add(const std::string &address, const std::string &title = "") {
  return MarkOp{MARK_OP_ADD, address, title, 1700000000, 0};
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
size_t count_lines(const std::string &text) {
  size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

// Runs of white space become one space and the ends are trimmed, direction overrides are dropped,
// and each byte that is not UTF-8 becomes U+FFFD. Markup, underscores and right-to-left letters
// pass unchanged.
TEST(MarksTitles, CleanedForShowingAndKeeping) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {"Plain title", "Plain title"},
      {"  two\nlines\tand tab  ", "two lines and tab"},
      {"\xe2\x80\xae"
       "evil"
       "\xe2\x80\xac right",
       "evil right"},
      {"bad \xff\xfe bytes", "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
      {"<b>&amp;</b> _Mnemonic", "<b>&amp;</b> _Mnemonic"},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(marks_clean_title(c.raw.c_str()), c.want);
  }
  EXPECT_EQ(marks_clean_title(nullptr), "");
  /* Ten megabytes of title: cut on a character, within the bound. */
  std::string huge;
  // Each character takes two bytes, so a cut made at a byte count alone could land in the middle
  // of one.
  while (huge.size() < 10 * 1024 * 1024)
    huge += "\xc3\xa9";
  std::string cut = marks_clean_title(huge.c_str());
  EXPECT_LE(cut.size(), MARKS_TITLE_MAX_BYTES);
  // The lower bound shows that the title is cut only as far as needed; stepping back to the start
  // of a two-byte character costs one byte at the most.
  EXPECT_GE(cut.size(), MARKS_TITLE_MAX_BYTES - 2);
  EXPECT_TRUE(g_utf8_validate(cut.c_str(), -1, nullptr));
}

// Only file: and man: addresses of sound form are recorded. The program's own rows, source views,
// web pages and an address with a line break in it are refused, as are null and the empty string.
TEST(MarksAddresses, OnlyDocumentationIsRecorded) {
  struct Case {
    const char *address;
    bool recorded;
  } cases[] = {
      {"file:///usr/share/doc/a/index.html", true},
      {"man:ls(1)", true},
      {"about:blank", false},
      {"view-source:file:///usr/share/doc/a/index.html", false},
      {"hintor:row/1:2", false},
      {"data:text/html,x", false},
      {"https://example.org/", false},
      {"file:///a\nb", false},
      {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(history_records(c.address), c.recorded) << c.address;
  EXPECT_FALSE(history_records(nullptr));
  // The prefix adds 8 bytes to a path that already has the full permitted length, so the address
  // is 8 bytes over the bound and refused whole, not cut.
  std::string longest = "file:///" + std::string(MARKS_ADDRESS_MAX_BYTES, 'a');
  EXPECT_FALSE(history_records(longest.c_str()));
}

// bookmarks_apply returns whether the list changed, so a second add or a second removal of the
// same address gives false and leaves the list as it was.
TEST(MarksBookmarks, AddRemoveRenameMove) {
  MarkList list;
  for (const char *a : {"a", "b", "c", "d"})
    EXPECT_TRUE(bookmarks_apply(list, add(a)));
  EXPECT_FALSE(bookmarks_apply(list, add("b"))) << "each address once";
  EXPECT_TRUE(bookmarks_apply(list, MarkOp{MARK_OP_MOVE, "d", "", 0, 0}));
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"d", "a", "b", "c"}));
  // A place past the end means the last one: 99 in a list of four puts "d" back behind "c".
  EXPECT_TRUE(bookmarks_apply(list, MarkOp{MARK_OP_MOVE, "d", "", 0, 99}));
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(bookmarks_apply(list, MarkOp{MARK_OP_REMOVE, "b", "", 0, 0}));
  EXPECT_FALSE(bookmarks_apply(list, MarkOp{MARK_OP_REMOVE, "b", "", 0, 0}));
  EXPECT_TRUE(bookmarks_apply(list, MarkOp{MARK_OP_RENAME, "c", "New\nname", 0, 0}));
  // With "b" removed, the list is a, c, d, so the renamed "c" is at index 1. The new title went
  // through the same cleaning as an added one: its line break is now a space.
  EXPECT_EQ(list[1].title, "New name");
  // The search text has to be folded before it is matched; "NEW" then finds "New name" whatever
  // the case.
  EXPECT_TRUE(marks_match(list[1], marks_fold("NEW")));
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"a", "c", "d"}));
}

TEST(MarksHistory, NewestFirstOnceAndBounded) {
  MarkList list;
  gint64 now = 1800000000;
  // The second visit of "a" moves its one entry to the front instead of adding another. "c", at
  // now - 25, arrives last but sorts by its time, below "b" at now - 20.
  history_apply(list, MarkOp{MARK_OP_VISIT, "a", "", now - 30, 0});
  history_apply(list, MarkOp{MARK_OP_VISIT, "b", "", now - 20, 0});
  history_apply(list, MarkOp{MARK_OP_VISIT, "a", "", now - 10, 0});
  /* Another process read b earlier than this one last did: it stays newer. */
  history_apply(list, MarkOp{MARK_OP_VISIT, "c", "", now - 25, 0});
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"a", "b", "c"}));
  // "a" already stands at now - 10, so a visit at now - 100 tells nothing new and must not move it
  // back.
  EXPECT_FALSE(history_apply(list, MarkOp{MARK_OP_VISIT, "a", "", now - 100, 0}));
  // Clearing takes the entries up to and including the given time: "b" at exactly now - 20 and "c"
  // at now - 25 go, while "a" at now - 10 stays.
  EXPECT_TRUE(history_apply(list, MarkOp{MARK_OP_CLEAR, "", "", now - 20, 0}));
  EXPECT_EQ(addresses(list), (std::vector<std::string>{"a"}));

  MarkList many;
  // Times rise by a second with each entry, so the highest numbers are the newest. Pruning must
  // drop the ten oldest, "0" to "9", and leave HISTORY_MAX_ENTRIES + 9 in front.
  for (size_t i = 0; i < HISTORY_MAX_ENTRIES + 10; i++)
    history_apply(many, MarkOp{MARK_OP_VISIT, std::to_string(i), "", now - 3600 + gint64(i), 0});
  EXPECT_TRUE(history_prune(many, now));
  ASSERT_EQ(many.size(), HISTORY_MAX_ENTRIES);
  EXPECT_EQ(many.front().address, std::to_string(HISTORY_MAX_ENTRIES + 9));

  // Far below the count limit, so only age can remove an entry here: one day old stays, 91 days
  // old goes.
  MarkList old;
  history_apply(old, MarkOp{MARK_OP_VISIT, "new", "", now - 86400, 0});
  history_apply(old, MarkOp{MARK_OP_VISIT, "old", "", now - 91 * 86400, 0});
  EXPECT_TRUE(history_prune(old, now));
  EXPECT_EQ(addresses(old), (std::vector<std::string>{"new"}));
}

// googletest builds a new fixture for each test, so none sees another's files. The members are
// initialised in the order they are declared, and each path is made from the one above it: keep
// tree first, then dir.
class MarksFiles : public testing::Test {
protected:
  TestTree tree;
  std::string dir = tree.dir("data/hintor");
  std::string path = dir + "/" BOOKMARKS_FILE_NAME;
  std::string history = dir + "/" HISTORY_FILE_NAME;
};

TEST_F(MarksFiles, ReadBackAsWritten) {
  // Holds the characters that have a meaning in the file's own syntax, and a line break, which
  // written raw would end the value early and start a line of its own.
  std::string odd = "tab\there, line\nbreak, \xe2\x80\xae, [group] = sign; # hash";
  ASSERT_EQ(update(path, MARK_BOOKMARKS, {add("file:///x/a.html", odd), add("man:ls(1)", "ls")}),
            0);
  std::string text = read_file(path);
  EXPECT_NE(text.find("version=1"), std::string::npos);
  EXPECT_NE(text.find("address=man:ls(1)"), std::string::npos) << text;
  MarkList list = file_list(path, MARK_BOOKMARKS);
  ASSERT_EQ(list.size(), 2u);
  // What is kept is the cleaned title, so the comparison is with the cleaned form and not with the
  // raw text.
  EXPECT_EQ(list[0].title, marks_clean_title(odd.c_str()));
  EXPECT_EQ(list[0].time, 1700000000);
  EXPECT_EQ(list[1].address, "man:ls(1)");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Readable and writable by the owner alone, since the file tells what the user reads. The mask
  // takes off the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

/* What was wrong, and what of it is kept: one line says so, the file is set
 * aside as it was and the rest written back. */
TEST_F(MarksFiles, DamagedFileSetAsideWithWhatCouldBeRead) {
  // This entry comes before the damage and the next one after it, so that keeping both shows that
  // reading goes on past a bad group and loses that group only.
  const std::string good =
      "[hintor]\nversion=1\n\n"
      "[bookmark 1]\naddress=file:///a\ntitle=A\nadded=2026-01-01T00:00:00Z\n\n";
  const std::string last = "[bookmark 3]\naddress=file:///c\ntitle=C\nadded=2026-01-01T00:00:00Z\n";
  // An entry with no time counts as damaged and is dropped. Where the version is missing or is not
  // 1, nothing is kept, even though the entry itself is well formed.
  struct Case {
    const char *what;
    std::string text;
    std::vector<std::string> kept;
  } cases[] = {
      {"a line that is no key",
       good + "[bookmark 2]\naddress=file:///b\nthis is no key\n\n" + last,
       {"file:///a", "file:///c"}},
      {"a NUL byte",
       good + std::string("[bookmark 2]\naddress=file:///\0b\n", 30) + last,
       {"file:///a", "file:///c"}},
      {"no time",
       good + "[bookmark 2]\naddress=file:///b\ntitle=B\n\n" + last,
       {"file:///a", "file:///c"}},
      {"another version", "[hintor]\nversion=7\n\n" + last, {}},
      {"no version at all", last, {}},
      {"bytes that are not UTF-8",
       good + "[bookmark 2]\naddress=file:///\xff\nadded=x\n\n" + last,
       {"file:///a", "file:///c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.text);
    StderrCapture capture;
    MarkList list = file_list(path, MARK_BOOKMARKS);
    std::string err = capture.text();
    EXPECT_EQ(addresses(list), c.kept);
    EXPECT_EQ(count_lines(err), 1u) << err;
    EXPECT_NE(err.find("hintor: " + path), std::string::npos) << err;
    EXPECT_NE(err.find("set aside as " + path + ".broken"), std::string::npos) << err;
    // The copy set aside must match byte for byte, so that what could not be read is still there
    // for the user.
    EXPECT_EQ(read_file(path + ".broken"), c.text);
    /* Written back whole: the next read has nothing to say. */
    StderrCapture again;
    EXPECT_EQ(addresses(file_list(path, MARK_BOOKMARKS)), c.kept);
    EXPECT_EQ(again.text(), "");
    // Every case uses the same name for the copy; taking it away lets the next one start with none
    // there.
    g_unlink((path + ".broken").c_str());
  }
}

TEST_F(MarksFiles, NoRegularFileSetAside) {
  // Opening a FIFO to read normally blocks until a writer comes, so code that went by the name
  // alone would hang here instead of reporting an error.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  StderrCapture capture;
  EXPECT_TRUE(file_list(path, MARK_BOOKMARKS).empty());
  std::string err = capture.text();
  EXPECT_EQ(count_lines(err), 1u) << err;
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  // Once the FIFO is out of the way, the path is free and an ordinary file can be written there.
  EXPECT_EQ(update(path, MARK_BOOKMARKS, {add("file:///new")}), 0);
  EXPECT_EQ(addresses(file_list(path, MARK_BOOKMARKS)), std::vector<std::string>{"file:///new"});
}

/* A writer that died between its write and its rename leaves the old file
 * whole and a new file beside it, which the next writer takes away. */
TEST_F(MarksFiles, CrashBeforeRenameLosesNothingCommitted) {
  ASSERT_EQ(update(path, MARK_BOOKMARKS, {add("file:///committed")}), 0);
  // The exit status 3 tells the intended death in the hook from a helper that failed in some other
  // way or finished its write.
  TestProcess crashed = test_spawn({MARKS_HELPER, path, "crash", "file:///lost"});
  EXPECT_EQ(crashed.status, 3) << "the helper dies in its hook: " << crashed.err;
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    left.push_back(entry.path().filename());
  EXPECT_NE(std::find_if(left.begin(), left.end(),
                         [](const std::string &n) { return n.find(".new-") != std::string::npos; }),
            left.end())
      << "a new file is left beside the old one";
  // The leftover is looked for before this read, because the read is itself an update and might
  // already clear it away.
  EXPECT_EQ(addresses(file_list(path, MARK_BOOKMARKS)),
            std::vector<std::string>{"file:///committed"});
  ASSERT_EQ(update(path, MARK_BOOKMARKS, {add("file:///next")}), 0);
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
        << entry.path() << " is left";
  EXPECT_EQ(addresses(file_list(path, MARK_BOOKMARKS)),
            (std::vector<std::string>{"file:///committed", "file:///next"}));
}

/* Whether a process waits for the lock of the file, as /proc/locks says. */
bool waits_for_lock(GPid pid) {
  std::string locks = read_file("/proc/locks");
  std::istringstream lines(locks);
  // In /proc/locks a "->" marks a process blocked on a lock, as against one that holds it. The
  // spaces round the number keep process 12 from matching 123.
  for (std::string line; std::getline(lines, line);)
    if (line.find("->") != std::string::npos &&
        line.find(" " + std::to_string(pid) + " ") != std::string::npos)
      return true;
  return false;
}

GSubprocess *helper(const std::vector<std::string> &args, GSubprocessFlags flags) {
  // The array only borrows the strings of args, which outlive the call, and ends in the null that
  // g_subprocess_newv needs. The process returned belongs to the caller, who holds it in a
  // g_autoptr.
  std::vector<const char *> argv{MARKS_HELPER};
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError *error = nullptr;
  GSubprocess *process = g_subprocess_newv(argv.data(), flags, &error);
  EXPECT_NE(process, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  return process;
}

bool helper_ok(GSubprocess *process) {
  // Blocks until the process ends. The order matters: an exit status may be asked for only after a
  // normal exit, so a helper killed by a signal gives false at the second step.
  return g_subprocess_wait(process, nullptr, nullptr) && g_subprocess_get_if_exited(process) &&
         g_subprocess_get_exit_status(process) == 0;
}

/* Two processes writing the same file at once, in the ways they can meet:
 * whichever comes second applies its change to what the first wrote. */
TEST_F(MarksFiles, TwoProcessesAtOnceLoseNothing) {
  // The argument lists leave out the file, which is put in front of them below. "x" with "40"
  // makes the entries x-0 to x-39. The totals follow: 40 + 40 = 80, and 3 + 30 - 1 = 32.
  struct Case {
    const char *what;
    const char *file;
    std::vector<std::string> first, second;
    std::vector<std::string> before; /* committed before both */
    size_t want;                     /* entries at the end */
  } cases[] = {
      {"both add many, each write its own",
       BOOKMARKS_FILE_NAME,
       {"add", "x", "40"},
       {"add", "y", "40"},
       {},
       80},
      {"both read pages", HISTORY_FILE_NAME, {"visit", "x", "40"}, {"visit", "y", "40"}, {}, 80},
      {"one adds while the other removes",
       BOOKMARKS_FILE_NAME,
       {"add", "x", "30"},
       {"remove", "old-1"},
       {"old-0", "old-1", "old-2"},
       32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = dir + "/" + c.file;
    // Two of the cases use the bookmarks file; entries left from the first would spoil the count
    // of the other.
    g_unlink(file.c_str());
    MarkKind kind = std::string(c.file) == HISTORY_FILE_NAME ? MARK_HISTORY : MARK_BOOKMARKS;
    for (const std::string &a : c.before)
      ASSERT_EQ(update(file, kind, {add(a)}), 0);
    std::vector<std::string> one = c.first, two = c.second;
    one.insert(one.begin(), file);
    two.insert(two.begin(), file);
    g_autoptr(GSubprocess) a = helper(one, G_SUBPROCESS_FLAGS_NONE);
    // Both are started before either is waited for; waiting for the first here would run them one
    // after the other and test nothing.
    g_autoptr(GSubprocess) b = helper(two, G_SUBPROCESS_FLAGS_NONE);
    ASSERT_TRUE(helper_ok(a));
    ASSERT_TRUE(helper_ok(b));
    MarkList list = file_list(file, kind);
    EXPECT_EQ(list.size(), c.want);
    std::vector<std::string> got = addresses(list);
    for (int i = 0; i < std::stoi(c.first[2]); i++) {
      EXPECT_NE(std::find(got.begin(), got.end(), c.first[1] + "-" + std::to_string(i)), got.end())
          << c.first[1] << "-" << i;
    }
    // A removal has only two arguments, so there is no count at index 2 to read.
    if (c.second[0] == "remove") {
      EXPECT_EQ(std::find(got.begin(), got.end(), c.second[1]), got.end());
    } else {
      for (int i = 0; i < std::stoi(c.second[2]); i++) {
        EXPECT_NE(std::find(got.begin(), got.end(), c.second[1] + "-" + std::to_string(i)),
                  got.end())
            << c.second[1] << "-" << i;
      }
    }
  }
}

/* The first holds the lock with its new file written; the second, started
 * then, waits for it, and then applies its change to what the first wrote. */
TEST_F(MarksFiles, SecondWriterWaitsForTheFirst) {
  struct Case {
    const char *what;
    std::vector<std::string> second;
    std::vector<std::string> want;
  } cases[] = {
      {"an add", {"add", "b", "1"}, {"old", "held", "b-0"}},
      {"a removal", {"remove", "old"}, {"held"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_unlink(path.c_str());
    ASSERT_EQ(update(path, MARK_BOOKMARKS, {add("old")}), 0);
    g_autoptr(GSubprocess) first =
        helper({path, "hold", "held"},
               GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    GDataInputStream *said = g_data_input_stream_new(g_subprocess_get_stdout_pipe(first));
    // Blocks until the helper reports that it holds the lock. Starting the second writer any
    // earlier could let it get the lock first.
    g_autofree char *line = g_data_input_stream_read_line(said, nullptr, nullptr, nullptr);
    g_object_unref(said);
    ASSERT_STREQ(line, "held");
    std::vector<std::string> args = c.second;
    args.insert(args.begin(), path);
    g_autoptr(GSubprocess) second = helper(args, G_SUBPROCESS_FLAGS_NONE);
    GPid pid = std::stoi(g_subprocess_get_identifier(second));
    /* /proc/locks tells no one: it is looked at on a timer. */
    guint poll = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool waits = test_run_until([&] { return waits_for_lock(pid); }, 20000);
    g_source_remove(poll);
    ASSERT_TRUE(waits) << "the second writer waits for the lock";
    // Lets the first writer finish, and only once the second has been seen waiting; otherwise the
    // two might never have met.
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(first), "go\n", 3, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(helper_ok(first));
    ASSERT_TRUE(helper_ok(second));
    // The order tells who came when: "b-0" stands behind "held", and the removal of "old" did not
    // bring back a list without "held".
    EXPECT_EQ(addresses(file_list(path, MARK_BOOKMARKS)), c.want);
  }
}

/* A small file system of its own, full after a few entries: every entry
 * committed before is there, and the failure is told on one line. */
TEST_F(MarksFiles, FullDiskKeepsWhatWasCommitted) {
  std::string mount = tree.dir("small");
  // The shell's $1 is the mount point and $2 the helper; the "sh" after the script fills $0. With
  // exec the helper takes the shell's place, so the status seen is its own.
  std::string script =
      "mount -t tmpfs -o size=32k tmpfs \"$1\" && exec \"$2\" \"$1/bookmarks\" fill";
  std::string unshare = test_program_path("unshare");
  if (unshare.empty())
    GTEST_SKIP() << "no unshare(1) to mount a small file system with";
  /* A mount namespace of a user namespace, whose mounts never reach the
   * machine's; root may also make a plain one. A chroot or a container may
   * refuse both: then there is no small file system to fill here. */
  TestProcess run;
  std::vector<const char *> ways = {"-Urm"};
  if (geteuid() == 0)
    ways.push_back("-m");
  // Any output means that the helper ran, so its result counts even if it failed. Silence with a
  // non-zero status means the mount was refused, and the next way is tried.
  for (const char *flags : ways) {
    run = test_spawn({unshare, flags, "sh", "-c", script, "sh", mount, MARKS_HELPER}, 60000);
    if (!run.out.empty() || run.status == 0)
      break;
  }
  if (run.out.empty() && run.status != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("error No space left on device"), std::string::npos) << run.out;
  // Stays -1 if the output does not begin as expected, which then fails the check below.
  int committed = -1;
  sscanf(run.out.c_str(), "committed %d", &committed);
  EXPECT_GT(committed, 10) << run.out;
  // The entry whose write failed is still in the list in memory, hence one more than the file
  // holds: 50 committed would read "in memory 51".
  EXPECT_NE(run.out.find("in memory " + std::to_string(committed + 1)), std::string::npos)
      << run.out;
  EXPECT_EQ(count_lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("hintor: cannot write " + mount + "/bookmarks: No space left on device"),
            std::string::npos)
      << run.err;
}

/* The store: read in the background, changed at once, written soon; two
 * stores of one file (two processes' windows) see each other's entries. */
TEST_F(MarksFiles, StoresMergeAndReadBack) {
  ASSERT_EQ(update(path, MARK_BOOKMARKS, {add("file:///before")}), 0);
  MarkStore *one = mark_store_new(MARK_BOOKMARKS, path.c_str());
  MarkStore *two = mark_store_new(MARK_BOOKMARKS, path.c_str());
  /* A change before the file is read is kept and merged with what is read. */
  mark_store_apply(one, add("file:///one"));
  mark_store_apply(two, add("file:///two"));
  // The entry shows at once, without waiting for the file to be read.
  EXPECT_EQ(addresses(mark_store_list(one)).back(), "file:///one");
  ASSERT_TRUE(test_run_until([&] { return mark_store_loaded(one) && mark_store_loaded(two); }));
  mark_store_flush(one);
  mark_store_flush(two);
  // Renames an entry that came from the other store. The flush merges the change with the file,
  // after which this store holds all three: before, one and two.
  mark_store_apply(one, MarkOp{MARK_OP_RENAME, "file:///two", "Renamed", 0, 0});
  mark_store_flush(one);
  std::vector<std::string> both = addresses(mark_store_list(one));
  EXPECT_EQ(both.size(), 3u);
  mark_store_free(one);
  mark_store_free(two);
  MarkList list = file_list(path, MARK_BOOKMARKS);
  // What the file held stays in front; the changes made before it was read are put behind it.
  EXPECT_EQ(addresses(list).front(), "file:///before");
  EXPECT_EQ(list.size(), 3u);
  long renamed = marks_find(list, "file:///two");
  // A negative result means not found and would turn into a huge index in the cast below, so the
  // test has to stop here.
  ASSERT_GE(renamed, 0);
  EXPECT_EQ(list[size_t(renamed)].title, "Renamed");
}

} // namespace
