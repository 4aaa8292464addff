/* The index loaders over real fixture trees: rows, their order, the book
 * probe's lines and the chain of idle sources. */
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "capture.h"
#include "fixture_paths.h"
#include "index/loaders.h"
#include "index_support.h"

namespace {

/* Books under several roots, packages and two manual roots, with the
 * entries that must be skipped or reported. */
struct LoaderTree {
  TestTree tree;
  LoaderTree() {
    // The four plain entries of gtk cover the outcomes of the book probe, which tries .devhelp2
    // first and .devhelp second: alpha has the first name, beta only the second, nothing has
    // neither and plain is no directory.
    tree.file("gtk/alpha/alpha.devhelp2");
    tree.file("gtk/alpha/index.html");
    tree.file("gtk/beta/beta.devhelp");
    tree.dir("gtk/nothing");
    tree.file("gtk/plain");
    // Named after its own directory like a proper book, so that only the leading dot can account
    // for its absence from the rows.
    tree.file("gtk/.hidden/.hidden.devhelp2");
    tree.file("devhelp/gamma/gamma.devhelp2");
    tree.file("usr/alpha/alpha.devhelp2");

    // Only index.html and a.html may become pages. The others fail by the case of the suffix, by
    // another or no suffix, or by the leading dot.
    for (const char *name :
         {"index.html", "a.html", "x.HTML", "style.css", "readme", ".dot.html", ".html"})
      tree.file(std::string("doc/glib/") + name);
    // A package without pages still gets its group row, unlike the plain file and the hidden
    // directory after it.
    tree.dir("doc/empty");
    tree.file("doc/plainfile");
    tree.file("doc/.git/a.html");

    // html1 and HTML1 both have the key 1 and must end up under one section row. A bare html
    // leaves an empty key and .html1 starts with a dot, so neither gives a section.
    for (const char *name :
         {"html1/ls.html", "html1/cp.html", "html1/notes.txt", "HTML1/mv.html", "html3lua/lua.html",
          "htmln/tcl.html", "html3F/f.html", "html/x.html", ".html1/hidden.html"})
      tree.file(std::string("man-local/") + name);
    // A regular file with a section's name: no section 5 is expected from it.
    tree.file("man-local/html5");
    // ls is in both roots on purpose. It is expected twice in section 1, told apart by the last
    // column.
    tree.file("man-usr/html1/ls.html");
    tree.file("man-usr/html1/rm.html");
  }
};

// Builds a line in the format of index_model_lines: kind, icon, name, book directory, section and
// manual root, with "-" for a null value. A manual page reads "2|I|ls|-|1|/man"; callers put two
// spaces in front of page rows.
std::string row(const char *kind, const char *icon, const std::string &name,
                const std::string &book_dir = "-", const std::string &section = "-",
                const std::string &man_dir = "-") {
  return std::string(kind) + "|" + icon + "|" + name + "|" + book_dir + "|" + section + "|" +
         man_dir;
}

// The wording comes from strerror, as the expected text has to follow the C library and not a
// fixed string.
std::string probe_line(const std::string &path, int error) {
  return "hintor: " + path + ": " + strerror(error) + "\n";
}

class IndexLoaders : public testing::Test {
protected:
  // Members are built in the order of declaration, so the tree must stand before the reference and
  // the paths that use it.
  LoaderTree fixture;
  const TestTree &tree = fixture.tree;
  // The repeats of gtk and devhelp and the root that does not exist must add neither rows nor
  // probe lines.
  FixturePaths paths{tree,
                     {"gtk", "devhelp", "gtk", "devhelp", "missing", "usr"},
                     {"man-local", "man-usr"},
                     "doc",
                     {},
                     {},
                     "man"};
};

// Rebuilds the whole expected store: books root by root, then packages, then manual sections. The
// file system decides in which order a directory lists its entries, so index_dir_order supplies it
// instead of a fixed list.
TEST_F(IndexLoaders, RowsColumnsAndOrder) {
  // Starts before the Hintor exists, so that no line of the loaders can be missed.
  StderrCapture capture;
  Hintor *hintor = hintor_new();
  ASSERT_TRUE(index_wait_loaded(hintor));
  std::string errors = capture.text();
  std::vector<std::string> rows = index_model_lines(GTK_TREE_MODEL(hintor->store));

  std::vector<std::string> expected;
  std::string expected_errors;
  const std::string gtk = tree.path("gtk");
  for (const std::string &name : index_dir_order(gtk, {"alpha", "beta", "nothing", "plain"})) {
    // plain is a regular file, so a path below it fails with ENOTDIR; below a real directory the
    // absent book file gives ENOENT.
    int error = name == "plain" ? ENOTDIR : ENOENT;
    if (name != "alpha")
      expected_errors += probe_line(gtk + "/" + name + "/" + name + ".devhelp2", error);
    // When both names fail there are two lines and no row. With the one line of beta that makes 1
    // + 2 + 2 = 5 lines in all.
    if (name == "nothing" || name == "plain") {
      expected_errors += probe_line(gtk + "/" + name + "/" + name + ".devhelp", error);
      continue;
    }
    // A book is a group with one page of the same name, and only the page carries the root
    // directory.
    expected.push_back(row("1", "I", name));
    expected.push_back("  " + row("1", "I", name, gtk));
  }
  expected.push_back(row("1", "I", "gamma"));
  expected.push_back("  " + row("1", "I", "gamma", tree.path("devhelp")));
  // The same book name under another root is no duplicate: only repeated roots are dropped.
  expected.push_back(row("1", "I", "alpha"));
  expected.push_back("  " + row("1", "I", "alpha", tree.path("usr")));

  // The plain file and the hidden directory are left out of the names, so a row for either would
  // fail the comparison.
  for (const std::string &package : index_dir_order(tree.path("doc"), {"glib", "empty"})) {
    expected.push_back(row("0", "I", package));
    if (package == "glib")
      for (const std::string &page :
           index_dir_order(tree.path("doc/glib"), {"index.html", "a.html"}))
        expected.push_back("  " + row("0", "I", page.substr(0, page.size() - 5)));
  }

  const std::string local = tree.path("man-local"), usr = tree.path("man-usr");
  // One section row as expected: the key is what follows html in the directory name, and dirs are
  // the directories that share that key.
  struct Section {
    const char *key, *title;
    std::vector<std::string> dirs;
  };
  // Keys 1 and 3lua have a title of their own, while n and 3F fall back to the key as title.
  const Section sections[] = {
      {"1", "General commands (tools and utilities)", {"html1", "HTML1"}},
      {"3lua", "System libraries (Lua)", {"html3lua"}},
      {"n", "n", {"htmln"}},
      {"3F", "3F", {"html3F"}},
  };
  std::vector<std::string> section_dirs =
      index_dir_order(local, {"html1", "HTML1", "html3lua", "htmln", "html3F"});
  // Sections stand where their first directory appears. If HTML1 is listed before html1, section 1
  // takes the place of HTML1 and is not entered again for html1.
  std::vector<const Section *> section_order;
  for (const std::string &dir : section_dirs)
    for (const Section &s : sections)
      if (std::find(s.dirs.begin(), s.dirs.end(), dir) != s.dirs.end() &&
          std::find(section_order.begin(), section_order.end(), &s) == section_order.end())
        section_order.push_back(&s);
  // The union of all page names; index_dir_order keeps those that the directory at hand really
  // holds.
  const std::vector<std::string> pages = {"ls.html",  "cp.html", "mv.html", "lua.html",
                                          "tcl.html", "f.html",  "rm.html"};
  for (const Section *s : section_order) {
    expected.push_back(row("2", "I", s->title, "-", s->key));
    // Pages are not merged across directories: those of html1 and HTML1 follow one another in the
    // order of the two directories.
    for (const std::string &dir : section_dirs)
      if (std::find(s->dirs.begin(), s->dirs.end(), dir) != s->dirs.end())
        for (const std::string &page : index_dir_order(local + "/" + dir, pages))
          expected.push_back("  " +
                             row("2", "I", page.substr(0, page.size() - 5), "-", s->key, local));
    // The second root has section 1 only. Its pages join the row that the first root made, after
    // the pages from there.
    if (std::string(s->key) == "1")
      for (const std::string &page : index_dir_order(usr + "/html1", pages))
        expected.push_back("  " + row("2", "I", page.substr(0, page.size() - 5), "-", "1", usr));
  }

  EXPECT_EQ(rows, expected);
  EXPECT_EQ(errors, expected_errors);
  hintor_delete(hintor);
}

/* Without lookup flags the theme may hand out its nearest size: compare with
 * what it gives for the menu size. */
TEST_F(IndexLoaders, IconsAreLoadedAtMenuSize) {
  Hintor *hintor = hintor_new();
  ASSERT_TRUE(index_wait_loaded(hintor));
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  // 16 is the value kept if the lookup does not fill in a size.
  int size = 16, height = 0;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, &height);
  g_autoptr(GdkPixbuf) folder =
      gtk_icon_theme_load_icon(hintor->icontheme, "folder", size, GtkIconLookupFlags(0), nullptr);
  g_autoptr(GdkPixbuf) page_icon = gtk_icon_theme_load_icon(hintor->icontheme, "help-contents",
                                                            size, GtkIconLookupFlags(0), nullptr);
  // The check below reads the sizes of both pixbufs, so neither may be null.
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(page_icon, nullptr);

