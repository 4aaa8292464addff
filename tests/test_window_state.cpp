/* The window's remembered state: size, maximised state, divider and zoom
 * written when a window goes and given to the next one; a first start, a
 * damaged or hand-edited file, a directory that cannot be written, and the
 * real program run twice from the build tree. */
#include <gtest/gtest.h>

#include <fstream>
#include <glib/gstdio.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "fixture_paths.h"
#include "ghtml.h"
#include "state.h"
#include "support.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a missing state file
// shows up as a mismatch against the expected text.
std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The returned std::string is built from the buffer before g_autofree releases it, so callers hold
// a copy of their own.
std::string state_path() {
  g_autofree char *path = state_file_path();
  return path;
}

// The directory is made first, as no window may have run yet to create it. The stream is a
// temporary, closed at the end of its statement, so the content is in the file before this
// returns.
void write_state(const std::string &content) {
  std::string path = state_path();
  g_autofree char *dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  std::ofstream(path) << content;
}

/* The file as the program writes it. */
std::string state_text(int width, int height, bool maximised, int pane, const char *zoom) {
  // Tests compare the whole file with this, so key order and number format count too. The zoom
  // comes as text to pin its spelling: 1.0 must be written as "1", and 1.3 as "1.3".
  return "[window]\nversion=1\nwidth=" + std::to_string(width) +
         "\nheight=" + std::to_string(height) + "\nmaximised=" + (maximised ? "true" : "false") +
         "\npane-position=" + std::to_string(pane) + "\nzoom=" + zoom + "\n";
}

// The notebook is a direct child of the paned widget, so its parent is the divider's owner.
GtkPaned *paned_of(Hintor *hintor) {
  return GTK_PANED(gtk_widget_get_parent(hintor->notebook));
}

// No test expects -1, so a field that was never filled in fails its comparison.
struct Seen {
  int default_width = -1, default_height = -1;
  int pane = -1;
  double zoom = -1;
};

// Reads the widgets, not hintor->state, so it shows whether the remembered values were really
// applied. The default size is the one the window asked to open with, whatever size the window
// manager has granted by now.
Seen seen_of(Hintor *hintor) {
  Seen seen;
  gtk_window_get_default_size(GTK_WINDOW(hintor->window), &seen.default_width,
                              &seen.default_height);
  seen.pane = gtk_paned_get_position(paned_of(hintor));
  seen.zoom = ghtml_get_zoom(hintor->view);
  return seen;
}

// False for either value of `on` while the window has no GdkWindow yet, so a caller polling with
// it keeps waiting. The `!= 0` turns the masked bit into a bool that can be compared with `on`.
bool window_state_is(Hintor *hintor, GdkWindowState bit, bool on) {
  GdkWindow *window = gtk_widget_get_window(hintor->window);
  return window != nullptr && ((gdk_window_get_state(window) & bit) != 0) == on;
}

// Compares the current size, which follows the window manager's answers, unlike the default size
// that seen_of() reads.
bool window_size_is(Hintor *hintor, int width, int height) {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(hintor->window), &w, &h);
  return w == width && h == height;
}

class WindowState : public testing::Test {
protected:
  // Runs the main loop until the window is mapped, as resizing and maximising are tested against a
  // window on screen. EXPECT stands here because gtest's ASSERT macros need a function returning
  // void. The caller must pass the result to hintor_delete(), which also writes the state file.
  Hintor *open_window() {
    Hintor *hintor = hintor_new();
    EXPECT_NE(hintor, nullptr);
    EXPECT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
    return hintor;
  }
  /* Lets the window manager's answers arrive. */
  void settle() { test_run_for(300); }

  // Declared before paths, which is built from it; members are destroyed in reverse order, so the
  // tree outlives the paths.
  TestTree tree;
  FixturePaths paths{tree};
};

} // namespace

TEST_F(WindowState, FirstStartHasTheBuiltInWindowAndWritesIt) {
  // Guards the premise: with a file already there this would not be a first start.
  ASSERT_FALSE(g_file_test(state_path().c_str(), G_FILE_TEST_EXISTS));
  StderrCapture err;
  Hintor *hintor = open_window();
  Seen seen = seen_of(hintor);
  EXPECT_EQ(seen.default_width, 800);
  EXPECT_EQ(seen.default_height, 600);
  EXPECT_EQ(seen.pane, 200);
  EXPECT_EQ(seen.zoom, 1.0);
  EXPECT_TRUE(window_state_is(hintor, GDK_WINDOW_STATE_MAXIMIZED, false));
  hintor_delete(hintor);
  // Read after the delete, so it covers both loading with no file and writing the new one: neither
  // may print anything.
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(read_file(state_path()), state_text(800, 600, false, 200, "1"));
}

