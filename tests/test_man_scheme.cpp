/* The man: scheme in the real help window's web view: pages of a fixture
 * tree loaded by address and read back from the view, the locale's pages,
 * the pages that say why a page cannot be shown, a cross-reference followed
 * by a real click, and the content policy that keeps pages from fetching. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "fixture_paths.h"
#include "locate/man_scheme.h"
#include "man_address.h"
#include "man_fixture.h"
#include "man_handle.h"
#include "man_render.h"
#include "man_view.h"

namespace {

// Each test gets its own fixture tree, help window and view. The members are built before SetUp
// runs, so the pages and paths are in place when the window is made.
class ManSchemeTest : public testing::Test {
protected:
  void SetUp() override {
    // Runs before each test, so registering again in the same process has to work.
    man_scheme_register();
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    view_ = std::make_unique<ManView>(hintor_);
    const char *lang = getenv("LANG");
    lang_ = lang != nullptr ? lang : "";
  }
  void TearDown() override {
    // The view was made from hintor_, so it goes first.
    view_.reset();
    hintor_delete(hintor_);
    unsetenv("LC_ALL");
    setenv("LANG", lang_.c_str(), 1);
  }

  bool load(const std::string &uri) { return view_->load(uri); }
  std::string script(const std::string &code) { return view_->script(code); }
  std::string async_script(const std::string &body) { return view_->async_script(body); }
  std::string text() { return view_->text(); }
  std::string title(const std::string &expected) { return view_->title(expected); }
  std::string uri() { return view_->uri(); }

  TestTree tree_;
  // Built from tree_, as is paths_, so tree_ has to stay declared above both. "man" stands before
  // "usr-man" in the list, so plain(1) comes from the first.
  ManFixture man_{tree_};
  FixturePaths paths_{tree_, {}, {}, "doc", {"man", "absent", "usr-man"}, {}, "man"};
  Hintor *hintor_ = nullptr;
  std::unique_ptr<ManView> view_;
  std::string lang_;
};

struct ShownCase {
  const char *name;
  const char *uri;
  // Also the title of error pages, which are named after the page asked for.
  const char *title;
  const char *text; /* a part of the text the view shows */
};

const ShownCase SHOWN_CASES[] = {
    {"plain page", "man:plain(1)", "plain(1)", "Plain page text."},
    {"dotted form", "man:plain.1", "plain(1)", "Plain page text."},
    {"gzip", "man:gzipped(1)", "gzipped(1)", "Gzipped page text."},
    {"bzip2", "man:bzipped(1)", "bzipped(1)", "Bzipped page text."},
    {"xz", "man:xzipped(1)", "xzipped(1)", "Xzipped page text."},
    {"zstd", "man:zstded(1)", "zstded(1)", "Zstded page text."},
    {"stub", "man:stub(1)", "stub(1)", "Gzipped page text."},
    {"symbolic link", "man:linked(1)", "linked(1)", "Gzipped page text."},
    {"longer extension", "man:SSL_read(3)", "SSL_read(3)", "OpenSSL page text."},
    {"perl page", "man:Foo::Bar(3pm)", "Foo::Bar(3pm)", "Perl page."},
    {"spaces and #", "man:a%20b%23c(1)", "a b#c(1)", "Spaced and hashed page text."},
    {"percent", "man:50%25(1)", "50%(1)", "Percent page text."},
    {"later probe root", "man:later(1)", "later(1)", "Later root text."},
    {"handle issued for a source", "man:plain(1)?id=HANDLE", "plain(1)", "Second root plain."},
    {"missing page", "man:missing(1)", "missing(1)", "No manual page “missing(1)” is installed."},
    {"not gzip", "man:notgzip(1)", "notgzip(1)", "not valid gzip data"},
    {"truncated xz", "man:truncated(1)", "truncated(1)", "the xz data ends early"},
    {".so loop", "man:loop-a(1)", "loop-a(1)", "may form a loop"},
    {"FIFO", "man:fifo(1)", "fifo(1)", "is not a regular file"},
    {"directory", "man:dir(1)", "dir(1)", "is a directory"},
    {"50 MB page", "man:huge(1)", "huge(1)", "larger than 16 MiB"},
    {"link out of the tree", "man:outside(1)", "outside(1)", "lies outside the manual pages"},
    {"bad address", "man:..%2Fx(1)", "man:..%2Fx(1)", "is not the address of a manual page"},
};

TEST_F(ManSchemeTest, PagesAndErrorsShownInTheView) {
  for (const ShownCase &c : SHOWN_CASES) {
    SCOPED_TRACE(c.name);
    std::string address = c.uri;
    size_t handle_at = address.find("HANDLE");
    if (handle_at != std::string::npos) {
      g_autofree char *handle = man_handle_issue(tree_.path("usr-man/man1/plain.1").c_str());
      address.replace(handle_at, 6, handle);
    }
    ASSERT_TRUE(load(address));
    std::string shown = text();
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    EXPECT_EQ(title(c.title), c.title);
  }
}

/* The page of the user's locale replaces the English one; C gives English. */
/* Pages are formatted as the table of paths says when they are asked for:
 * by a stand-in mandoc named there, by mandoc again once it is gone. */
