/* The installed program: cmake --install into a scratch prefix puts every
 * file where the program looks for it relative to that prefix, the HTML
 * manual page is groff's rendering of the man page, and the manual page
 * documents the command line and every shortcut the window binds. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "commands.h"
#include "fixture_paths.h"
#include "ghtml.h"

namespace {

namespace fs = std::filesystem;

/* The prefix the program's fixed directories are written for. */
constexpr const char *INSTALL_DEFAULT_PREFIX = "/usr/local";

// A file that can't be opened yields an empty string rather than an error, so callers that compare
// contents have to establish separately that the file exists.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/* A directory of the program's own table, moved from the default prefix to
 * the scratch one. */
std::string relocate(const std::string &prefix, const char *fixed) {
  std::string dir = fixed;
  // The trailing slash makes the check match whole path components: "/usr/local/share" passes,
  // "/usr/localized" does not.
  std::string base = std::string(INSTALL_DEFAULT_PREFIX) + "/";
  // rfind with start position 0 can only match at the beginning, so it serves as a starts-with
  // test. EXPECT is used because ASSERT macros can't return from a function that has a result.
  EXPECT_EQ(dir.rfind(base, 0), 0u) << dir << " is not under " << INSTALL_DEFAULT_PREFIX;
  // Cuts the prefix without its slash, so the remainder still begins with one:
  // "/usr/local/share/x" becomes prefix + "/share/x".
  return prefix + dir.substr(std::string(INSTALL_DEFAULT_PREFIX).size());
}

/* The man page source, and the text of its NAME section as groff shows it. */
std::string manual_source() {
  return read_file(std::string(HINTOR_SOURCE_DIR) + "/data/hintor.1");
}

// Skips to the ".SH NAME" line, takes the single line after it and undoes the roff escape for a
// minus sign, so "hintor \- text" comes back as "hintor - text", ready to be searched for in the
// HTML.
std::string manual_name_line() {
  std::istringstream in(manual_source());
  std::string line;
  while (std::getline(in, line) && line != ".SH NAME") {
  }
  std::getline(in, line);
  // Each pass shortens the line by one character, so the loop ends even though it searches from
  // the start again.
  for (size_t at; (at = line.find("\\-")) != std::string::npos;)
    line.replace(at, 2, "-");
  return line;
}

// The install runs once for the whole suite and the tests share its result through the static
// members. Tests should therefore only read below the prefix; a change made by one would be seen
// by those that run later.
class Install : public testing::Test {
protected:
  static TestTree *tree;
  static std::string prefix;