TEST_F(WindowState, SizeDividerAndZoomComeBackAtTheNextStart) {
  Hintor *first = open_window();
  gtk_window_resize(GTK_WINDOW(first->window), 900, 700);
  // The resize is only a request. Both the window and the record in first->state must reach
  // 900x700 before the delete, or an older size could be written.
  ASSERT_TRUE(test_run_until([&] {
    return window_size_is(first, 900, 700) && first->state->width == 900 &&
           first->state->height == 700;
  }));
  // No main loop turn follows these two changes before the delete, so the divider and zoom must
  // reach the file without one.
  gtk_paned_set_position(paned_of(first), 321);
  ghtml_set_zoom(first->view, 1.3);
  hintor_delete(first);
  EXPECT_EQ(read_file(state_path()), state_text(900, 700, false, 321, "1.3"));

  Hintor *second = open_window();
  Seen seen = seen_of(second);
  EXPECT_EQ(seen.default_width, 900);
  EXPECT_EQ(seen.default_height, 700);
  EXPECT_EQ(seen.pane, 321);
  EXPECT_DOUBLE_EQ(seen.zoom, 1.3);
  // The default size above is what was asked for; this waits until the window really has it.
  EXPECT_TRUE(test_run_until([&] { return window_size_is(second, 900, 700); }));
  EXPECT_EQ(test_view_uri(second->view), "") << "a start with no page opens no page";
  hintor_delete(second);
}

TEST_F(WindowState, MaximisedComesBackWithTheSizeItReturnsTo) {
  Hintor *first = open_window();
  gtk_window_resize(GTK_WINDOW(first->window), 700, 500);
  // The normal size must be on record before maximising, since it is the size that has to survive
  // it.
  ASSERT_TRUE(test_run_until([&] { return first->state->width == 700; }));
  gtk_window_maximize(GTK_WINDOW(first->window));
  // The state bit and the new size can arrive separately. Waiting for both makes sure the
  // maximised size has reached the window before the record is checked for still holding 700x500.
  ASSERT_TRUE(test_run_until([&] {
    return window_state_is(first, GDK_WINDOW_STATE_MAXIMIZED, true) &&
           !window_size_is(first, 700, 500);
  }));
  EXPECT_TRUE(test_run_until([&] {
    return first->state->maximised && first->state->width == 700 && first->state->height == 500;
  })) << "awaited: the record of a maximised 700x500 window";
  // A size event arriving late could still overwrite the record, so the loop runs on a little
  // before the file is written.
  settle();
  hintor_delete(first);
  EXPECT_EQ(read_file(state_path()), state_text(700, 500, true, 200, "1"));

  Hintor *second = open_window();
  EXPECT_TRUE(
      test_run_until([&] { return window_state_is(second, GDK_WINDOW_STATE_MAXIMIZED, true); }));
  // This window opened maximised and was never seen at 700x500, so the size it returns to can only
  // come from the file.
  gtk_window_unmaximize(GTK_WINDOW(second->window));
  EXPECT_TRUE(test_run_until([&] {
    return window_state_is(second, GDK_WINDOW_STATE_MAXIMIZED, false) &&
           window_size_is(second, 700, 500);
  }));
  EXPECT_TRUE(test_run_until([&] {
    return !second->state->maximised && second->state->width == 700 && second->state->height == 500;
  })) << "awaited: the record of a 700x500 window, not maximised";
  settle();
  hintor_delete(second);
  EXPECT_EQ(read_file(state_path()), state_text(700, 500, false, 200, "1"));
}

/* Full screen is a passing mode: its size is not the window's own. */
TEST_F(WindowState, FullScreenSizeIsNotKept) {
  Hintor *hintor = open_window();
  // The window starts at the built-in 800x600, so that is the size the file must show at the end.
  hintor_on_fullscreen(hintor);
  ASSERT_TRUE(
      test_run_until([&] { return window_state_is(hintor, GDK_WINDOW_STATE_FULLSCREEN, true); }));
  /* The full screen's size reaches the window before it is judged not kept. */
  EXPECT_TRUE(test_run_until([&] { return !window_size_is(hintor, 800, 600); }))
      << "awaited: the window at the screen's size";
  settle();
  hintor_delete(hintor);
  EXPECT_EQ(read_file(state_path()), state_text(800, 600, false, 200, "1"));
}

