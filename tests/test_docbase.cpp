/* The Debian package manual reader: the control file parser, the globs kept
 * inside the documentation tree, the package records and their order, the
 * lookup, the lines on standard error and the worker-thread scan, over
 * doc-base and /usr/share/doc trees made by the test. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "capture.h"
#include "docbase.h"
#include "docbase_path.h"
#include "rules.h"
#include "support.h"

namespace {

// Records hold resolved paths, so expected paths are resolved too, in case the test tree is itself
// reached through a link. When resolving fails the path comes back unchanged, and the comparison
// then shows a readable path instead of an empty string.
std::string test_real(const std::string &path) {
  std::string real;
  return docbase_path_real(path, &real) ? real : path;
}

// Sorting makes a comparison independent of the order in which lines were written. Duplicates
// stay, so a line written twice still fails the test.
std::vector<std::string> test_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The pointer is borrowed from the array, and g_ptr_array_index checks no bounds, so callers
// compare the length or loop up to it first.
DocbasePackage *test_package(GPtrArray *packages, guint i) {
  return static_cast<DocbasePackage *>(g_ptr_array_index(packages, i));
}

// Names come back in the order of the record, so comparing the vectors checks the page order as
// well as the set.
std::vector<std::string> test_page_names(const DocbasePackage *package) {
  std::vector<std::string> names;
  for (guint i = 0; i < package->pages->len; i++)
    names.push_back(static_cast<DocbasePage *>(g_ptr_array_index(package->pages, i))->name);
  return names;
}

std::vector<std::string> test_page_paths(const DocbasePackage *package) {
  std::vector<std::string> paths;
  for (guint i = 0; i < package->pages->len; i++)
    paths.push_back(static_cast<DocbasePage *>(g_ptr_array_index(package->pages, i))->path);
  return paths;
}

/* ---- The control file parser ---- */

TEST(DocbaseControl, ParsesStanzasContinuationsAndFieldNamesOfAnyCase) {
  // One text covers several rules at once: a comment line before the first field, field names in
  // any case, a CR before the line end, and a separator of an empty line followed by one of blanks
  // and a tab. Those two lines must count as one break, which is why exactly two formats are
  // expected below.
  const std::string text = "# a comment\n"
                           "document: alpha\n"
                           "TITLE: Alpha\n"
                           " Manual\n"
                           "Section: Programming/C\r\n"
                           "aBsTrAcT: First line.\n"
                           " .\n"
                           " Second line.\n"
                           "Author: Someone\n"
                           "\n"
                           " \t \n"
                           "Format: PDF\n"
                           "Files: /usr/share/doc/alpha/alpha.pdf.gz\n"
                           "\n"
                           "format: html\n"
                           "INDEX: /usr/share/doc/alpha/html/index.html\n"
                           "files: /usr/share/doc/alpha/html/*.html\n"
                           "\t/usr/share/doc/alpha/html/ref/*.html  /x/y.html\n";
  g_autoptr(GError) error = nullptr;
  g_autoptr(DocbaseControl) control = docbase_control_parse(text.data(), text.size(), &error);
  ASSERT_NE(control, nullptr) << error->message;
  EXPECT_STREQ(control->document, "alpha");
  // A continuation of the title is joined with a single space, while the abstract keeps its line
  // breaks and turns a lone dot into an empty line.
  EXPECT_STREQ(control->title, "Alpha Manual");
  EXPECT_STREQ(control->section, "Programming/C");
  EXPECT_STREQ(control->abstract, "First line.\n\nSecond line.");
  ASSERT_EQ(control->formats->len, 2u);
  auto *pdf = static_cast<DocbaseFormat *>(g_ptr_array_index(control->formats, 0));
  EXPECT_STREQ(pdf->format, "PDF");
  // Index may be absent from a PDF format; the table of rejected files below shows that it may not
  // be from an HTML one.
  EXPECT_EQ(pdf->index, nullptr);
  ASSERT_EQ(g_strv_length(pdf->files), 1u);
  // The lookup ignores the case of the format name, here "html". It returns a pointer into
  // control->formats, as the pointer comparison shows, so the result lives only as long as the
  // control record.
  const DocbaseFormat *html = docbase_control_html(control);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html, g_ptr_array_index(control->formats, 1));
  EXPECT_STREQ(html->index, "/usr/share/doc/alpha/html/index.html");
  // Files is split at any run of white space, over continuation lines too, so the two blanks
  // before /x/y.html make no empty entry. That path lies outside /usr/share/doc and is kept all
  // the same: the parser does not judge places, the reading of the tree does.
  ASSERT_EQ(g_strv_length(html->files), 3u);
  EXPECT_STREQ(html->files[0], "/usr/share/doc/alpha/html/*.html");
  EXPECT_STREQ(html->files[1], "/usr/share/doc/alpha/html/ref/*.html");
  EXPECT_STREQ(html->files[2], "/x/y.html");
}