  static void SetUpTestSuite() {
    tree = new TestTree;
    prefix = tree->path("prefix");
    std::string cmake = test_program_path("cmake");
    ASSERT_FALSE(cmake.empty());
    TestProcess run = test_spawn({cmake, "--install", HINTOR_BUILD_DIR, "--prefix", prefix}, 60000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  static void TearDownTestSuite() {
    delete tree;
    tree = nullptr;
  }
  // Starts from the directory compiled into the program instead of spelling it out here, so a
  // mismatch between that directory and the install rules shows up as a missing page.
  std::string own_manual_root() const {
    return relocate(prefix, fixture_roots_builtin().own_manual.c_str());
  }
  std::string own_manual_page() const { return own_manual_root() + "/html1/hintor.html"; }
};

TestTree *Install::tree = nullptr;
std::string Install::prefix;

TEST_F(Install, FilesLandUnderThePrefix) {
  struct Case {
    std::string installed;
    std::string built; /* the file it must be a copy of, or "" */
  };
  // The eight entries here are the fixed files; the translations are appended below. Contents are
  // compared byte for byte, so an install step that altered a file, the binary included, would
  // fail the test.
  std::vector<Case> cases = {
      {prefix + "/bin/hintor", HINTOR_BINARY},
      {prefix + "/share/man/man1/hintor.1", std::string(HINTOR_SOURCE_DIR) + "/data/hintor.1"},
      {own_manual_page(), std::string(HINTOR_BUILD_DIR) + "/data/hintor.html"},
      {prefix + "/share/applications/hintor.desktop",
       std::string(HINTOR_SOURCE_DIR) + "/data/hintor.desktop"},
      {prefix + "/share/metainfo/org.norvane.Hintor.metainfo.xml",
       std::string(HINTOR_SOURCE_DIR) + "/data/org.norvane.Hintor.metainfo.xml"},
      {prefix + "/share/gnome-shell/search-providers/hintor-search-provider.ini",
       std::string(HINTOR_SOURCE_DIR) + "/data/hintor-search-provider.ini"},
      {prefix + "/share/dbus-1/services/org.norvane.Hintor.SearchProvider.service",
       std::string(HINTOR_BUILD_DIR) + "/data/org.norvane.Hintor.SearchProvider.service"},
      {prefix + "/libexec/hintor-search-provider",
       std::string(HINTOR_BUILD_DIR) + "/hintor-search-provider"},
  };
  std::ifstream linguas(std::string(HINTOR_SOURCE_DIR) + "/po/LINGUAS");
  // One language code per line, with blank lines and "#" comments skipped. A line "de" adds
  // share/locale/de/LC_MESSAGES/Tarvel.mo.
  for (std::string lang; std::getline(linguas, lang);)
    if (!lang.empty() && lang[0] != '#')
      cases.push_back(
          {prefix + "/share/locale/" + lang + "/LC_MESSAGES/Tarvel.mo",
           std::string(HINTOR_BUILD_DIR) + "/po/locale/" + lang + "/LC_MESSAGES/Tarvel.mo"});
  // Eight cases are always present, so more than eight proves that at least one language was read.
  // A missing LINGUAS file would otherwise go unnoticed.
  ASSERT_GT(cases.size(), 8u) << "no language in po/LINGUAS";

  for (const Case &c : cases) {
    SCOPED_TRACE(c.installed);
    // Must precede the comparison: read_file returns "" for a missing file, so two missing files
    // would compare equal.
    ASSERT_TRUE(fs::is_regular_file(c.installed));
    EXPECT_GT(fs::file_size(c.installed), 0u);
    EXPECT_EQ(read_file(c.installed), read_file(c.built));
  }
  // Equal contents say nothing about the file mode, hence the separate check for execute
  // permission.
  EXPECT_EQ(access((prefix + "/bin/hintor").c_str(), X_OK), 0);
}

TEST_F(Install, HtmlPageIsGroffsRenderingOfTheManPage) {
  std::string html = read_file(own_manual_page());
  EXPECT_NE(html.find("<meta name=\"generator\" content=\"groff -Thtml"), std::string::npos);
  EXPECT_NE(html.find("<title>HINTOR</title>"), std::string::npos);
  std::string name = manual_name_line();
  ASSERT_EQ(name.rfind("hintor - ", 0), 0u) << name;
  /* groff breaks its output lines where it likes. */
  std::string flat;
  // Collapses each run of whitespace to one space, so "a\n  b" becomes "a b" and the NAME text
  // matches wherever the line was broken.
  for (char c : html)
    if (!g_ascii_isspace(c))
      flat += c;
    else if (flat.empty() || flat.back() != ' ')
      flat += ' ';
  size_t heading = flat.find("<h2>NAME");
  ASSERT_NE(heading, std::string::npos);
  size_t text = flat.find(">" + name + "</p>", heading);
  // The text has to come before the next heading, that is, inside the NAME section. If it is
  // absent, its position is npos, which is less than nothing, so the check fails even when no
  // further heading follows.
  EXPECT_LT(text, flat.find("<h2>", heading + 1)) << "NAME text missing: " << name;

  /* Every section heading of the source becomes a heading of the page. */
  std::istringstream source(manual_source());
  int headings = 0;
  for (std::string line; std::getline(source, line);)
    if (line.rfind(".SH ", 0) == 0) {
      std::string heading = line.substr(4);
      // Roff allows a heading in quotes: "A B" with its quotes is 5 characters, and substr(1, 3)
      // leaves A B.
      if (heading.front() == '"')
        heading = heading.substr(1, heading.size() - 2);
      EXPECT_NE(html.find("<h2>" + heading), std::string::npos) << heading;
      headings++;
    }
  // Without a minimum, a source with no recognised headings would pass the loop having checked
  // nothing.
  EXPECT_GE(headings, 8);
  // Leftover macros or font escapes would mean that roff source reached the page unformatted.
  EXPECT_EQ(html.find(".SH"), std::string::npos);
  EXPECT_EQ(html.find("\\fB"), std::string::npos);
}

TEST_F(Install, DesktopEntryIsValidAndStartsTheInstalledProgram) {
  std::string entry = prefix + "/share/applications/hintor.desktop";
  std::string validate = test_program_path("desktop-file-validate");
  ASSERT_FALSE(validate.empty());
  TestProcess run = test_spawn({validate, entry});
  EXPECT_EQ(run.status, 0);
  // The output must be empty as well, so a warning fails the test even when the exit status is 0.
  EXPECT_EQ(run.out + run.err, "");

  g_autoptr(GKeyFile) keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  const char *group = G_KEY_FILE_DESKTOP_GROUP;
  g_autofree char *type = g_key_file_get_string(keys, group, "Type", nullptr);
  g_autofree char *icon = g_key_file_get_string(keys, group, "Icon", nullptr);
  g_autofree char *exec = g_key_file_get_string(keys, group, "Exec", nullptr);
  g_auto(GStrv) categories =
      g_key_file_get_string_list(keys, group, "Categories", nullptr, nullptr);
  EXPECT_STREQ(type, "Application");
  EXPECT_STREQ(icon, "help-browser");
  // g_key_file_get_string returns null for a missing key, and std::string must not be built from
  // null. EXPECT_STREQ above copes with null by itself.
  ASSERT_NE(exec, nullptr);
  // Keeps the program name and drops arguments: "hintor %U" gives "hintor". With no space, find
  // returns npos and the whole value is kept.
  std::string command = std::string(exec).substr(0, std::string(exec).find(' '));
  EXPECT_TRUE(fs::is_regular_file(prefix + "/bin/" + command)) << command;
  ASSERT_NE(categories, nullptr);
  EXPECT_TRUE(g_strv_contains(categories, "Documentation"));
  EXPECT_TRUE(g_strv_contains(categories, "GTK"));
}

TEST_F(Install, HelpContentsAndDashSOpenTheInstalledPage) {
  std::string root = own_manual_root();
  std::string url = "file://" + own_manual_page();
  FixtureRoots roots = fixture_roots_builtin();
  roots.own_manual = root;
  roots.manual_probe = {root};
  FixturePaths paths(roots);

  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  hintor_on_help_contents(hintor);
  EXPECT_EQ(test_view_uri(hintor->view), url);
  ASSERT_TRUE(test_wait_loaded(hintor->view));
  // The title is awaited separately, since it may still be null once the page counts as loaded.
  EXPECT_TRUE(test_run_until([&] { return ghtml_get_title(hintor->view) != nullptr; }, 5000));
  EXPECT_STREQ(ghtml_get_title(hintor->view), "HINTOR");

  hintor_delete(hintor);

  /* hintor -s 1 hintor */
  hintor = hintor_new();
  // A fresh instance, so the address checked below can't be left over from the help command above.
  ASSERT_NE(hintor, nullptr);
  EXPECT_EQ(hintor_open_manual(hintor, "1", "hintor", nullptr), 0);
  EXPECT_EQ(test_view_uri(hintor->view), url);
  hintor_delete(hintor);
}

/* The Manual tab, loading the relocated manual root, lists the page under
 * its section, and activating the row opens it. */
TEST_F(Install, ManualTabListsTheInstalledPage) {
  std::string root = own_manual_root();
  std::string url = "file://" + own_manual_page();
  FixturePaths paths({{}, {root}, tree->path("missing"), {root}, {}, root});

  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  // The rows are read only once this source is gone, so that the list is complete.
  ASSERT_TRUE(test_run_until([&] { return hintor->source == 0; }));
  GtkTreeView *view = GTK_TREE_VIEW(hintor->manual_view);
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  std::vector<std::string> listed;
  GtkTreeIter section, page;
  // Walks two levels, sections and the pages below them, and records "section/page" strings. The
  // exact comparison afterwards also rejects any additional page.
  for (bool more = gtk_tree_model_get_iter_first(model, &section); more;
       more = gtk_tree_model_iter_next(model, &section)) {
    g_autofree char *title = nullptr;
    gtk_tree_model_get(model, &section, INDEX_COL_NAME, &title, -1);
    for (bool child = gtk_tree_model_iter_children(model, &page, &section); child;
         child = gtk_tree_model_iter_next(model, &page)) {
      g_autofree char *name = nullptr;
      gtk_tree_model_get(model, &page, INDEX_COL_NAME, &name, -1);
      listed.push_back(std::string(title) + "/" + name);
    }
  }
  EXPECT_EQ(listed, std::vector<std::string>{"General commands (tools and utilities)/hintor"});

  // The iterators were used up by the loops above, so both are fetched again; a null parent
  // selects among the top-level rows.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &section, nullptr, 0));
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &page, &section, 0));
  GtkTreePath *path = gtk_tree_model_get_path(model, &page);
  // The page is a child row, which the view shows only while its section is expanded.
  gtk_tree_view_expand_all(view);
  gtk_tree_view_row_activated(view, path, gtk_tree_view_get_column(view, 1));
  gtk_tree_path_free(path);
  EXPECT_EQ(test_view_uri(hintor->view), url);
  hintor_delete(hintor);
}