// Every case goes through the same round: write the bad file, start a window, find all four
// built-in values and a single line on stderr, then delete the window and find a complete good
// file.
TEST_F(WindowState, DamagedOrHandEditedFileIsIgnoredWithOneLine) {
  struct Case {
    const char *name;
    std::string content;
    std::string reason; /* what follows the path on the line */
  };
  // Valid, but different from the built-in 200 and 1, so a loader that kept the good keys of a bad
  // file would be caught by the pane and zoom checks.
  const std::string good_tail = "\npane-position=250\nzoom=1.5\n";
  // An empty reason means only the start of the line is checked. "nan" reads as a number, so the
  // bounds check has to refuse it, whereas "wide" already fails as a number.
  const Case cases[] = {
      {"not a key file", "this is\x01 not\n", ""},
      {"no version", "[window]\nwidth=900\n", ""},
      {"another version", "[window]\nversion=2\nwidth=900\nheight=700\nmaximised=false" + good_tail,
       "the file is of version 2"},
      {"width not a number",
       "[window]\nversion=1\nwidth=wide\nheight=700\nmaximised=false" + good_tail, ""},
      {"negative height", "[window]\nversion=1\nwidth=900\nheight=-7\nmaximised=false" + good_tail,
       "the value of height is out of bounds"},
      {"width beyond X", "[window]\nversion=1\nwidth=40000\nheight=7\nmaximised=false" + good_tail,
       "the value of width is out of bounds"},
      {"maximised not a boolean",
       "[window]\nversion=1\nwidth=900\nheight=700\nmaximised=perhaps" + good_tail, ""},
      {"zoom not finite",
       "[window]\nversion=1\nwidth=900\nheight=700\nmaximised=false\npane-position=250\nzoom=nan\n",
       "the value of zoom is out of bounds"},
      {"zoom of nothing",
       "[window]\nversion=1\nwidth=900\nheight=700\nmaximised=false\npane-position=250\nzoom=0\n",
       "the value of zoom is out of bounds"},
      {"a missing key", "[window]\nversion=1\nwidth=900\nheight=700\nmaximised=false\nzoom=1.5\n",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_state(c.content);
    StderrCapture capture;
    Hintor *hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    // Taken before the delete, so the line count covers only what loading the file printed.
    std::string err = capture.text();
    Seen seen = seen_of(hintor);
    EXPECT_EQ(seen.default_width, 800);
    EXPECT_EQ(seen.default_height, 600);
    EXPECT_EQ(seen.pane, 200);
    EXPECT_EQ(seen.zoom, 1.0);
    const std::string start = "hintor: ignoring the window state in " + state_path() + ": ";
    EXPECT_EQ(err.substr(0, start.size()), start);
    if (!c.reason.empty()) {
      EXPECT_EQ(err.substr(start.size()), c.reason + "\n");
    }
    // Counts newlines over the whole output, so a second message after the expected one fails as
    // well.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    /* The window it leaves is written in full, over the damaged file. */
    hintor_delete(hintor);
    EXPECT_EQ(read_file(state_path()), state_text(800, 600, false, 200, "1"));
  }
}

// Keys are found by name: a leading comment and an order opposite to the program's own make no
// difference, and nothing is printed.
TEST_F(WindowState, HandWrittenGoodFileIsTaken) {
  write_state("# written by hand\n[window]\nzoom=0.8\npane-position=150\nmaximised=false\n"
              "height=480\nwidth=640\nversion=1\n");
  StderrCapture capture;
  Hintor *hintor = hintor_new();
  EXPECT_EQ(capture.text(), "");
  Seen seen = seen_of(hintor);
  EXPECT_EQ(seen.default_width, 640);
  EXPECT_EQ(seen.default_height, 480);
  EXPECT_EQ(seen.pane, 150);
  EXPECT_DOUBLE_EQ(seen.zoom, 0.8);
  hintor_delete(hintor);
}

TEST_F(WindowState, UnwritableDirectoryIsToldAndTheWindowStillGoes) {
  /* A file where the directory should be. */
  std::string path = state_path();
  g_autofree char *dir = g_path_get_dirname(path.c_str());
  g_autofree char *config = g_path_get_dirname(dir);
  g_mkdir_with_parents(config, 0700);
  // With a plain file in the directory's place, no state file can be created beneath it. Unlike
  // permission bits, this also holds when the tests run as root.
  std::ofstream(dir) << "in the way";
  StderrCapture capture;
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  std::string on_start = capture.text();
  /* Not there is not damaged: nothing to say at the start. */
  EXPECT_EQ(on_start.find("cannot write"), std::string::npos);
  // A second capture keeps the messages of the delete apart from those of the start.
  StderrCapture at_end;
  hintor_delete(hintor);
  std::string err = at_end.text();
  const std::string start = "hintor: cannot write the window state in " + path + ": ";
  EXPECT_EQ(err.substr(0, start.size()), start) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  g_unlink(dir);
}

namespace {

/* A program under the sanitizers, on a busy machine, may take long to show
 * its window. */
constexpr int WINDOW_STATE_PROGRAM_MS = 90000;

/* Runs a command until it exits, with run() given its process id while it
 * runs. */
int spawn_and_drive(const std::vector<std::string> &argv, const std::function<void(GPid)> &run) {
  // The pointers refer into the strings of argv, which outlive the spawn call; g_spawn_async needs
  // the closing null.
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the child watch below could not collect the exit status.
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &pid, nullptr))
    return -1;
  // Filled in by the child watch whenever the main loop runs, which may already happen inside
  // run(). The wait after run() then ends at once.
  struct Exit {
    bool done = false;
    int status = 0;
  } exit;
  g_child_watch_add(
      pid,
      +[](GPid, int status, gpointer data) {
        auto *e = static_cast<Exit *>(data);
        e->status = status;
        e->done = true;
      },
      &exit);
  run(pid);
  if (!test_run_until([&] { return exit.done; }, WINDOW_STATE_PROGRAM_MS)) {
    kill(pid, SIGKILL);
    test_run_until([&] { return exit.done; }, 5000);
  }
  g_spawn_close_pid(pid);
  // -1 stands for a failed start, a death by signal or a timeout, and cannot be confused with a
  // real exit status, which is 0 to 255.
  return exit.done && WIFEXITED(exit.status) ? WEXITSTATUS(exit.status) : -1;
}

