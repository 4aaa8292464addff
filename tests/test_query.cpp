/* hintor --query: the real program over a fixture tree, as a process of its
 * own with no display, its lines read back. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <json-glib/json-glib.h>

#include "fixture_program.h"
#include "fulltext_page.h"
#include "gzip_file.h"
#include "query_format.h"
#include "support.h"

namespace {

// Two names carry decoration that the tests expect to be gone from the answers: "gtk_widget_show
// ()" comes back as gtk_widget_show and "struct GtkWidget" as GtkWidget. The other two functions
// are rivals. gtk_widget_show_all also begins with gtk_widget_show but must not come first, and
// tutorial_begin must not push the package page out of first place for "tutorial".
const char *const QUERY_DEVHELP =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<book xmlns=\"http://www.devhelp.net/book\" title=\"GTK 9 Reference Manual\" "
    "link=\"index.html\" name=\"gtk9\" version=\"2\" language=\"c\">\n"
    "<chapters><sub name=\"Widgets\" link=\"GtkWidget.html\"/></chapters>\n<functions>\n"
    "<keyword type=\"function\" name=\"gtk_widget_show ()\" "
    "link=\"GtkWidget.html#gtk-widget-show\"/>\n"
    "<keyword type=\"function\" name=\"gtk_widget_show_all ()\" "
    "link=\"GtkWidget.html#gtk-widget-show-all\"/>\n"
    "<keyword type=\"struct\" name=\"struct GtkWidget\" "
    "link=\"GtkWidget.html#GtkWidget-struct\"/>\n"
    "<keyword type=\"function\" name=\"tutorial_begin ()\" link=\"more.html#tutorial-begin\"/>\n"
    "</functions>\n</book>\n";

// The same page also exists as a source, man/man1/ls.1, with a different description. The tests
// expect the address of this HTML file for "ls", where pages with a source alone get a man:
// address.
const char *const QUERY_LS_HTML =
    "<html><body><h1>NAME</h1><p>ls - list directory contents</p><h1>SYNOPSIS</h1></body></html>";

/* Every environment variable the test changes, put back when it goes. */
class QueryEnv {
public:
  // Passing nullptr removes the variable. Child processes inherit the result, so a call has to
  // come before the spawn it is meant for.
  void set(const char *name, const char *value) {
    // Only the first change of a name saves its value. Saving again on a second call would record
    // the test's own value and put that back at the end.
    if (saved_.find(name) == saved_.end()) {
      const char *old = g_getenv(name);
      // nullopt records that the variable was not set, which differs from being set to an empty
      // string. The text is copied because the pointer from g_getenv may no longer be valid once
      // the variable is changed.
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr)
      g_setenv(name, value, TRUE);
    else
      g_unsetenv(name);
  }
  // Variables that had a value get it back, and those that were not set are removed again.
  ~QueryEnv() {
    for (const auto &[name, value] : saved_)
      if (value)
        g_setenv(name.c_str(), value->c_str(), TRUE);
      else
        g_unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

/* The fixture tree: a book, a package, Debian's manual, manual pages as HTML
 * and as sources; and a home of its own for what the program writes. */
class QueryTest : public testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so the files are written and the
  // environment is set before the first query of each one. Members are destroyed in reverse order,
  // so env_ restores the variables before tree_ goes.
  QueryTest() {
    tree_.file("books/gtk9/gtk9.devhelp2", QUERY_DEVHELP);
    tree_.file("books/gtk9/index.html", "<html><body>GTK 9</body></html>");
    tree_.file("books/gtk9/GtkWidget.html", "<html><body>GtkWidget</body></html>");
    /* A gi-docgen book: a book as the API tab lists it too. */
    tree_.file("books/pongo9/index.json",
               "{\"meta\": {\"ns\": \"Pongo\"}, \"symbols\": [{\"type\": \"function\", "
               "\"name\": \"pongo9_init\", \"ident\": \"pongo9_init\"}]}");
    tree_.file("books/pongo9/index.html", "<html><body>Pongo 9</body></html>");
    tree_.file("doc/frobnicator/index.html", "<html><body>Frobnicator</body></html>");
    tree_.file("doc/frobnicator/tutorial.html", "<html><body>The tutorial</body></html>");
    tree_.file("man/html1/ls.html", QUERY_LS_HTML);
    tree_.file("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output\n");
    tree_.file("man/man3/qsort.3", ".TH QSORT 3\n.SH NAME\nqsort \\- sort an array\n");
    tree_.file("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- the source of a rendered page\n");
    // The C escapes put a real tab, backslash and newline into the directory name. Printed raw,
    // the tab would split a field and the newline would split a line.
    tree_.file("doc/odd\tpackage\\name\n/oddpage.html", "<html></html>");
    test_gzip(tree_.path("man/man5/passwd.5.gz"),
              ".TH PASSWD 5\n.SH NAME\npasswd \\- the password file\n");
    // The roots are given by position, and several folders appear more than once, so swapping two
    // entries would still compile.
    FixtureRoots roots{{tree_.path("books")}, {tree_.path("man")},   tree_.path("doc"),
                       {tree_.path("man")},   {tree_.path("books")}, tree_.path("man")};
    paths_ = fixture_program_paths(tree_, roots);
    // The cache folder lies inside the home, and the XDG variables below all point there too, so
    // home_files() sees what a query leaves in any of them.
    home_ = tree_.dir("home");
    cache_ = tree_.dir("home/cache");
    env_.set("HOME", home_.c_str());
    env_.set("XDG_CACHE_HOME", cache_.c_str());
    env_.set("XDG_CONFIG_HOME", (home_ + "/config").c_str());
    env_.set("XDG_DATA_HOME", (home_ + "/data").c_str());
    env_.set("XDG_STATE_HOME", (home_ + "/state").c_str());
    /* No display: the command needs none. */
    env_.set("DISPLAY", nullptr);
    env_.set("WAYLAND_DISPLAY", nullptr);
  }

  // Each call starts a new process. Nothing carries over from one query to the next except what is
  // on disk, which the cache test depends on.
  TestProcess query(const std::vector<std::string> &args) {
    return test_spawn(fixture_program_argv(paths_, args));
  }

  // Works for plain paths without an anchor: g_filename_to_uri would escape a '#' as %23, so
  // callers append the anchor to the result. The GLib string is freed on return, after it has been
  // copied into the std::string.
  std::string url(const std::string &relative) {
    g_autofree char *uri = g_filename_to_uri(tree_.path(relative).c_str(), nullptr, nullptr);
    return uri;
  }

  /* Every file under the home, relative to it. */
  std::set<std::string> home_files() {
    // Directories are left out, so an empty folder that the program creates does not show up. With
    // the cache at home/cache, a cache file is listed as "cache/...".
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home_))
      if (!entry.is_directory())
        files.insert(std::filesystem::relative(entry.path(), home_).string());
    return files;
  }

  TestTree tree_;
  QueryEnv env_;
  std::string paths_, home_, cache_;
};