TEST(DocbaseControl, RejectsWhatIsNoControlFile) {
  static const struct {
    const char *name;
    // A std::string, not a C string, so that one case can hold a NUL byte. Its explicit length of
    // 22 is 12 bytes for the Document line and 10 for "Title: A", the NUL and "B"; without the
    // length the text would end at the NUL.
    std::string text;
    DocbaseError code;
    const char *message;
  } cases[] = {
      {"empty", "", DOCBASE_ERROR_MISSING, "line 1: no Document field"},
      {"no colon", "Document: a\nTitle: A\nnonsense here\n", DOCBASE_ERROR_SYNTAX,
       "line 3: not a field"},
      {"continuation first", " Document: a\n", DOCBASE_ERROR_SYNTAX,
       "line 1: a continuation line with no field before it"},
      {"twice", "Document: a\ntitle: A\nTITLE: B\n", DOCBASE_ERROR_SYNTAX,
       "line 3: a second TITLE field"},
      {"no title", "Document: a\n", DOCBASE_ERROR_MISSING, "line 1: no Title field"},
      {"format first", "Format: HTML\nIndex: /a\nFiles: /a\n", DOCBASE_ERROR_MISSING,
       "line 1: no Document field"},
      {"key of two words", "Document: a b\nTitle: A\n", DOCBASE_ERROR_SYNTAX,
       "line 1: the Document field is not one word"},
      {"no format", "Document: a\nTitle: A\n\nFiles: /a\n", DOCBASE_ERROR_MISSING,
       "line 4: no Format field"},
      {"no files", "Document: a\nTitle: A\n\nFormat: PDF\nFiles:\n", DOCBASE_ERROR_MISSING,
       "line 4: no Files field"},
      {"files of white space only", "Document: a\nTitle: A\n\nFormat: PDF\nFiles: \v\f\n",
       DOCBASE_ERROR_MISSING, "line 4: no Files field"},
      {"html without index", "Document: a\nTitle: A\n\nFormat: HTML\nFiles: /a\n",
       DOCBASE_ERROR_MISSING, "line 4: no Index field"},
      {"latin-1", "Document: a\nTitle: Caf\xe9\n", DOCBASE_ERROR_ENCODING, "not UTF-8 text"},
      {"nul byte", std::string("Document: a\nTitle: A\0B\n", 22), DOCBASE_ERROR_ENCODING,
       "not UTF-8 text"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    g_autoptr(GError) error = nullptr;
    DocbaseControl *control = docbase_control_parse(c.text.data(), c.text.size(), &error);
    EXPECT_EQ(control, nullptr);
    // Fatal, because the next lines read through error.
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, DOCBASE_ERROR, c.code)) << error->message;
    EXPECT_STREQ(error->message, c.message);
    // When the case passes, control is null here, so this also exercises freeing null.
    docbase_control_free(control);
  }
}

TEST(DocbaseControl, ReadsBoundedFilesWithoutWaitingOnPipes) {
  TestTree tree;
  std::string small = tree.file("small", "Document: a\nTitle: A\n");
  // The abstract alone fills the limit, so the field names and the other lines push the file 32
  // bytes past it.
  std::string huge = tree.file("huge", "Document: a\nTitle: A\nAbstract: " +
                                           std::string(DOCBASE_MAX_FILE_BYTES, 'x') + "\n");
  std::string pipe = tree.path("pipe");
  // Nobody ever writes to this pipe. A plain blocking open for reading would wait for a writer
  // without end, so a reader that does not guard against it would hang the test here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  static const struct {
    const char *name;
    DocbaseError code;
  } failures[] = {
      {"huge", DOCBASE_ERROR_TOO_LARGE},
      {"pipe", DOCBASE_ERROR_NOT_REGULAR},
      {"missing", DOCBASE_ERROR_READ},
      {"", DOCBASE_ERROR_NOT_REGULAR}, /* the directory itself */
  };
  // Passing null for the error must be accepted, as is usual with GLib.
  g_autoptr(DocbaseControl) control = docbase_control_read(small.c_str(), nullptr);
  ASSERT_NE(control, nullptr);
  EXPECT_STREQ(control->title, "A");
  for (const auto &c : failures) {
    SCOPED_TRACE(c.name);
    g_autoptr(GError) error = nullptr;
    std::string path = tree.path(c.name);
    EXPECT_EQ(docbase_control_read(path.c_str(), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, DOCBASE_ERROR, c.code)) << error->message;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The parser's own messages carry no path; reading a file must put it in front.
    EXPECT_EQ(std::string(error->message).rfind(path + ": ", 0), 0u) << error->message;
  }
}

/* ---- Paths ---- */

