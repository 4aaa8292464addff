/* The containment rule: real paths under the documentation roots. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "roots.h"

namespace fs = std::filesystem;

// Checks which paths count as lying inside the documentation roots by asking about files that
// really exist on disk. The fixture builds a fresh temporary tree for each test: a root, a sibling
// whose name begins alike, a directory outside, and links that end inside or lead out. The tests
// then make a Roots from null-terminated string lists and compare its answers. Since the answers
// rest on resolved paths, the tree must stay in place until the checks are done.
class RootsTree : public testing::Test {
protected:
  void SetUp() override {
    // g_mkdtemp writes the chosen name over the X characters, so the pattern is a writable array
    // rather than a pointer to a literal.
    char pattern[] = "/tmp/hintor-roots-XXXXXX";
    top_ = g_mkdtemp(pattern);
    fs::create_directories(top_ / "doc/pkg");
    fs::create_directories(top_ / "docs/other");
    fs::create_directories(top_ / "elsewhere");
    std::ofstream(top_ / "doc/pkg/index.html") << "<p>in</p>";
    std::ofstream(top_ / "elsewhere/secret") << "out";
    std::ofstream(top_ / "docs/other/page.html") << "<p>beside</p>";
    fs::create_symlink(top_ / "elsewhere/secret", top_ / "doc/pkg/leak.html");
    // This relative target is resolved from the link's own directory, doc, and so ends at
    // doc/pkg/index.html, inside the root.
    fs::create_symlink("pkg/index.html", top_ / "doc/link.html");
    fs::create_symlink(top_ / "elsewhere", top_ / "doc/dirlink");
    fs::create_symlink("/proc/self/environ", top_ / "doc/pkg/environ.html");
    // Opening a FIFO for reading blocks while it has no writer, so a check that simply opened the
    // path would hang here.
    if (mkfifo((top_ / "doc/pkg/fifo.html").c_str(), 0600) != 0)
      FAIL() << "mkfifo";
  }
  void TearDown() override { fs::remove_all(top_); }
  fs::path top_;
};

TEST_F(RootsTree, OnlyRegularFilesWhoseRealPathIsInside) {
  std::string doc = (top_ / "doc").string();
  std::string missing = (top_ / "nowhere").string();
  const char *const dirs[] = {doc.c_str(), missing.c_str(), "relative/root", nullptr};
  g_autoptr(Roots) roots = roots_new(dirs);
  struct {
    const char *path;
    bool allowed;
  } const cases[] = {
      {"doc/pkg/index.html", true},
      {"doc/link.html", true},             /* a link ending inside */
      {"doc/pkg/../pkg/index.html", true}, /* dot segments */
      {"doc/pkg/leak.html", false},        /* a link leading out */
      {"doc/dirlink/secret", false},       /* through a linked directory */
      {"doc/pkg/environ.html", false},     /* into /proc */
      {"doc/pkg/fifo.html", false},        /* not a regular file */
      {"doc/pkg", false},                  /* a directory */
      {"doc/pkg/gone.html", false},
      {"docs/other/page.html", false}, /* a sibling sharing the prefix */
      {"elsewhere/secret", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    g_autofree char *real = roots_check_file(roots, (top_ / c.path).c_str());
    EXPECT_EQ(real != nullptr, c.allowed);
  }
  EXPECT_TRUE(roots_check_dir(roots, (top_ / "doc/pkg").c_str()));
  EXPECT_FALSE(roots_check_dir(roots, (top_ / "doc/dirlink").c_str()));
  EXPECT_FALSE(roots_contain(roots, "relative/root/x"));
}

TEST_F(RootsTree, RootsAreResolvedAndListedOnce) {
  fs::create_symlink(top_ / "doc", top_ / "doclink");
  std::string doc = (top_ / "doc").string(), link = (top_ / "doclink").string();
  const char *const first[] = {link.c_str(), nullptr};
  const char *const second[] = {doc.c_str(), nullptr};
  g_autoptr(Roots) roots = roots_new_from_lists(first, second, nullptr);
  const char *const *list = roots_list(roots);
  ASSERT_NE(list[0], nullptr);
  // The expected entry is the resolved path, since the temporary directory may itself be reached
  // through a link.
  g_autofree char *real = roots_real_path(doc.c_str());
  EXPECT_STREQ(list[0], real);
  EXPECT_EQ(list[1], nullptr);
  g_autofree char *found = roots_check_file(roots, (top_ / "doclink/pkg/index.html").c_str());
  EXPECT_NE(found, nullptr);
}