TEST_F(ManSchemeTest, PagesAreFormattedAsThePathsTableSays) {
  std::string program = tree_.file("bin/stand-in-mandoc", "#!/bin/sh\ncat >/dev/null\n"
                                                          "echo The standinmarker text.\n");
  chmod(program.c_str(), 0755);
  ManRenderConfig config = {program.c_str(), MAN_RENDER_TIMEOUT_MS};
  const struct {
    const ManRenderConfig *render;
    const char *text;
  } cases[] = {{&config, "The standinmarker text."}, {nullptr, "Plain page text."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    paths_.set_render(c.render);
    ASSERT_TRUE(load("man:plain(1)"));
    std::string shown = text();
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
  }
}

/* The page of the user's locale replaces the English one; C gives English. */
TEST_F(ManSchemeTest, LocaleChoosesThePage) {
  // The first row shows LC_ALL winning over LANG. de_DE has no page in the tree and falls back to
  // the English one.
  struct {
    const char *all, *lang, *text;
  } cases[] = {
      {"fr_FR.UTF-8", "C", "Texte de la page en français."},
      {nullptr, "fr_FR.UTF-8", "Texte de la page en français."},
      {nullptr, "C", "Plain page text."},
      {nullptr, "de_DE.UTF-8", "Plain page text."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("LC_ALL ") + (c.all != nullptr ? c.all : "unset") + ", LANG " +
                 c.lang);
    if (c.all != nullptr)
      setenv("LC_ALL", c.all, 1);
    else
      unsetenv("LC_ALL");
    // The variables change while the window is open, so the locale has to be read at each load and
    // not once at the start.
    setenv("LANG", c.lang, 1);
    ASSERT_TRUE(load("man:plain(1)"));
    EXPECT_NE(text().find(c.text), std::string::npos);
  }
}

/* A click on a SEE ALSO reference, through the X server, opens that page. */
TEST_F(ManSchemeTest, ClickOnACrossReferenceOpensThePage) {
  ASSERT_TRUE(load("man:plain(1)"));
  // An empty answer means the click worked. The selector compares the href as written in the
  // document.
  EXPECT_EQ(view_->click("a.Xr[href=\"man:gzipped(1)\"]"), "");
  EXPECT_EQ(uri(), "man:gzipped(1)");
  EXPECT_EQ(title("gzipped(1)"), "gzipped(1)");
  EXPECT_NE(text().find("Gzipped page text."), std::string::npos);
}

/* mdoc references, whatever their names, lead to their pages, and a page
 * that is not installed says so. */
TEST_F(ManSchemeTest, ReferencesOfAnMdocPageLeadToTheirPages) {
  ASSERT_TRUE(load("man:refs(3)"));
  // getAttribute gives the href as written, before the view resolves it, so the escapes seen here
  // are those of the document.
  std::string hrefs = script("Array.from(document.querySelectorAll('a.Xr'), a => "
                             "a.getAttribute('href')).join(' ')");
  EXPECT_NE(hrefs.find("man:a%20b%23c(1)"), std::string::npos) << hrefs;
  struct {
    const char *href, *text;
  } cases[] = {
      {"man:a%20b%23c(1)", "Spaced and hashed page text."},
      {"man:plain(1)", "Plain page text."},
      {"man:missing(7)", "No manual page “missing(7)” is installed."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.href);
    // The pass before left the view on another page, so the links have to be loaded again.
    ASSERT_TRUE(load("man:refs(3)"));
    // Unlike getAttribute, .href is the address as the view resolves it. Loading that shows that
    // the escapes survive its URL parsing.
    std::string href =
        script(std::string("document.querySelector('a.Xr[href=\"") + c.href + "\"]').href");
    ASSERT_TRUE(load(href)) << href;
    EXPECT_NE(text().find(c.text), std::string::npos);
  }
}

/* The page's own table of contents jumps within the page. */
TEST_F(ManSchemeTest, TableOfContentsStaysOnThePage) {
  // Written after the window was made, so the page must be looked up at load time.
  man_.page("man1/many.1", ".TH MANY 1\n.SH NAME\nmany \\- sections\n.SH SYNOPSIS\nmany\n"
                           ".SH DESCRIPTION\nText.\n.SH BUGS\nNone.\n");
  ASSERT_TRUE(load("man:many(1)"));
  std::string targets = script("Array.from(document.querySelectorAll('nav.toc a'), a => "
                               "a.href).join(' ')");
  // .href resolves "#DESCRIPTION" against the address of the page. Any other base would lead the
  // jump off the page.
  EXPECT_NE(targets.find("man:many(1)#DESCRIPTION"), std::string::npos) << targets;
}

/* A man: page fetches nothing, not even a file that a file: page may show. */
TEST_F(ManSchemeTest, PagesFetchNothing) {
  /* Both inside a documentation root, where a file: page may reach. */
  std::string image = tree_.path("man/dot.svg");
  tree_.file("man/dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
  std::string probe = "return new Promise(done => { var i = new Image(); i.onload = () => "
                      "done('loaded'); i.onerror = () => done('blocked'); i.src = 'file://" +
                      image + "'; });";
  tree_.file("man/page.html", "<html><body>file page</body></html>");
  ASSERT_TRUE(load("file://" + tree_.path("man/page.html")));
  EXPECT_EQ(async_script(probe), "loaded");
  ASSERT_TRUE(load("man:plain(1)"));
  EXPECT_EQ(async_script(probe), "blocked");
  std::string fetch = "return fetch('man:gzipped(1)').then(() => 'fetched', () => 'blocked');";
  EXPECT_EQ(async_script(fetch), "blocked");
}

} // namespace