TEST(DocbasePath, PageFileRuleIsTheIndexRule) {
  // The two rules are compared with each other and not with fixed answers, so a change to one
  // alone fails here. The names sit at the edges of the rule: bare suffixes, leading dots, other
  // cases, a second suffix and the empty name.
  for (const char *name : {"index.html", "a.html", "x.HTML", "style.css", "readme", ".html", "html",
                           ".a.html", "a.html.gz", "ab.htm", "..html", "b.Html", "x y.html", ""})
    EXPECT_EQ(docbase_is_page_file(name), index_is_page_file(name) == 1) << name;
}

TEST(DocbasePath, NormalisesAsText) {
  static const struct {
    const char *path, *normal;
  } cases[] = {
      {"/usr/share/doc/a/../b/./c.html", "/usr/share/doc/b/c.html"},
      {"//usr//share/doc/", "/usr/share/doc"},
      {"/usr/share/doc/../../../../etc/*", "/etc/*"},
      {"/..", "/"},
      {"usr/share/doc", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    std::string out;
    bool ok = docbase_path_normalise(c.path, &out);
    EXPECT_EQ(ok, c.normal != nullptr) << c.path;
    // A std::string must not be compared with a null pointer, so the text is checked only when
    // both sides have one.
    if (ok && c.normal != nullptr) {
      EXPECT_EQ(out, c.normal) << c.path;
    }
  }
  // A directory counts as within itself. The match must end at a slash or at the end of the path,
  // or doc-base would pass as part of doc.
  EXPECT_TRUE(docbase_path_within("/usr/share/doc", "/usr/share/doc"));
  EXPECT_TRUE(docbase_path_within("/usr/share/doc/a", "/usr/share/doc"));
  EXPECT_FALSE(docbase_path_within("/usr/share/doc-base/a", "/usr/share/doc"));
  EXPECT_FALSE(docbase_path_within("/usr/share", "/usr/share/doc"));
}

/* ---- Records over a fixture tree ---- */

/* A doc-base directory and a documentation tree:
 *   alpha       HTML (two Files globs, a continuation line, mixed-case
 *               names) and PDF; its package also has html/
 *   alpha-again the key alpha once more
 *   beta        PDF only
 *   book        the gtk-doc book mybook, reached through a link as Debian
 *               installs it
 *   broken      a line that is no field
 *   etc-files   gamma: Files naming /etc and ".." ways out, and one ".."
 *               that stays inside
 *   etc-index   an Index in /etc
 *   huge        larger than the limit
 *   latin1      not UTF-8
 *   link-escape eta: a glob through a directory link that leaves the tree
 *   missing     theta: its index file is not installed
 * and the policy directories delta (no doc-base entry; a link to one of
 * its pages, a directory and a pipe named like pages), epsilon (no
 * index.html: its first page starts it), zeta (a link to delta's directory), empty (no page),
 * escape (a link out of the tree) and alpha's (covered). */
class DocbaseTree : public testing::Test {
protected:
  // A fatal failure in here makes gtest skip the test body, so no test runs on a half-built tree.
  void SetUp() override {
    doc = tree.dir("doc");
    dirs = tree.dir("doc-base");
    // The book's real directory lies beside doc, not in it. The relative link made below starts
    // from doc/libmybook-doc, so its two ".." lead back to the root of the test tree.
    tree.file("gtk-doc/html/mybook/mybook.devhelp2", "<book/>");
    tree.file("gtk-doc/html/mybook/index.html");
    book_index = tree.path("gtk-doc/html/mybook/mybook.devhelp2");
    tree.dir("doc/libmybook-doc");
    ASSERT_EQ(symlink("../../gtk-doc/html/mybook", tree.path("doc/libmybook-doc/mybook").c_str()),
              0);

    // The two globs of alpha take index, intro and the two pages directly in ref. The rest must
    // stay out: ref/deep/far.html lies one level too deep for either glob, .hidden.html starts
    // with a dot, and style.css and x.HTML do not end in .html.
    for (const char *page : {"index.html", "intro.html", "ref/api.html", "ref/types.html",
                             "style.css", ".hidden.html", "x.HTML", "ref/deep/far.html"})
      tree.file(std::string("doc/alpha/html/") + page, "<p>alpha</p>");
    tree.file("doc/alpha/alpha.pdf.gz");
    for (const char *page : {"index.html", "b.html", "a.html", "readme.txt", "sub/inner.html"})
      tree.file(std::string("doc/delta/html/") + page);
    // A directory, a link and a pipe all carry the name of a page. Only the link, which leads to
    // the regular file a.html, may be listed.
    tree.dir("doc/delta/html/dir.html");
    ASSERT_EQ(symlink("a.html", tree.path("doc/delta/html/link.html").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.path("doc/delta/html/pipe.html").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tree.path("doc/alpha/html/pipe.html").c_str(), 0644), 0);
    // x is written before w, so a listing in order of creation would give the wrong start page.
    tree.file("doc/epsilon/html/x.html");
    tree.file("doc/epsilon/html/w.html");
    ASSERT_EQ(symlink("delta", tree.path("doc/zeta").c_str()), 0);
    tree.file("doc/empty/html/notes.txt");
    tree.file("outside/html/secret.html");
    tree.dir("doc/escape");
    ASSERT_EQ(symlink(tree.path("outside/html").c_str(), tree.path("doc/escape/html").c_str()), 0);
    tree.file("doc/gamma/html/index.html");
    tree.file("doc/gamma/html/g.html");
    tree.file("doc/eta/html/index.html");
    // The link has a harmless path inside the tree, but secret.html behind it resolves to a place
    // outside. Comparing paths as text would not notice.
    ASSERT_EQ(symlink(tree.path("outside/html").c_str(), tree.path("doc/eta/html/out").c_str()), 0);

    // PDF comes before HTML, so the reader has to pick the format by its name and not take the
    // first one.
    control("alpha", "Document: alpha\n"
                     "Title: Alpha Manual\n"
                     "Section: Programming\n"
                     "Abstract: The alpha library,\n"
                     " .\n"
                     " in two paragraphs.\n"
                     "\n"
                     "Format: PDF\n"
                     "Files: DOC/alpha/alpha.pdf.gz\n"
                     "\n"
                     "FORMAT: HTML\n"
                     "index: DOC/alpha/html/index.html\n"
                     "FiLeS: DOC/alpha/html/*.html\n"
                     " DOC/alpha/html/ref/*.html\n");
    // It names the pages of delta on purpose: being refused as a second alpha, it must not count
    // as covering delta, which still has to appear as a policy directory.
    control("alpha-again", "Document: alpha\nTitle: Alpha again\n\nFormat: HTML\n"
                           "Index: DOC/delta/html/index.html\nFiles: DOC/delta/html/*.html\n");
    // With no HTML format there is nothing to show, so beta gives neither a record nor a line on
    // standard error.
    control("beta", "Document: beta\nTitle: Beta\n\nFormat: PDF\nFiles: DOC/beta/beta.pdf\n");
    control("book", "Document: mybook\nTitle: My Book\n\nFormat: HTML\n"
                    "Index: DOC/libmybook-doc/mybook/index.html\n"
                    "Files: DOC/libmybook-doc/mybook/*.html\n");
    control("broken", "Document: broken\nTitle: Broken\nthis line is no field\n");
    // The first two patterns lead out of the tree and are dropped, the third stays. No directory
    // "other" exists, so the third finds its pages only because "other/.." is removed as text
    // before the file system is asked.
    control("etc-files", "Document: gamma\nTitle: Gamma\n\nFormat: HTML\n"
                         "Index: DOC/gamma/html/index.html\n"
                         "Files: /etc/* DOC/../../../../../../../../etc/passwd\n"
                         " DOC/gamma/other/../html/*.html\n");
    // Unlike a stray entry in Files, an index outside the tree costs the whole document.
    control("etc-index", "Document: iota\nTitle: Iota\n\nFormat: HTML\n"
                         "Index: /etc/iota/index.html\nFiles: /etc/iota/*.html\n");
    control("huge", "Document: huge\nTitle: Huge\nAbstract: " +
                        std::string(DOCBASE_MAX_FILE_BYTES, 'x') + "\n");
    control("latin1", "Document: kappa\nTitle: Caf\xe9\n");
    control("link-escape", "Document: eta\nTitle: Eta\n\nFormat: HTML\n"
                           "Index: DOC/eta/html/index.html\nFiles: DOC/eta/html/*/*.html\n");
    // An index that is not installed drops the document without a line on standard error.
    control("missing", "Document: theta\nTitle: Theta\n\nFormat: HTML\n"
                       "Index: DOC/theta/html/index.html\nFiles: DOC/theta/html/*.html\n");
    // A hidden file and a directory among the control files are both passed over silently; read as
    // a control file, "nonsense" would add a line to the expected output.
    tree.file("doc-base/.hidden", "nonsense");
    tree.dir("doc-base/subdir");
  }

  /* Writes a control file, DOC standing for the documentation tree. */
  void control(const std::string &name, std::string text) {
    // The search minds case, so the field name Document is left alone. It starts from the
    // beginning again after each replacement, so the path put in must not itself contain DOC.
    for (size_t at; (at = text.find("DOC")) != std::string::npos;)
      text.replace(at, 3, doc);
    tree.file("doc-base/" + name, text);
  }

  // The result holds pointers into the fixture's strings and arrays, so it is good only while the
  // fixture lives and those strings are unchanged. Without books the list itself is null, not an
  // empty list.
  DocbaseOptions options(bool with_books = true) {
    docbase_dirs[0] = dirs.c_str();
    books[0] = book_index.c_str();
    return {docbase_dirs, doc.c_str(), with_books ? books : nullptr};
  }

  std::string real(const std::string &relative) { return test_real(tree.path(relative)); }

  TestTree tree;
  std::string doc, dirs, book_index;
  // The second entry stays null and ends the list. The arrays are members because the options
  // returned above still point to them.
  const char *docbase_dirs[2] = {nullptr, nullptr};
  const char *books[2] = {nullptr, nullptr};
};

TEST_F(DocbaseTree, DocumentsThenPolicyDirectoriesInOrder) {
  DocbaseOptions where = options();
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  // Read only to be dropped; another test checks these lines.
  capture.text();

  // Documents come first, in the order of their control files and not of their keys: gamma, from
  // etc-files, precedes eta, from link-escape. Policy directories follow by name. Within a record
  // the index leads and the others are sorted, so gamma gives index, g. Absent are mybook, left to
  // the book list, zeta, whose pages are delta's, and empty and escape, which offer no page of
  // their own.
  static const struct {
    const char *key, *name;
    DocbaseOrigin origin;
    const char *start;
    std::vector<std::string> pages;
  } expected[] = {
      {"alpha",
       "Alpha Manual",
       DOCBASE_ORIGIN_DOCUMENT,
       "index",
       {"index", "intro", "ref/api", "ref/types"}},
      {"gamma", "Gamma", DOCBASE_ORIGIN_DOCUMENT, "index", {"index", "g"}},
      {"eta", "Eta", DOCBASE_ORIGIN_DOCUMENT, "index", {"index"}},
      {"delta", "delta", DOCBASE_ORIGIN_POLICY, "index", {"index", "a", "b", "link"}},
      {"epsilon", "epsilon", DOCBASE_ORIGIN_POLICY, "w", {"w", "x"}},
  };
  // Fatal, since a longer result would read past the end of expected.
  ASSERT_EQ(packages->len, G_N_ELEMENTS(expected));
  for (guint i = 0; i < packages->len; i++) {
    const DocbasePackage *package = test_package(packages, i);
    SCOPED_TRACE(expected[i].key);
    EXPECT_STREQ(package->key, expected[i].key);
    EXPECT_STREQ(package->name, expected[i].name);
    EXPECT_EQ(package->origin, expected[i].origin);
    EXPECT_STREQ(package->start_page, expected[i].start);
    EXPECT_EQ(test_page_names(package), expected[i].pages);
  }

  const DocbasePackage *alpha = test_package(packages, 0);
  EXPECT_STREQ(alpha->section, "Programming");
  EXPECT_STREQ(alpha->abstract, "The alpha library,\n\nin two paragraphs.");
  EXPECT_EQ(alpha->control_file, dirs + "/alpha");
  // Page names are relative to this directory, without the suffix: html/ref/api.html under
  // doc/alpha/html is named ref/api. The directory is resolved, while control_file keeps the path
  // as the caller gave it.
  EXPECT_EQ(alpha->base_dir, real("doc/alpha/html"));
  std::vector<std::string> alpha_paths = {
      real("doc/alpha/html/index.html"), real("doc/alpha/html/intro.html"),
      real("doc/alpha/html/ref/api.html"), real("doc/alpha/html/ref/types.html")};
  EXPECT_EQ(test_page_paths(alpha), alpha_paths);
  const DocbasePackage *delta = test_package(packages, 3);
  // These fields can come only from a control file, so a record made from a policy directory
  // leaves them null.
  EXPECT_EQ(delta->control_file, nullptr);
  EXPECT_EQ(delta->section, nullptr);
  EXPECT_EQ(delta->base_dir, real("doc/delta/html"));
  EXPECT_EQ(test_page_paths(delta)[1], real("doc/delta/html/a.html"));
}

TEST_F(DocbaseTree, OneLinePerBadFile) {
  DocbaseOptions where = options();
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  // There is one line per control file, even for etc-files with two patterns leading out. The
  // files beta, book and missing yield no record either, but are ordinary states of a system and
  // stay silent.
  std::vector<std::string> expected = {
      "hintor: " + dirs + "/alpha-again: the document alpha is already registered",
      "hintor: " + dirs + "/broken: line 3: not a field",
      "hintor: " + dirs + "/etc-files: files outside " + doc + " are left out",
      "hintor: " + dirs + "/etc-index: the index file /etc/iota/index.html lies outside " + doc,
      "hintor: " + dirs + "/huge: larger than 65536 bytes",
      "hintor: " + dirs + "/latin1: not UTF-8 text",
      "hintor: " + dirs + "/link-escape: files outside " + doc + " are left out",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test_lines(capture.text()), expected);
}

// The index of mybook resolves to gtk-doc, outside doc. With its book listed, the document is left
// out silently; without the list, the same link is treated like any other way out of the tree and
// gets a line.
TEST_F(DocbaseTree, ABookReachedThroughALinkIsRefusedWhenTheCallerListsNoBooks) {
  DocbaseOptions where = options(false);
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  std::string text = capture.text();
  EXPECT_NE(text.find("hintor: " + dirs + "/book: the index file " + doc +
                      "/libmybook-doc/mybook/index.html lies outside " + doc + "\n"),
            std::string::npos)
      << text;
  for (guint i = 0; i < packages->len; i++)
    EXPECT_STRNE(test_package(packages, i)->key, "mybook");
}

TEST_F(DocbaseTree, ABookInsideTheTreeIsNotListedTwice) {
  /* A book whose directory lies in the documentation tree itself, doc-base
   * document and policy directory alike. */
  tree.file("doc/nu/html/nu.devhelp2", "<book/>");
  tree.file("doc/nu/html/index.html");
  control("nu", "Document: nu\nTitle: Nu\n\nFormat: HTML\nIndex: DOC/nu/html/index.html\n"
                "Files: DOC/nu/html/*.html\n");
  // This book index shares its directory with the document and the policy directory, so three
  // sources could list nu.
  std::string nu_book = tree.path("doc/nu/html/nu.devhelp2");
  const char *both[] = {book_index.c_str(), nu_book.c_str(), nullptr};
  DocbaseOptions where = options();
  where.book_indexes = both;
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  capture.text();
  std::vector<std::string> keys;
  for (guint i = 0; i < packages->len; i++)
    keys.push_back(test_package(packages, i)->key);
  // nu is missing in both roles: dropping the document must not let its directory return as a
  // policy package.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "gamma", "eta", "delta", "epsilon"}));

  where.book_indexes = books;
  StderrCapture again;
  g_autoptr(GPtrArray) unlisted = docbase_read_all(&where);
  again.text();
  keys.clear();
  for (guint i = 0; i < unlisted->len; i++)
    keys.push_back(test_package(unlisted, i)->key);
  // Now nu appears once, among the documents after eta, and its directory is covered by that
  // document.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "gamma", "eta", "nu", "delta", "epsilon"}))
      << "without its book, nu is a document";
}

TEST_F(DocbaseTree, LooksUpPagesQuietly) {
  DocbaseOptions where = options();
  // A null path means nothing may be found. A package is found by key or by title, and a null page
  // asks for the start page. Being on disk is not enough: ref/deep/far matches no glob of alpha.
  // zeta, absent from the full listing, still works here and gives delta's file, while "../delta"
  // must not be followed as a directory name.
  static const struct {
    const char *package, *page, *path;
  } cases[] = {
      {"alpha", nullptr, "doc/alpha/html/index.html"},
      {"alpha", "ref/api", "doc/alpha/html/ref/api.html"},
      {"Alpha Manual", "intro", "doc/alpha/html/intro.html"},
      {"alpha", "style", nullptr},
      {"alpha", "ref/deep/far", nullptr},
      {"gamma", "g", "doc/gamma/html/g.html"},
      {"delta", nullptr, "doc/delta/html/index.html"},
      {"delta", "a", "doc/delta/html/a.html"},
      {"delta", "sub/inner", nullptr},
      {"delta", "link", "doc/delta/html/a.html"},
      {"delta", "pipe", nullptr},
      {"zeta", "b", "doc/delta/html/b.html"},
      {"epsilon", nullptr, "doc/epsilon/html/w.html"},
      {"epsilon", "x", "doc/epsilon/html/x.html"},
      {"beta", nullptr, nullptr},
      {"mybook", nullptr, nullptr},
      {"iota", nullptr, nullptr},
      {"escape", "secret", nullptr},
      {"../delta", "a", nullptr},
      {"nobody", nullptr, nullptr},
      {nullptr, "a", nullptr},
  };
  StderrCapture capture;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.package ? c.package : "(null)") + " / " +
                 (c.page ? c.page : "(null)"));
    // The caller owns the returned string; it is freed at the end of each round.
    g_autofree char *path = docbase_lookup(&where, c.package, c.page);
    if (c.path == nullptr) {
      // The path is printed only if this check fails, and then it is not null.
      EXPECT_EQ(path, nullptr) << path;
    } else {
      EXPECT_EQ(path != nullptr ? path : "", real(c.path));
    }
  }
  // One capture spans all the lookups, which pass over the same bad control files that make the
  // full reading write its lines.
  EXPECT_EQ(capture.text(), "") << "the lookup writes nothing";
}