// Gives back only what xdotool printed. Its exit status is dropped, so callers judge by the
// output, and an empty string means nothing was found or the tool is absent.
std::string xdotool(const std::vector<std::string> &args) {
  g_autofree char *program = g_find_program_in_path("xdotool");
  if (program == nullptr)
    return "";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_spawn(argv, WINDOW_STATE_PROGRAM_MS).out;
}

} // namespace

/* The program as users start it from the build tree, where no settings
 * schema is installed: it must start, keep its state and find it again. */
TEST_F(WindowState, RealProgramFromTheBuildTreeKeepsItsState) {
  // Checked first because the helper returns an empty string without the tool, and the search
  // would run to its full timeout before failing.
  g_autofree char *program = g_find_program_in_path("xdotool");
  ASSERT_NE(program, nullptr) << "xdotool is not installed";
  TestTree empty;
  // The child inherits this environment, so the directory it is pointed to for schemas is an empty
  // one. It is unset again after the run to leave later tests in this process alone.
  g_setenv("GSETTINGS_SCHEMA_DIR", empty.root().c_str(), TRUE);
  write_state(state_text(640, 480, false, 260, "1.2"));

  std::string geometry;
  int status = spawn_and_drive({HINTOR_BINARY}, [&](GPid pid) {
    /* xdotool gives up on a search when a window it looks at goes meanwhile,
     * as the program's start makes and drops some: asked again until found. */
    std::string window;
    test_run_until(
        [&] {
          window = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                            "^Help browser$"});
          return !window.empty();
        },
        WINDOW_STATE_PROGRAM_MS);
    // A search can print several windows, one to a line; the first is kept. With no newline,
    // find() gives npos and the string stays whole.
    window = window.substr(0, window.find('\n'));
    // Read before the resize, so it shows the size restored from the file, 640x480, not the
    // 720x540 set next.
    geometry = xdotool({"getwindowgeometry", window});
    xdotool({"windowsize", "--sync", window, "720", "540"});
    // Gives the program time to take in its new size before the key press closes it and the state
    // is written.
    test_run_for(300);
    xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", "ctrl+w"});
  });
  g_unsetenv("GSETTINGS_SCHEMA_DIR");
  EXPECT_EQ(status, 0);
  EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;
  EXPECT_EQ(read_file(state_path()), state_text(720, 540, false, 260, "1.2"));
}