  GtkTreeIter group, page;
  int rows = 0;
  // An ASSERT inside a lambda leaves only the lambda. A row without an icon therefore also shows
  // in the count, which it does not reach.
  auto check = [&](GtkTreeIter *iter, GdkPixbuf *expected) {
    // gtk_tree_model_get hands out a new reference for an object column, which the autoptr gives
    // back.
    g_autoptr(GdkPixbuf) icon = nullptr;
    gtk_tree_model_get(model, iter, INDEX_COL_ICON, &icon, -1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_width(expected));
    EXPECT_EQ(gdk_pixbuf_get_height(icon), gdk_pixbuf_get_height(expected));
    rows++;
  };
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    check(&group, folder);
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      check(&page, page_icon);
  }
  // 8 book rows (4 groups, 4 pages), 4 package rows (2 and 2) and 12 manual rows (4 sections, 8
  // pages).
  EXPECT_EQ(rows, 24);
  hintor_delete(hintor);
}

/* Calls the loaders by hand, one source at a time, and follows the record. */
class IndexChain : public IndexLoaders {
protected:
  // A new Hintor has its first loader queued and no cursor yet. Taking the source away keeps the
  // main loop from running a loader between the test's own calls.
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor->source, 0u);
    EXPECT_EQ(hintor->loader_dir, nullptr);
    take_source();
  }
  // The loader called last may have queued a follower, which is checked and removed before the
  // Hintor goes.
  void TearDown() override {
    if (hintor->source != 0)
      take_source();
    hintor_delete(hintor);
  }
  /* Removes the pending source so that the test runs the loader itself. */
  void take_source() {
    // The id must belong to a live source, since g_source_remove complains about an unknown one.
    ASSERT_NE(g_main_context_find_source_by_id(nullptr, hintor->source), nullptr);
    g_source_remove(hintor->source);
    // The id is dead from here on. Zero lets the tests see whether a loader queues a new source.
    hintor->source = 0;
  }
  int rows() { return int(index_model_lines(GTK_TREE_MODEL(hintor->store)).size()); }
  Hintor *hintor = nullptr;
};