/* ---- Limits ---- */

TEST(DocbaseLimits, AGlobOrDirectoryOfTooManyFilesIsCut) {
  TestTree tree;
  const unsigned extra = 10;
  // Both directories go over the limit, by 10 files in wide and by 11 in big, which also gets an
  // index. One is reached by a glob and the other as a policy directory, so both ways of listing
  // are cut.
  for (unsigned i = 0; i < DOCBASE_MAX_PAGES + extra; i++) {
    tree.file("doc/big/html/p" + std::to_string(i) + ".html");
    tree.file("doc/wide/html/p" + std::to_string(i) + ".html");
  }
  tree.file("doc/big/html/index.html");
  std::string doc = tree.path("doc"), dirs = tree.path("doc-base");
  tree.file("doc-base/big", "Document: big\nTitle: Big\n\nFormat: HTML\nIndex: " + doc +
                                "/big/html/index.html\nFiles: " + doc + "/big/html/*.html\n");
  const char *docbase_dirs[] = {dirs.c_str(), nullptr};
  DocbaseOptions where = {docbase_dirs, doc.c_str(), nullptr};
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  // A cut glob is reported under its control file, a cut policy directory under its own resolved
  // path.
  std::vector<std::string> expected = {
      "hintor: " + dirs + "/big: too many files; only the first 10000 pages are listed",
      "hintor: " + test_real(doc + "/wide/html") +
          ": too many files; only the first 10000 pages are listed",
  };
  EXPECT_EQ(test_lines(capture.text()), expected);
  ASSERT_EQ(packages->len, 2u);
  EXPECT_STREQ(test_package(packages, 0)->key, "big");
  EXPECT_EQ(test_package(packages, 0)->pages->len, DOCBASE_MAX_PAGES);
  // The index was created last, yet it must survive the cut and remain the start page.
  EXPECT_STREQ(test_package(packages, 0)->start_page, "index");
  EXPECT_STREQ(test_package(packages, 1)->key, "wide");
  EXPECT_EQ(test_package(packages, 1)->pages->len, DOCBASE_MAX_PAGES);
}

