/* A manual page loaded ahead, before the web view asks for it, as the first
 * page of the command line is: the first request for its address is
 * answered with what was loaded then, any other request reads its page as
 * it is when asked for. The page's source is rewritten after the load ahead
 * to tell the two apart, in the real help window's web view. */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_paths.h"
#include "locate/man_scheme.h"
#include "man_fixture.h"
#include "man_view.h"

namespace {

constexpr const char *PREFETCH_BEFORE = "Plain page text.";
constexpr const char *PREFETCH_AFTER = "Rewritten page text.";

class ManPrefetchTest : public testing::Test {
protected:
  void SetUp() override {
    man_scheme_register();
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    view_ = std::make_unique<ManView>(hintor_);
  }
  void TearDown() override {
    man_scheme_prefetch_forget();
    view_.reset();
    hintor_delete(hintor_);
  }

  void write_plain(const char *text) {
    man_.page("man1/plain.1", man_fixture_page("plain", "1", text, "gzipped(1)"));
  }

  /* The text the view shows for uri, loaded as the program loads a page. */
  std::string shown(const std::string &uri) {
    if (!view_->load(uri))
      return "(no load finished)";
    return view_->text();
  }

  TestTree tree_;
  ManFixture man_{tree_};
  FixturePaths paths_{tree_, {}, {}, "doc", {"man", "absent", "usr-man"}, {}, "man"};
  Hintor *hintor_ = nullptr;
  std::unique_ptr<ManView> view_;
};

struct PrefetchCase {
  const char *name;
  const char *ahead; /* the address loaded ahead */
  bool wait;         /* for the load ahead to end before the source is rewritten */
  bool forget;       /* let go of before the view asks */
  const char *first; /* the address the view then asks for */
  const char *shows; /* a part of what it shows */
  const char *again; /* asked for next, or NULL */
  const char *then;  /* a part of what that shows */
};

const PrefetchCase PREFETCH_CASES[] = {
    {"the same address, once", "man:plain(1)", true, false, "man:plain(1)", PREFETCH_BEFORE,
     "man:plain(1)", PREFETCH_AFTER},
    {"asked for while it loads", "man:plain(1)", false, false, "man:plain(1)", PREFETCH_BEFORE,
     nullptr, nullptr},
    {"let go of", "man:plain(1)", true, true, "man:plain(1)", PREFETCH_AFTER, nullptr, nullptr},
    {"another address first", "man:plain(1)", true, false, "man:gzipped(1)", "Gzipped page text.",
     "man:plain(1)", PREFETCH_BEFORE},
    {"a page that is not there", "man:missing(1)", true, false, "man:missing(1)",
     "No manual page “missing(1)” is installed.", nullptr, nullptr},
};

TEST_F(ManPrefetchTest, FirstRequestTakesThePageLoadedAhead) {
  for (const PrefetchCase &c : PREFETCH_CASES) {
    SCOPED_TRACE(c.name);
    write_plain(PREFETCH_BEFORE);
    man_scheme_prefetch(c.ahead);
    if (c.wait) {
      ASSERT_TRUE(test_run_until([] { return man_scheme_prefetch_loaded() == 1; }))
          << "the page loaded ahead was not loaded";
      write_plain(PREFETCH_AFTER);
    }
    if (c.forget)
      man_scheme_prefetch_forget();
    std::string first = shown(c.first);
    EXPECT_NE(first.find(c.shows), std::string::npos) << first;
    if (!c.wait)
      write_plain(PREFETCH_AFTER);
    if (c.again != nullptr) {
      std::string again = shown(c.again);
      EXPECT_NE(again.find(c.then), std::string::npos) << again;
    }
    man_scheme_prefetch_forget();
  }
}

/* Only man: addresses are loaded ahead. */
TEST_F(ManPrefetchTest, OtherAddressesAreNotLoadedAhead) {
  for (const char *uri : {"file:///usr/share/man/man1/ls.1.gz", "info:coreutils", "", "man:"}) {
    SCOPED_TRACE(uri);
    man_scheme_prefetch(uri);
    /* A load ahead ends in the main loop: it would be there once the loop
     * has gone round for a page of the fixture's. */
    ASSERT_NE(shown("man:plain(1)").find(PREFETCH_BEFORE), std::string::npos);
    EXPECT_EQ(man_scheme_prefetch_loaded(), 0);
  }
}

} // namespace