TEST_F(IndexChain, EveryValueOfSourceAndCursor) {
  // The cursor is compared as a pointer into these lists, so books + 1 means that the root at
  // index 0 is done.
  const char *const *books = paths.paths().gtkdoc_roots;
  const char *const *manual = paths.paths().manual_roots;
  StderrCapture capture;

  /* gtk, then devhelp; the repeats and the missing root cost no call. */
  EXPECT_TRUE(hintor_idle_gtkdoc(hintor));
  EXPECT_EQ(hintor->loader_dir, books + 1);
  int after_gtk = rows();
  // alpha and beta with a page each make 4 rows; gamma then brings 6, and the alpha of usr 8.
  EXPECT_EQ(after_gtk, 4);
  EXPECT_TRUE(hintor_idle_gtkdoc(hintor));
  EXPECT_EQ(hintor->loader_dir, books + 2);
  EXPECT_EQ(rows(), 6);
  EXPECT_TRUE(hintor_idle_gtkdoc(hintor));
  // One call passes the entries 2, 3 and 4, the two repeats and the missing root, and reads usr at
  // index 5. The cursor then stands at 6, the end of the list.
  EXPECT_EQ(hintor->loader_dir, books + 6);
  EXPECT_EQ(rows(), 8);
  EXPECT_EQ(hintor->source, 0u);
  // Reading the last root does not end the loader. It takes one more call, which adds no rows,
  // clears the cursor, queues the next loader and returns FALSE so that its own source goes.
  EXPECT_FALSE(hintor_idle_gtkdoc(hintor));
  EXPECT_EQ(hintor->loader_dir, nullptr);
  EXPECT_NE(hintor->source, 0u);
  EXPECT_EQ(rows(), 8);
  take_source();

  // A cursor left over on purpose: the package loader must clear it, although it has a single root
  // and finishes in one call.
  hintor->loader_dir = books;
  EXPECT_FALSE(hintor_idle_contents(hintor));
  EXPECT_EQ(hintor->loader_dir, nullptr);
  EXPECT_NE(hintor->source, 0u);
  EXPECT_EQ(rows(), 8 + 4);
  take_source();

  EXPECT_TRUE(hintor_idle_manual(hintor));
  EXPECT_EQ(hintor->loader_dir, manual + 1);
  EXPECT_TRUE(hintor_idle_manual(hintor));
  EXPECT_EQ(hintor->loader_dir, manual + 2);
  EXPECT_EQ(hintor->source, 0u);
  // Any nonzero value would do. The manual loader is the last of the chain, so its final call must
  // leave zero here and queue nothing.
  hintor->source = 4242;
  EXPECT_FALSE(hintor_idle_manual(hintor));
  EXPECT_EQ(hintor->source, 0u);
  EXPECT_EQ(hintor->loader_dir, nullptr);
  EXPECT_EQ(rows(), 12 + 4 + 8);

  /* Only the book probe writes, and only for the first root's odd entries. */
  std::string errors = capture.text();
  EXPECT_EQ(errors.find(tree.path("missing")), std::string::npos);
  // One line for beta, two for nothing and two for plain.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5);
}