TEST(DocbaseLimits, AGlobThroughLinkLoopsEnds) {
  /* Two links back to their own directory double the ways at every part. */
  TestTree tree;
  tree.file("doc/loop/html/index.html");
  tree.file("doc/loop/html/page.html");
  std::string html = tree.path("doc/loop/html");
  ASSERT_EQ(symlink(".", (html + "/a").c_str()), 0);
  ASSERT_EQ(symlink(".", (html + "/b").c_str()), 0);
  std::string stars;
  // Each part can match a or b, so 30 parts give 2^30, over a thousand million, paths to the same
  // two files. Thirty links are still within the 40 that Linux follows in one path, so the system
  // does not end the search by itself; the reader has to.
  for (int i = 0; i < 30; i++)
    stars += "*/";
  std::string doc = tree.path("doc"), dirs = tree.path("doc-base");
  tree.file("doc-base/loop", "Document: loop\nTitle: Loop\n\nFormat: HTML\nIndex: " + html +
                                 "/index.html\nFiles: " + html + "/*.html " + html + "/" + stars +
                                 "*.html\n");
  const char *docbase_dirs[] = {dirs.c_str(), nullptr};
  DocbaseOptions where = {docbase_dirs, doc.c_str(), nullptr};
  StderrCapture capture;
  g_autoptr(GPtrArray) packages = docbase_read_all(&where);
  // The number is that of pages really kept, here 2, and not the general limit.
  EXPECT_EQ(capture.text(),
            "hintor: " + dirs + "/loop: too many files; only the first 2 pages are listed\n");
  ASSERT_EQ(packages->len, 1u);
  std::vector<std::string> names = test_page_names(test_package(packages, 0));
  ASSERT_EQ(names.size(), 2u) << "one page for each real file";
  EXPECT_EQ(names[0], "index");
}