// Splits the plain output into lines at newlines and into fields at tabs. Escapes are not undone,
// so an escaped tab stays as a backslash and a "t". Empty output gives no lines at all, while a
// blank line gives one empty field.
std::vector<std::vector<std::string>> query_lines(const std::string &out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t start = 0;
    // A line with n tabs yields n + 1 fields. For "a\tb" the loop stores "a" and moves start to 2,
    // and the push after the loop adds "b".
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    lines.push_back(fields);
  }
  return lines;
}

// Each row is one run of the program, and just the first line of its output is checked. A nullptr
// in where stands for the fixture's books folder, which is what book hits report there.
TEST_F(QueryTest, FirstHitsOfATableOfQueries) {
  struct Case {
    const char *text;
    const char *kind, *name, *where;
    std::string address; /* relative to the tree for a file, or a man: address */
  };
  // The last row has letters that occur in gtk_widget_show in that order but not side by side: the
  // "w" of "widget", then "show". The two "description" rows hold text that is found in the page's
  // summary and not in its name.
  const Case cases[] = {
      {"gtk_widget_show", "API symbol", "gtk_widget_show", "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show"},
      {"GtkWidget", "API symbol", "GtkWidget", "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#GtkWidget-struct"},
      {"gtk9", "book", "gtk9", nullptr, "books/gtk9/index.html"},
      {"pongo9", "book", "pongo9", nullptr, "books/pongo9/index.html"},
      {"tutorial", "package page", "tutorial", "frobnicator", "doc/frobnicator/tutorial.html"},
      {"ls", "manual page", "ls", "1", "man/html1/ls.html"},
      {"printf", "manual page", "printf", "3", "man:printf(3)"},
      {"passwd", "manual page", "passwd", "5", "man:passwd(5)"},
      {"formatted output", "description", "printf - formatted output", "3", "man:printf(3)"},
      {"sort an", "description", "qsort - sort an array", "3", "man:qsort(3)"},
      {"wshow", "API symbol", "gtk_widget_show", "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show"},
  };
  for (const Case &c : cases) {
    // Adds the query text to any failure message, since the rows share the same checks.
    SCOPED_TRACE(c.text);
    TestProcess run = query({"--query", c.text});
    EXPECT_EQ(run.status, 0) << run.err;
    auto lines = query_lines(run.out);
    // This has to stop the test, because lines[0] below would read past the end of an empty
    // vector. It ends the whole test, so later rows are not run.
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].size(), 4u) << run.out;
    EXPECT_EQ(lines[0][0], c.kind);
    EXPECT_EQ(lines[0][1], c.name);
    EXPECT_EQ(lines[0][2], c.where != nullptr ? c.where : tree_.path("books"));
    // The address is cut at '#', the path half goes through url() and the anchor is appended
    // unescaped. For "books/gtk9/index.html" find() returns npos, so substr(0, npos) takes the
    // whole path and nothing is appended.
    std::string expected =
        g_str_has_prefix(c.address.c_str(), "man:")
            ? c.address
            : url(c.address.substr(0, c.address.find('#'))) +
                  (c.address.find('#') != std::string::npos ? c.address.substr(c.address.find('#'))
                                                            : "");
    EXPECT_EQ(lines[0][3], expected);
  }
}