TEST(IndexChainMissing, AllRootsMissingEndsSilentlyAndEmpty) {
  TestTree tree;
  // None of these directories is created, and a is named twice, so the chain has to pass missing
  // and repeated roots up to its end.
  FixturePaths paths{tree, {"a", "b", "a"}, {"m1", "m2"}, "doc", {}, {}, "man"};
  StderrCapture capture;
  Hintor *hintor = hintor_new();
  ASSERT_TRUE(index_wait_loaded(hintor));
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(hintor->loader_dir, nullptr);
  EXPECT_TRUE(index_model_lines(GTK_TREE_MODEL(hintor->store)).empty());
  hintor_delete(hintor);
}

TEST_F(IndexLoaders, ClosingHalfwayRemovesThePendingLoader) {
  Hintor *hintor = hintor_new();
  // The cursor is set once the first book root is done, with more roots still to come, so the
  // Hintor is closed in the middle of its work.
  ASSERT_TRUE(test_run_until([hintor] { return hintor->loader_dir != nullptr; }));
  // Copied out, because the Hintor cannot be read after it is deleted.
  guint pending = hintor->source;
  ASSERT_NE(pending, 0u);
  hintor_delete(hintor);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, pending), nullptr);
  // Lets the main loop run on: a loader still queued would now work on the deleted Hintor.
  test_run_for(100);
}