/* ---- The worker-thread scan ---- */

struct TestScan {
  std::vector<std::vector<std::string>> batches;
  std::vector<guint> batch_pages;
  int done = 0;
  bool wrong_thread = false;
  bool batch_after_done = false;
  // Taken when the object is built, so a TestScan must be created on the thread that runs the main
  // loop.
  std::thread::id main = std::this_thread::get_id();
};

// The callback receives a reference to the batch and must release it. The keys are copied into
// strings first, because the records may go away with the array. The flags are gathered with |= so
// that a later good call cannot hide an earlier bad one.
void test_on_batch(GPtrArray *packages, gpointer data) {
  auto *scan = static_cast<TestScan *>(data);
  scan->wrong_thread |= std::this_thread::get_id() != scan->main;
  scan->batch_after_done |= scan->done != 0;
  std::vector<std::string> keys;
  guint pages = 0;
  for (guint i = 0; i < packages->len; i++) {
    keys.push_back(test_package(packages, i)->key);
    pages += test_package(packages, i)->pages->len;
  }
  scan->batches.push_back(keys);
  scan->batch_pages.push_back(pages);
  g_ptr_array_unref(packages);
}

void test_on_done(gpointer data) {
  auto *scan = static_cast<TestScan *>(data);
  scan->wrong_thread |= std::this_thread::get_id() != scan->main;
  // Counted rather than set, so that a second call shows.
  scan->done++;
}