/* The query read as the Search tab reads it: a scope before the text, the
 * notation of manual pages and C and gi-docgen names. Each case gives the
 * first hit, and the kinds that every hit must be of (nullptr: any). */
TEST_F(QueryTest, ScopesAndNotationNarrowTheHits) {
  // Written before the first query, and part of this test's tree alone. The colon in the name lets
  // the same text be tried both as a possible scope and as a plain page name.
  tree_.file("doc/frobnicator/frobnicator:faq.html", "<html><body>Questions</body></html>");
  struct Case {
    const char *text;
    int status;
    // All three are nullptr in rows with status 1, where no output is expected. In the other rows
    // a nullptr where is left unchecked, except for a book, which must report the books folder.
    const char *kind, *name, *where;
    std::string address;        /* as in the table above */
    std::set<std::string> only; /* the kinds every hit is of; empty: any */
  };
  // A manual scope admits hits on a page's name as well as on its description, so both kinds are
  // allowed.
  const std::set<std::string> manual = {"manual page", "description"};
  // The fixture has printf in section 3 alone, which is why "man1: printf" and "printf(1)" must
  // find nothing instead of falling back to section 3. "MAN3:" and "GTK9:" check that letter case
  // does not matter in a scope.
  const Case cases[] = {
      {"printf(3)", 0, "manual page", "printf", "3", "man:printf(3)", manual},
      {"printf 3", 0, "manual page", "printf", "3", "man:printf(3)", manual},
      {"man:printf", 0, "manual page", "printf", "3", "man:printf(3)", manual},
      {"man: passwd", 0, "manual page", "passwd", "5", "man:passwd(5)", manual},
      {"MAN3: printf", 0, "manual page", "printf", "3", "man:printf(3)", manual},
      {"man3: sort", 0, "description", "qsort - sort an array", "3", "man:qsort(3)", manual},
      {"man:ls(1)", 0, "manual page", "ls", "1", "man/html1/ls.html", manual},
      /* No page of that section holds it. */
      {"man1: printf", 1, nullptr, nullptr, nullptr, "", {}},
      {"printf(1)", 1, nullptr, nullptr, nullptr, "", {}},
      {"desc: printf",
       0,
       "description",
       "printf - formatted output",
       "3",
       "man:printf(3)",
       {"description"}},
      {"sym: gtk_widget_show",
       0,
       "API symbol",
       "gtk_widget_show",
       "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show",
       {"API symbol"}},
      /* The book's name alone is no symbol. */
      {"sym: pongo9", 0, "API symbol", "pongo9_init", nullptr, "", {"API symbol"}},
      {"gtk9: show",
       0,
       "API symbol",
       "gtk_widget_show",
       "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show",
       {"API symbol", "book"}},
      {"GTK9: gtk9", 0, "book", "gtk9", nullptr, "books/gtk9/index.html", {"API symbol", "book"}},
      {"pongo9: show", 1, nullptr, nullptr, nullptr, "", {}},
      {"Gtk.Widget.show",
       0,
       "API symbol",
       "gtk_widget_show",
       "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show",
       {}},
      {"gtk_widget_show ()",
       0,
       "API symbol",
       "gtk_widget_show",
       "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#gtk-widget-show",
       {}},
      {"struct GtkWidget",
       0,
       "API symbol",
       "GtkWidget",
       "GTK 9 Reference Manual",
       "books/gtk9/GtkWidget.html#GtkWidget-struct",
       {}},
      /* A word that names a package, a manual section or anything but an
       * API book is no scope: the Search tab reads "frobnicator: faq" as
       * text, and so does the query, which finds the page whose name holds
       * both words. */
      {"frobnicator: faq", 0, "package page", "frobnicator:faq", "frobnicator", "", {}},
      {"frobnicator:faq", 0, "package page", "frobnicator:faq", "frobnicator", "", {}},
      {"3: printf", 1, nullptr, nullptr, nullptr, "", {}},
      {"gtk9: show", 0, "API symbol", "gtk_widget_show", "GTK 9 Reference Manual", "", {}},
      /* Page text only: none of these. */
      {"text: printf", 1, nullptr, nullptr, nullptr, "", {}},
      /* A prefix alone, and a word that names no scope. */
      {"man:", 1, nullptr, nullptr, nullptr, "", {}},
      {"nosuchbook: ls", 1, nullptr, nullptr, nullptr, "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The limit is raised above the default of twenty so that the check on kinds below sees hits
    // further down the list too.
    TestProcess run = query({"--query", c.text, "--limit", "100"});
    EXPECT_EQ(run.status, c.status) << run.err << run.out;
    auto lines = query_lines(run.out);
    // Leaving here also keeps the null kind and name of these rows away from the comparisons
    // below, since comparing a std::string with a null pointer is undefined.
    if (c.status != 0) {
      EXPECT_TRUE(lines.empty()) << run.out;
      continue;
    }
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].size(), 4u) << run.out;
    EXPECT_EQ(lines[0][0], c.kind) << run.out;
    EXPECT_EQ(lines[0][1], c.name) << run.out;
    if (c.where != nullptr) {
      EXPECT_EQ(lines[0][2], c.where);
    } else if (strcmp(c.kind, "book") == 0) {
      EXPECT_EQ(lines[0][2], tree_.path("books"));
    }
    // An empty address means it is not checked, as in the "sym: pongo9" row.
    if (!c.address.empty()) {
      std::string expected = g_str_has_prefix(c.address.c_str(), "man:")
                                 ? c.address
                                 : url(c.address.substr(0, c.address.find('#'))) +
                                       (c.address.find('#') != std::string::npos
                                            ? c.address.substr(c.address.find('#'))
                                            : "");
      EXPECT_EQ(lines[0][3], expected);
    }
    // Looks past the first hit: a scope that merely moved its own kinds to the top would pass the
    // checks above and fail here.
    for (const auto &line : lines) {
      if (!c.only.empty()) {
        EXPECT_EQ(c.only.count(line[0]), 1u) << line[0] << " " << line[1];
      }
    }
  }
}