namespace {

/* What stands where the state file should be: something that is not a file
 * the program wrote, which it must neither wait on nor read without end. */
struct NotAStateFile {
  const char *name;
  // An ASSERT that fails inside one of these ends only the function, not the test that called it.
  std::function<void(const std::string &path)> make;
  const char *what; /* what the line says of it */
};

// Makes the parent directory only. The state file's own path must stay free, as mkfifo, symlink
// and mkdir fail on a name that exists.
void make_state_dir() {
  g_autofree char *dir = g_path_get_dirname(state_path().c_str());
  g_mkdir_with_parents(dir, 0700);
}

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reports an
// end, so a plain read of either would hang the start.
const NotAStateFile NOT_STATE_FILES[] = {
    {"a FIFO with no writer",
     [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "not a regular file"},
    {"a link to a device that never ends",
     [](const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
     "not a regular file"},
    {"a directory", [](const std::string &path) { ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0); },
     "not a regular file"},
    /* A good file padded far past the limit: its size alone is wrong. */
    {"a file of a megabyte",
     [](const std::string &path) {
       // 1 << 20 is 1048576 characters, far over the limit of 65536. They form a comment line in
       // key file syntax, so the content would otherwise be accepted with its 640x480.
       std::ofstream(path) << state_text(640, 480, false, 260, "1.2") << std::string(1 << 20, '#')
                           << "\n";
     },
     "larger than 65536 bytes"},
};

} // namespace

// The object must be moved to the ".broken" name rather than deleted, and the start must go on
// with the built-in values.
TEST_F(WindowState, WhatIsNoFileOrTooLargeIsSetAsideAndTheWindowStarts) {
  for (const NotAStateFile &c : NOT_STATE_FILES) {
    SCOPED_TRACE(c.name);
    const std::string path = state_path(), aside = path + ".broken";
    make_state_dir();
    c.make(path);
    StderrCapture capture;
    Hintor *hintor = open_window();
    std::string err = capture.text();
    Seen seen = seen_of(hintor);
    EXPECT_EQ(seen.default_width, 800);
    EXPECT_EQ(seen.default_height, 600);
    EXPECT_EQ(seen.pane, 200);
    EXPECT_EQ(seen.zoom, 1.0);
    EXPECT_EQ(err, "hintor: " + path + ": " + c.what + "; set aside as " + aside + "\n");
    GStatBuf info;
    // g_lstat looks at the name itself and does not follow links, so the moved link counts as
    // present without touching the device it points to.
    EXPECT_EQ(g_lstat(aside.c_str(), &info), 0) << "set aside";
    EXPECT_NE(g_lstat(path.c_str(), &info), 0) << "nothing left in its place";
    /* The window it leaves is written in its place. */
    hintor_delete(hintor);
    EXPECT_EQ(read_file(state_path()), state_text(800, 600, false, 200, "1"));
    // g_remove also removes an empty directory, which g_unlink would not. Both names must be free
    // before the next case creates its own object.
    g_remove(aside.c_str());
    g_unlink(path.c_str());
  }
}

/* The real program, with a FIFO where its state should be: the window comes
 * and the program closes as ever. */
TEST_F(WindowState, RealProgramStartsOverAFifo) {
  g_autofree char *program = g_find_program_in_path("xdotool");
  ASSERT_NE(program, nullptr) << "xdotool is not installed";
  make_state_dir();
  ASSERT_EQ(mkfifo(state_path().c_str(), 0600), 0);
  bool shown = false;
  int status = spawn_and_drive({HINTOR_BINARY}, [&](GPid pid) {
    std::string window;
    // The result is kept outside the callback, so a window that never came is reported apart from
    // a bad exit status.
    shown = test_run_until(
        [&] {
          window = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                            "^Help browser$"});
          return !window.empty();
        },
        WINDOW_STATE_PROGRAM_MS);
    if (!shown) {
      // Ends the program now instead of letting spawn_and_drive() wait out a second full timeout;
      // the status then comes back as -1.
      kill(pid, SIGKILL);
      return;
    }
    window = window.substr(0, window.find('\n'));
    xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", "ctrl+w"});
  });
  EXPECT_TRUE(shown) << "the window of a program whose state file is a FIFO";
  EXPECT_EQ(status, 0);
  // The built-in values show that nothing was taken from the FIFO, and that a normal file has
  // replaced it.
  EXPECT_EQ(read_file(state_path()), state_text(800, 600, false, 200, "1"));
}
