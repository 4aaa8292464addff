/* The command line: options, positional counts, exit statuses, the usage
 * text, and the page that the first load asks for. */
#include <gtest/gtest.h>

#include "locate_fixture.h"

namespace {

// Runs the program with many argument lists, in this process through test_hintor_main and as a
// spawned HINTOR_BINARY, and compares exit status, output and the first address loaded. In-process
// runs hand a Started record to command_line_on_ready, which fills it once a window is up and
// queues the closing of that window. A run that ends before that leaves the record as it was made,
// and the tests read this as "no window". USAGE is compared as exact text, so a change to the
// program's wording must be made here too.
const std::string USAGE = "Usage: hintor [-c][-p package] command\n"
                          "       hintor -d package\n"
                          "       hintor -s section page\n"
                          "  -c\tOpen the documentation for a specific package\n"
                          "  -d\tOpen an API reference\n"
                          "  -p\tSet the package for the command specified\n"
                          "  -s\tSection of the manual page to read from\n";

/* What one in-process run saw once its window was up. */
struct Started {
  bool ready = false;
  // Copied out while the window is up, since the window is closed before the test looks at the
  // record.
  std::string url;
};

void command_line_on_ready(Hintor *hintor, gpointer data) {
  auto *started = static_cast<Started *>(data);
  started->ready = true;
  started->url = test_view_uri(hintor->view);
  /* Closes the window as the user would, once the main loop runs. */
  g_idle_add(
      [](gpointer record) -> gboolean {
        // The window travels as the idle's data, so the lambda needs nothing from the callback's
        // stack frame, which is gone by then.
        hintor_on_delete_event(static_cast<Hintor *>(record));
        // One shot: a second call would act on a window that is already closed.
        return G_SOURCE_REMOVE;
      },
      hintor);
}

/* The command line as a case names it. */
std::string command_line_text(const std::vector<std::string> &args) {
  // Joined without quoting, for traces only: {"-s", "1", "N"} reads "hintor -s 1 N".
  std::string text = "hintor";
  for (const std::string &arg : args)
    text += " " + arg;
  return text;
}

// Returns the exit status. The arguments leave out the program name, unlike the lists given to
// test_spawn, which begin with the binary's path.
int run_main(const std::vector<std::string> &args, Started *started) {
  return test_hintor_main(args, command_line_on_ready, started);
}

} // namespace

// The last of -c, -d and -s picks the form, whatever came before it. A -p value is kept across a
// later -s or -c but has no effect on -d: "-s 1 -p P -c N" asks for P/N.html, while "-p P -d B"
// still opens book B.
TEST(CommandLine, FirstPageByTheLastFormOption) {
  LocateRoots roots;
  roots.tree.file("usr/share/gtk-doc/html/B/index.html");
  // A section becomes part of a directory name, html1 for "1" and html3lua for "3lua". The two
  // pages lie under different roots, so the cases pass only if more than one root is searched.
  roots.tree.file("usr/share/man/html1/N.html");
  roots.tree.file("usr/local/man/html3lua/N.html");
  const std::string doc = "file://" + roots.doc;
  const std::string book = "file://" + roots.book_gtkdoc + "/B/index.html";
  const std::string manual = "file://" + roots.man_share + "/html1/N.html";
  /* Where nothing is found, the page that says so stands at the first place
   * looked in. */
  const std::string missing_book = "file://" + roots.book_local_gtkdoc + "/nowhere/index.html";
  // A failed lookup still counts as a normal start: these cases expect status 0 and a ready window
  // like the others.
  const std::string missing_manual = "file://" + roots.man_local_share + "/html1/nowhere.html";
  struct Case {
    std::vector<std::string> args;
    std::string url; /* "" when no page is asked for */
  };
  // Without -p a name is both package and page, so C gives C/C.html; with -p P it gives P/C.html,
  // and a later -p replaces an earlier one. "my pkg#1" must be percent-encoded, as a bare # would
  // start a fragment. After "--" the word "-x" is a name and no option. A section without a page
  // gives about:blank, but a package without a name asks for nothing.
  const Case cases[] = {
      {{}, ""},
      {{"C"}, doc + "/C/C.html"},
      {{"-c", "C"}, doc + "/C/C.html"},
      {{"-p", "P", "C"}, doc + "/P/C.html"},
      {{"-p", "P", "-p", "Q", "C"}, doc + "/Q/C.html"},
      {{"-p", "P"}, ""},
      {{"my pkg#1"}, doc + "/my%20pkg%231/my%20pkg%231.html"},
      {{"--", "-x"}, doc + "/-x/-x.html"},
      {{"-d", "B"}, book},
      {{"-p", "P", "-d", "B"}, book},
      {{"-d", "nowhere"}, missing_book},
      {{"-s", "1", "N"}, manual},
      {{"-s", "3lua", "N"}, "file://" + roots.man_local + "/html3lua/N.html"},
      {{"-s", "1"}, "about:blank"},
      {{"-s", "1", "nowhere"}, missing_manual},
      {{"-s", "1", "-c", "N"}, doc + "/N/N.html"},
      {{"-s", "1", "-p", "P", "-c", "N"}, doc + "/P/N.html"},
      {{"-d", "-s", "1", "N"}, manual},
      {{"-s", "1", "-d", "B"}, book},
      {{"-c", "-s", "1", "N"}, manual},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(command_line_text(c.args));
    // Made anew for each case, so that ready and url cannot carry over from the run before.
    Started started;
    EXPECT_EQ(run_main(c.args, &started), 0);
    EXPECT_TRUE(started.ready);
    EXPECT_EQ(started.url, c.url);
  }
}