/* The manual page names every shortcut of the menu, shortcut and toolbar
 * tables, as "Ctrl+O", "Alt+Left", "Ctrl+Shift+G", "F1". */
TEST(Manual, DocumentsEveryShortcutAndOption) {
  std::string source = manual_source();
  size_t keys = source.find(".SH KEYS");
  ASSERT_NE(keys, std::string::npos);
  // Searching from keys + 1 avoids finding the KEYS heading itself. If no section follows, the
  // length wraps to a huge value and substr stops at the end of the text.
  std::string section = source.substr(keys, source.find(".SH ", keys + 1) - keys);

  std::vector<std::pair<uint32_t, uint32_t>> bound;
  // The tables end at an entry with a null name or, for the accelerators, a null callback. Menu
  // items and buttons with accel 0 have no shortcut and are left out.
  for (const VantorMenubar *menu = HINTOR_MENUBAR; menu->name != nullptr; menu++)
    for (const VantorMenu *item = menu->menu; item->name != nullptr; item++)
      if (item->accel != 0)
        bound.emplace_back(item->modifier, item->accel);
  for (const VantorAccel *accel = HINTOR_ACCELS; accel->callback != nullptr; accel++)
    bound.emplace_back(accel->modifier, accel->accel);
  for (const VantorToolbar *button = HINTOR_TOOLBAR; button->name != nullptr; button++)
    if (button->accel != 0)
      bound.emplace_back(button->modifier, button->accel);
  ASSERT_GE(bound.size(), 9u);

  for (auto [modifier, key] : bound) {
    std::string name;
    // The manual must use this order: Ctrl, Shift, Alt, then the key. Letter case comes from the
    // key value's GDK name, and the search is case-sensitive.
    if (modifier & GDK_CONTROL_MASK)
      name += "Ctrl+";
    if (modifier & GDK_SHIFT_MASK)
      name += "Shift+";
    if (modifier & GDK_MOD1_MASK)
      name += "Alt+";
    name += gdk_keyval_name(key);
    // The newlines on both sides demand a whole line, so ".B F10" can't stand in for ".B F1".
    EXPECT_NE(section.find("\n.B " + name + "\n"), std::string::npos) << name;
  }

  for (const char *synopsis : {".B hintor\n.RB [ \\-c ]\n.RB [ \\-p\n.IR package ]\n.I command\n",
                               ".B hintor \\-d\n.I package\n", ".B hintor \\-s\n.I section page\n",
                               ".TP\n.B \\-c\n", ".TP\n.B \\-d\n", ".TP\n.BI \\-p \" package\"\n",
                               ".TP\n.BI \\-s \" section\"\n", ".BR cdp:s: ,\n"})
    EXPECT_NE(source.find(synopsis), std::string::npos) << synopsis;
  // Searching from this heading onwards keeps identical lines in earlier sections from counting as
  // exit codes.
  size_t status = source.find(".SH EXIT STATUS");
  ASSERT_NE(status, std::string::npos);
  for (const char *code : {".B 0\n", ".B 1\n", ".B 2\n"})
    EXPECT_NE(source.find(code, status), std::string::npos) << code;
}

} // namespace