TEST_F(DocbaseTree, ScanHandsTheSameRecordsInBoundedBatchesOnTheMainThread) {
  // Four more policy packages bring the five known records to nine, which takes at least five
  // batches of two.
  for (const char *package : {"p1", "p2", "p3", "p4"})
    tree.file(std::string("doc/") + package + "/html/index.html");
  DocbaseOptions where = options();
  StderrCapture capture;
  // The direct reading is the reference for the scan: same keys, same order, same lines.
  g_autoptr(GPtrArray) all = docbase_read_all(&where);
  std::string once = capture.text();

  StderrCapture scan_capture;
  TestScan scan;
  DocbaseScan *handle = docbase_scan_start(&where, 2, test_on_batch, test_on_done, &scan);
  // The main loop has not run yet, so a callback made directly from the start would show here.
  EXPECT_TRUE(scan.batches.empty()) << "nothing is delivered before the start returns";
  ASSERT_TRUE(test_run_until([&] { return scan.done != 0; }));
  // The loop runs on a little after the end, to catch a second done or a batch that comes late.
  test_run_for(50);
  docbase_scan_free(handle);
  EXPECT_EQ(test_lines(scan_capture.text()), test_lines(once)) << "the same lines, once";

  EXPECT_EQ(scan.done, 1);
  EXPECT_FALSE(scan.wrong_thread);
  EXPECT_FALSE(scan.batch_after_done);
  std::vector<std::string> delivered, expected;
  for (const auto &batch : scan.batches) {
    EXPECT_GE(batch.size(), 1u);
    // Batches may be smaller than asked for, but never empty and never larger.
    EXPECT_LE(batch.size(), 2u);
    delivered.insert(delivered.end(), batch.begin(), batch.end());
  }
  for (guint i = 0; i < all->len; i++)
    expected.push_back(test_package(all, i)->key);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(expected.size(), 9u);
}