TEST(CommandLine, BadCommandLinesPrintTheUsageAndMakeNoWindow) {
  LocateRoots roots;
  struct Case {
    std::vector<std::string> args;
    std::string diagnostic; /* getopt's own line before the usage text */
  };
  // getopt starts its messages with argv[0], which is this path in the spawned runs, so the
  // expected lines begin with it.
  const std::string self = HINTOR_BINARY;
  // Too many names give the usage alone, while an option getopt rejects adds its line first. {"C",
  // "-s"} shows that options are still read after a name, and {"-x", "--help"} that an earlier bad
  // option wins over a later question.
  const Case cases[] = {
      {{"a", "b"}, ""},
      /* GTK takes out its own options before getopt looks. */
      {{"--class=Hintor", "a", "b"}, ""},
      {{"-c", "a", "b"}, ""},
      {{"-s", "1", "a", "b"}, ""},
      {{"-x"}, self + ": invalid option -- 'x'\n"},
      {{"-x", "C"}, self + ": invalid option -- 'x'\n"},
      {{"-s"}, self + ": option requires an argument -- 's'\n"},
      {{"-p"}, self + ": option requires an argument -- 'p'\n"},
      {{"C", "-s"}, self + ": option requires an argument -- 's'\n"},
      {{"--foo"}, self + ": unrecognized option '--foo'\n"},
      {{"--help=all"}, self + ": option '--help' doesn't allow an argument\n"},
      {{"-x", "--help"}, self + ": invalid option -- 'x'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(command_line_text(c.args));
    std::vector<std::string> argv = {self};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TestProcess process = test_spawn(argv);
    EXPECT_EQ(process.status, 1);
    // The whole of standard error is compared, so a stray library warning fails the case as well.
    EXPECT_EQ(process.err, c.diagnostic + USAGE);
    EXPECT_EQ(process.out, "");

    // The same arguments once more in process, since only there can the ready callback show
    // whether a window came up.
    Started started;
    EXPECT_EQ(run_main(c.args, &started), 1);
    EXPECT_FALSE(started.ready);
  }
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  LocateRoots roots;
  // The two long options are listed only in the answer to --help; the usage printed after an error
  // ends with the -s line.
  const std::string help = USAGE + "      --help\tShow this help and exit\n"
                                   "      --version\tShow the program's version and exit\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The answer comes as soon as the option is reached, so the -x after --help and the surplus
  // names after --version do no harm. "--he" works because getopt_long accepts an unambiguous
  // beginning of a long option.
  const Case cases[] = {
      {{"--help"}, help},
      {{"-c", "--help", "-x"}, help},
      {{"--he"}, help},
      {{"--version"}, "hintor 0.1.0\n"},
      {{"-s", "1", "--version", "a", "b"}, "hintor 0.1.0\n"},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.args)
      trace += " " + arg;
    SCOPED_TRACE("hintor" + trace);
    std::vector<std::string> argv = {HINTOR_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TestProcess process = test_spawn(argv);
    EXPECT_EQ(process.status, 0);
    EXPECT_EQ(process.out, c.out);
    EXPECT_EQ(process.err, "");

    Started started;
    EXPECT_EQ(run_main(c.args, &started), 0);
    EXPECT_FALSE(started.ready) << "no window for a question about the program";
  }
  // Ties the version written out in the cases to the macro, so a new version number has to be
  // entered in both.
  EXPECT_EQ(std::string(HINTOR_VERSION), "0.1.0");
}

/* Questions about the program, and a bad command line, need no display;
 * anything else says that none opens, as GTK does. */
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  const std::string help = USAGE + "      --help\tShow this help and exit\n"
                                   "      --version\tShow the program's version and exit\n";
  const std::string self = HINTOR_BINARY;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // The last two cases ask for a page and for a bare window, so they get as far as the display.
  // Its name is empty there, which is why the message ends in a colon and a space.
  const Case cases[] = {
      {{"--help"}, 0, help, ""},
      {{"--version"}, 0, "hintor 0.1.0\n", ""},
      {{"--class=Hintor", "--version"}, 0, "hintor 0.1.0\n", ""},
      {{"-s", "1", "--help"}, 0, help, ""},
      {{"a", "b"}, 1, "", USAGE},
      {{"-x"}, 1, "", self + ": invalid option -- 'x'\n" + USAGE},
      {{"ls"}, 1, "", "hintor: cannot open display: \n"},
      {{}, 1, "", "hintor: cannot open display: \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(command_line_text(c.args));
    // env drops both display variables and forces the X11 backend for the child only, so the
    // result does not depend on the session the tests run in, and this process keeps its display.
    std::vector<std::string> argv = {"/usr/bin/env",    "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                     "GDK_BACKEND=x11", self};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TestProcess process = test_spawn(argv);
    EXPECT_EQ(process.status, c.status);
    EXPECT_EQ(process.out, c.out);
    EXPECT_EQ(process.err, c.err);
  }
}