/* A tree large enough that every root is read over several calls. */
struct BigTree {
  TestTree tree;
  BigTree() {
    // 40 books give 80 rows, a group and a page for each.
    for (int b = 0; b < 40; b++)
      tree.file("gtk/book" + std::to_string(b) + "/book" + std::to_string(b) + ".devhelp2");
    // 30 packages of 12 pages give 30 * 13 = 390 rows.
    for (int p = 0; p < 30; p++)
      for (int f = 0; f < 12; f++)
        tree.file("doc/pkg" + std::to_string(p) + "/page" + std::to_string(f) + ".html");
    // Both roots fill the same section: 600 pages below one section row.
    for (int f = 0; f < 300; f++) {
      tree.file("man1/html1/cmd" + std::to_string(f) + ".html");
      tree.file("man2/html1/cmd" + std::to_string(f) + ".html");
    }
    // A section that first appears in the second root, for 2 more rows.
    tree.file("man2/html8/admin.html");
  }
};

class IndexBatches : public testing::Test {
protected:
  // The batch size belongs to the loaders and not to a Hintor, so it would outlast the test.
  // TearDown also runs when an ASSERT has left the test early.
  void TearDown() override { index_loaders_set_batch(0); }
  BigTree big;
  FixturePaths paths{big.tree, {"gtk"}, {"man1", "man2"}, "doc", {}, {}, "man"};

  /* Loads the tree and counts the loader calls of every source. */
  std::vector<std::string> load(unsigned batch, int *calls) {
    index_loaders_set_batch(batch);
    Hintor *hintor = hintor_new();
    *calls = 0;
    // A loader that ends puts its follower's id in place within the same call, so zero is seen
    // only when the whole chain is done.
    while (hintor->source != 0) {
      guint before = hintor->source;
      int size = int(index_model_lines(GTK_TREE_MODEL(hintor->store)).size());
      g_main_context_iteration(nullptr, TRUE);
      // The main loop may also dispatch sources of others. An iteration counts when the id or the
      // number of rows has changed, so a loader call without either is not counted.
      if (hintor->source != before ||
          int(index_model_lines(GTK_TREE_MODEL(hintor->store)).size()) != size)
        (*calls)++;
    }
    std::vector<std::string> rows = index_model_lines(GTK_TREE_MODEL(hintor->store));
    hintor_delete(hintor);
    return rows;
  }
};

TEST_F(IndexBatches, SmallBatchesGiveTheSameStoreInTheSameOrder) {
  int whole_calls = 0, cut_calls = 0;
  // More than any directory here holds, so no root is cut.
  std::vector<std::string> whole = load(100000, &whole_calls);
  std::vector<std::string> cut = load(7, &cut_calls);
  // Books 80, packages 390, section 1 with its 600 pages 601, section 8 with its page 2: 1073
  // rows.
  EXPECT_EQ(whole.size(), size_t(40 * 2 + 30 * 13 + 1 + 600 + 2));
  EXPECT_EQ(cut, whole);
  EXPECT_GT(cut_calls, whole_calls + 50);
}

TEST_F(IndexBatches, SourceNamesTheOneLoaderLeftWhileARootIsCut) {
  index_loaders_set_batch(5);
  Hintor *hintor = hintor_new();
  // The id of the book loader, the first in the chain.
  guint first = hintor->source;
  int changes = 0, steps = 0;
  /* Every step of a cut root is a call of the same source. */
  while (hintor->source == first && hintor->source != 0) {
    size_t size = index_model_lines(GTK_TREE_MODEL(hintor->store)).size();
    g_main_context_iteration(nullptr, TRUE);
    if (index_model_lines(GTK_TREE_MODEL(hintor->store)).size() != size)
      steps++;
    changes++;
  }
  // 40 books at 5 a call take about 8 steps, so more than 5 proves that the root was cut.
  EXPECT_GT(steps, 5);
  guint contents = hintor->source;
  ASSERT_NE(contents, 0u);
  // The books make 80 rows, so at 101 the loader is among the packages, with most of their 390
  // rows still to come.
  ASSERT_TRUE(test_run_until(
      [&] { return index_model_lines(GTK_TREE_MODEL(hintor->store)).size() > 80 + 20; }));
  /* In the middle of the package root: its source is still the one pending. */
  EXPECT_EQ(hintor->source, contents);
  hintor_delete(hintor);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, contents), nullptr);
  test_run_for(100);
}

/* Many section directories over two roots, read in small batches: one row
 * per key, found as a walk of the top level from the start finds it (a row
 * already in the store included), in order of first appearance, with the
 * pages of each root in turn. */