TEST(DocbaseScanBatches, ABatchClosesAtItsPageBound) {
  TestTree tree;
  // Nine twentieths of the bound, so two packages fit and three do not: with 900 pages each, a and
  // b make 1800 of 2000, and c would make 2700.
  const unsigned per_package = DOCBASE_BATCH_MAX_PAGES * 9 / 20; /* 900 */
  for (const char *package : {"a", "b", "c"})
    for (unsigned i = 0; i < per_package; i++)
      tree.file(std::string("doc/") + package + "/html/p" + std::to_string(i) + ".html");
  std::string doc = tree.path("doc");
  const char *no_dirs[] = {nullptr};
  DocbaseOptions where = {no_dirs, doc.c_str(), nullptr};
  TestScan scan;
  // Ten packages are allowed in a batch, far more than the three here, so only the page bound can
  // split them.
  DocbaseScan *handle = docbase_scan_start(&where, 10, test_on_batch, test_on_done, &scan);
  ASSERT_TRUE(test_run_until([&] { return scan.done != 0; }));
  docbase_scan_free(handle);
  // A package is never divided: c moves whole into the second batch.
  EXPECT_EQ(scan.batches, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
  EXPECT_EQ(scan.batch_pages, (std::vector<guint>{2 * per_package, per_package}));
}

TEST_F(DocbaseTree, AFreedScanCallsNothingMore) {
  DocbaseOptions where = options();
  StderrCapture capture;
  TestScan scan;
  DocbaseScan *handle = docbase_scan_start(&where, 1, test_on_batch, test_on_done, &scan);
  // The scan is freed before the loop has run once, while the worker may still be reading.
  // Whatever it produces after this must not reach the callbacks.
  docbase_scan_free(handle);
  // The loop runs long enough for a stray delivery to arrive. scan is still alive then, so such a
  // call would be recorded.
  test_run_for(300);
  capture.text();
  EXPECT_TRUE(scan.batches.empty());
  EXPECT_EQ(scan.done, 0);
  // Freeing no scan at all is allowed.
  docbase_scan_free(nullptr);
}

TEST(DocbaseScanBatches, NothingToReadStillEnds) {
  // Neither the doc-base directory nor the documentation tree exists. The end must still be
  // announced, since a caller waits for it, and no empty batch may come before it.
  const char *no_dirs[] = {"/nonexistent/doc-base", nullptr};
  DocbaseOptions where = {no_dirs, "/nonexistent/doc", nullptr};
  TestScan scan;
  DocbaseScan *handle = docbase_scan_start(&where, 4, test_on_batch, test_on_done, &scan);
  ASSERT_TRUE(test_run_until([&] { return scan.done != 0; }));
  docbase_scan_free(handle);
  EXPECT_TRUE(scan.batches.empty());
  EXPECT_EQ(scan.done, 1);
}

} // namespace