TEST_F(QueryTest, ExitStatusesAndBadCommandLines) {
  /* The longest argument the kernel passes (a megabyte is refused before
   * the program runs). */
  std::string huge(128 * 1024 - 1, 'a');
  struct Case {
    std::vector<std::string> args;
    int status;
    bool usage; /* the query's usage line on standard error */
  };
  // Status 1 means the query was accepted but found nothing, and 2 means the command line was
  // refused. The huge argument is 131071 letters, which with its closing zero byte makes 131072
  // bytes, or 128 KiB.
  const Case cases[] = {
      {{"--query", "ls"}, 0, false},
      {{"--query=ls"}, 0, false},
      {{"--query", "ls", "--limit", "1", "--json", "--full-text"}, 0, false},
      {{"--query", "no-such-thing-anywhere"}, 1, false},
      /* Spaces and control characters only: no word to look for. */
      {{"--query", " \t\n"}, 1, false},
      {{"--query"}, 2, true},
      {{"--query", ""}, 2, true},
      {{"--query", huge}, 2, true},
      {{"--query", "ls", "--limit"}, 2, true},
      {{"--query", "ls", "--limit", "0"}, 2, true},
      {{"--query", "ls", "--limit", "-3"}, 2, true},
      {{"--query", "ls", "--limit", "12x"}, 2, true},
      {{"--query", "ls", "--limit", "99999999999999999999999"}, 2, true},
      {{"--query", "ls", "extra"}, 2, true},
      {{"--query", "ls", "--query", "cp"}, 2, true},
      {{"--query", "ls", "-s"}, 2, true},
  };
  for (const Case &c : cases) {
    // Names the row by its second argument, cut to 40 characters so that the huge one does not
    // flood the log. Rows with a single argument use that one.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1].substr(0, 40) : c.args[0]);
    TestProcess run = query(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Standard output stays empty for a miss and for a refusal alike, so a reader of the hits
    // never meets an error text among them.
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
    // Compares in both directions: the usage line must appear for a refused command line and must
    // be absent after a plain miss.
    EXPECT_EQ(run.err.find("Usage: hintor --query TEXT") != std::string::npos, c.usage) << run.err;
    if (c.usage) {
      EXPECT_TRUE(g_str_has_prefix(run.err.c_str(), "hintor: ")) << run.err;
    }
  }
}

TEST_F(QueryTest, LimitCutsTheHitsBestFirst) {
  // A single letter matches many fixture entries. This long list is the reference that the shorter
  // runs are compared with.
  TestProcess all = query({"--query", "s", "--limit", "100"});
  ASSERT_EQ(all.status, 0);
  auto every = query_lines(all.out);
  // There must be more than three hits, or a limit of 3 would cut nothing off and prove nothing.
  ASSERT_GT(every.size(), 3u);
  for (size_t limit : {size_t(1), size_t(2), size_t(3)}) {
    TestProcess cut = query({"--query", "s", "--limit", std::to_string(limit)});
    auto lines = query_lines(cut.out);
    // Stops the test before lines[i] could be read beyond the end.
    ASSERT_EQ(lines.size(), limit);
    for (size_t i = 0; i < limit; i++)
      EXPECT_EQ(lines[i], every[i]);
  }
  /* The default is twenty. */
  for (int i = 0; i < 30; i++)
    tree_.file("doc/many/spage" + std::to_string(i) + ".html", "<html></html>");
  // No --limit is given, and thirty pages, spage0 to spage29, match, so a count of 20 comes from
  // the default.
  EXPECT_EQ(query_lines(query({"--query", "spage"}).out).size(), 20u);
}

TEST_F(QueryTest, JsonLinesParseBackToTheSameHits) {
  // Both runs use the same text and limit, because line n of one output is compared with line n of
  // the other.
  TestProcess plain = query({"--query", "s", "--limit", "50"});
  TestProcess json = query({"--query", "s", "--limit", "50", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto lines = query_lines(plain.out);
  std::istringstream in(json.out);
  size_t n = 0;
  // n goes up once per JSON line. Inside the loop it must stay below the number of plain lines,
  // which catches extra JSON lines, and the comparison after the loop catches missing ones.
  for (std::string line; std::getline(in, line); n++) {
    SCOPED_TRACE(line);
    // A new parser for each line, since every line has to be a complete JSON document by itself.
    g_autoptr(JsonParser) parser = json_parser_new();
    ASSERT_TRUE(json_parser_load_from_data(parser, line.c_str(), -1, nullptr));
    JsonObject *object = json_node_get_object(json_parser_get_root(parser));
    ASSERT_NE(object, nullptr);
    ASSERT_LT(n, lines.size());
    const char *keys[] = {"kind", "name", "where", "address"};
    for (size_t k = 0; k < 4; k++) {
      QueryHit hit;
      hit.name = json_object_get_string_member(object, keys[k]);
      // JSON holds the raw value and the plain output the escaped one, so the raw value is escaped
      // before the two are compared.
      EXPECT_EQ(query_format_escape(hit.name), lines[n][k]);
    }
    // The plain output has no such field to compare with, so its presence is all that is checked.
    EXPECT_TRUE(json_object_has_member(object, "exact"));
  }
  EXPECT_EQ(n, lines.size());
}

TEST_F(QueryTest, SeparatorsInNamesAreEscapedAndOddTextIsAnswered) {
  /* A package directory whose name holds a tab, a backslash and a newline:
   * still one field. */
  TestProcess run = query({"--query", "oddpage"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = query_lines(run.out);
  // A newline printed raw would give a second line here, and a tab printed raw would give a fifth
  // field in the next check.
  ASSERT_EQ(lines.size(), 1u) << run.out;
  ASSERT_EQ(lines[0].size(), 4u) << run.out;
  // After C unescaping, the expected text has a backslash and "t" for the tab, two backslashes for
  // the one in the name, and a backslash and "n" for the newline.
  EXPECT_EQ(lines[0][2], "odd\\tpackage\\\\name\\n");
  // The address needs no such escapes: as a URI it holds the same characters as %09, %5C and %0A.
  EXPECT_EQ(lines[0][3], url("doc/odd\tpackage\\name\n/oddpage.html"));
  // With a limit of 1 the whole output is one JSON document and can be parsed in one go.
  TestProcess json = query({"--query", "oddpage", "--json", "--limit", "1"});
  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, json.out.c_str(), -1, nullptr)) << json.out;
  EXPECT_STREQ(
      json_object_get_string_member(json_node_get_object(json_parser_get_root(parser)), "where"),
      "odd\tpackage\\name\n");

  /* Text that is not UTF-8, or holds tabs and newlines, is looked up all the same. */
  for (const char *text : {"l\xffs", "printf\tformatted\noutput", "\xc3"}) {
    // 0xff never occurs in UTF-8, and 0xc3 alone is the start of a two-byte character that is cut
    // short. Either a hit or a miss will do, but a crash or a refusal with status 2 will not, and
    // the output must be valid UTF-8 whatever came in.
    TestProcess odd = query({"--query", text});
    EXPECT_TRUE(odd.status == 0 || odd.status == 1) << odd.err;
    EXPECT_TRUE(g_utf8_validate(odd.out.c_str(), -1, nullptr));
  }
  // The tab and the newline have to count as spaces between words for this description to be
  // found.
  EXPECT_EQ(query_lines(query({"--query", "printf\tformatted\noutput"}).out)[0][1],
            "printf - formatted output");
}

TEST_F(QueryTest, CachesMissingCorruptAndWarmGiveTheSameAnswerAndOnlyTheCacheIsWritten) {
  // The path follows from XDG_CACHE_HOME, which the fixture points at cache_.
  std::string cache = cache_ + "/hintor/manual-descriptions.cache";
  TestProcess cold = query({"--query", "formatted"});
  ASSERT_EQ(cold.status, 0) << cold.err;
  EXPECT_TRUE(g_file_test(cache.c_str(), G_FILE_TEST_IS_REGULAR));
  // Config, data and state files would appear under their own folders in the home and fail this
  // check.
  for (const std::string &file : home_files())
    EXPECT_TRUE(g_str_has_prefix(file.c_str(), "cache/hintor/")) << file;

  TestProcess warm = query({"--query", "formatted"});
  EXPECT_EQ(warm.status, 0);
  EXPECT_EQ(warm.out, cold.out);

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next query starts.
  std::ofstream(cache, std::ios::trunc) << "not a cache at all";
  TestProcess corrupt = query({"--query", "formatted"});
  EXPECT_EQ(corrupt.status, 0);
  EXPECT_EQ(corrupt.out, cold.out);
  std::ifstream again(cache);
  // 18 is the length of "not a cache at all". If the file is shorter, the rest of the buffer stays
  // zero and still differs from that text.
  std::string head(18, '\0');
  again.read(&head[0], 18);
  EXPECT_NE(head, "not a cache at all") << "the broken cache is made again";
}

TEST_F(QueryTest, PageTextOnlyWithFullText) {
  /* The window's page text index, as its indexer leaves it. */
  std::vector<FulltextOwnedPage> pages = {
      {tree_.path("doc/frobnicator/tutorial.html"), url("doc/frobnicator/tutorial.html"),
       "The tutorial", "contents", "frobnicator", ""},
  };
  tree_.file("doc/frobnicator/tutorial.html",
             "<html><head><title>The tutorial</title></head><body>Zanzibar quokkas "
             "everywhere</body></html>");
  // Must be the folder in which the program started below looks for its index, hence under the
  // same cache_ that XDG_CACHE_HOME names.
  std::string dir = cache_ + "/hintor/fulltext";
  // The callback copies each progress report into this variable through the data pointer, so it
  // has to outlive the indexer, which is freed further down.
  FulltextProgress last{};
  FulltextIndexer *indexer = fulltext_indexer_start_owned(
      dir.c_str(), pages, nullptr,
      +[](const FulltextProgress *progress, gpointer data) {
        *static_cast<FulltextProgress *>(data) = *progress;
      },
      &last);
  EXPECT_TRUE(test_run_until([&] { return last.state == FULLTEXT_STATE_DONE; }, 60000))
      << "the page text index was not made";
  fulltext_indexer_free(indexer);

  // The word stands in the page's body and not in its name or title, so without --full-text there
  // must be no hit.
  EXPECT_EQ(query({"--query", "quokkas"}).status, 1);
  TestProcess run = query({"--query", "quokkas", "--full-text"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = query_lines(run.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0], "page text");
  // The name shown is the page's title, where the hit on the file name in the first table shows
  // "tutorial".
  EXPECT_EQ(lines[0][1], "The tutorial");
  EXPECT_EQ(lines[0][3], url("doc/frobnicator/tutorial.html"));
}

} // namespace