TEST(IndexManySections, EachKeyKeepsTheRowAWalkWouldFind) {
  TestTree tree;
  constexpr int SECTIONS = 150;
  std::vector<std::string> names;
  // Keys run from 0x to 149x. The second root repeats the keys divisible by 3, 50 of them, and
  // brings no new one.
  for (int i = 0; i < SECTIONS; i++) {
    std::string key = std::to_string(i) + "x";
    names.push_back("html" + key);
    tree.file("a/html" + key + "/a" + key + ".html");
    if (i % 3 == 0)
      tree.file("b/html" + key + "/b" + key + ".html");
  }
  FixturePaths paths{tree, {}, {"a", "b"}, "doc", {}, {}, "man"};
  // Small enough to cut both roots many times, so the rows already found for keys must hold from
  // one call to the next.
  index_loaders_set_batch(7);
  // This only queues the first loader. The store is still empty, so the row appended next becomes
  // the first of the top level.
  Hintor *hintor = hintor_new();
  /* Before the loaders run: a section row of a key that the tree has too. */
  index_store_append(hintor->store, nullptr, nullptr, INDEX_KIND_MANUAL, nullptr, "Existing",
                     nullptr, "5x", nullptr);
  ASSERT_TRUE(index_wait_loaded(hintor));
  index_loaders_set_batch(0);

  // The row keeps its own title and its missing icon; the loader only adds pages below it.
  std::vector<std::string> expected = {row("2", "-", "Existing", "-", "5x")};
  auto pages = [&](const std::string &key) {
    std::vector<std::string> lines = {"  " + row("2", "I", "a" + key, "-", key, tree.path("a"))};
    // stoi stops at the x: "6x" gives 6, so a page from b follows, while "5x" gives 5 and has the
    // page from a alone.
    if (std::stoi(key) % 3 == 0)
      lines.push_back("  " + row("2", "I", "b" + key, "-", key, tree.path("b")));
    return lines;
  };
  for (const std::string &line : pages("5x"))
    expected.push_back(line);
  for (const std::string &dir : index_dir_order(tree.path("a"), names)) {
    // Drops the four letters of html: "html12x" gives "12x".
    std::string key = dir.substr(4);
    if (key == "5x")
      continue;
    expected.push_back(row("2", "I", key, "-", key));
    for (const std::string &line : pages(key))
      expected.push_back(line);
  }
  std::vector<std::string> rows = index_model_lines(GTK_TREE_MODEL(hintor->store));
  EXPECT_EQ(rows, expected);
  hintor_delete(hintor);
}

/* The directories of the tree that the process holds open. */
int open_dirs_under(const std::string &root) {
  int count = 0;
  // On Linux this directory has one link for each open descriptor, pointing at what it has open.
  // The listing's own descriptor appears too, but lies outside the tree.
  g_autoptr(GDir) fds = g_dir_open("/proc/self/fd", 0, nullptr);
  while (const char *fd = fds != nullptr ? g_dir_read_name(fds) : nullptr) {
    g_autofree char *link = g_strdup_printf("/proc/self/fd/%s", fd);
    g_autofree char *target = g_file_read_link(link, nullptr);
    // The prefix also fits the root itself and regular files in it, and the directory test drops
    // the files.
    if (target != nullptr && g_str_has_prefix(target, root.c_str()) &&
        g_file_test(target, G_FILE_TEST_IS_DIR))
      count++;
  }
  return count;
}

TEST_F(IndexBatches, ClosingInsideACutRootClosesItsDirectories) {
  // Five is fewer than the 12 pages of a package, so a call can stop with a package half read.
  index_loaders_set_batch(5);
  Hintor *hintor = hintor_new();
  /* In a package directory of the package root: both are open. */
  ASSERT_TRUE(test_run_until(
      [&] { return index_model_lines(GTK_TREE_MODEL(hintor->store)).size() > 80 + 20; }));
  EXPECT_EQ(open_dirs_under(big.tree.root()), 2);
  hintor_delete(hintor);
  EXPECT_EQ(open_dirs_under(big.tree.root()), 0);
}

} // namespace
