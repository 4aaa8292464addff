/* Manual pages from their sources in the real help window: the Manual tab's
 * rows over a fixture tree, what each row opens in the real view (its text
 * read back), the pages of the user's locale, the errors, a cross-reference
 * clicked in a page opened from the tab, and the page locators, the command
 * line's probe and the window's title on sources. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fixture_paths.h"
#include "ghtml.h"
#include "index/loaders.h"
#include "index_support.h"
#include "man_fixture.h"
#include "man_view.h"

namespace {

constexpr const char *SECTION_1 = "General commands (tools and utilities)";
constexpr const char *SECTION_3 = "System libraries";
constexpr const char *SECTION_8 = "System maintenance procedures and commands";

/* A page row as "name|section|manual root|file", the root relative to the tree. */
using TabRows = std::map<std::string, std::multiset<std::string>>;

class ManIndex : public testing::Test {
protected:
  void SetUp() override {
    const char *lang = getenv("LANG");
    lang_ = lang != nullptr ? lang : "";
  }
  void TearDown() override {
    view_.reset();
    if (hintor_ != nullptr)
      hintor_delete(hintor_);
    setenv("LANG", lang_.c_str(), 1);
  }

  /* A window over the fixture, its loaders done, for the user's locale. */
  void open(const char *lang) {
    setenv("LANG", lang, 1);
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    ASSERT_TRUE(index_wait_loaded(hintor_));
    view_ = std::make_unique<ManView>(hintor_);
  }

  std::string relative(const char *path) {
    std::string text = path != nullptr ? path : "-";
    const std::string root = tree_.root() + "/";
    return text.compare(0, root.size(), root) == 0 ? text.substr(root.size()) : text;
  }

  /* The rows of the Manual tab's own model, by section title. */
  TabRows tab_rows() {
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor_->manual_view));
    TabRows rows;
    GtkTreeIter group, page;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
         more = gtk_tree_model_iter_next(model, &group)) {
      auto &pages = rows[index_row_name(model, &group)];
      for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
           child = gtk_tree_model_iter_next(model, &page)) {
        g_autofree char *name = nullptr, *section = nullptr, *root = nullptr, *file = nullptr;
        gtk_tree_model_get(model, &page, INDEX_COL_NAME, &name, INDEX_COL_SECTION, &section,
                           INDEX_COL_MAN_DIR, &root, INDEX_COL_FILE, &file, -1);
        pages.insert(std::string(name) + "|" + section + "|" + relative(root) + "|" +
                     (file != nullptr ? file : "-"));
      }
    }
    return rows;
  }

  /* The Manual tab's path of the page row of that section, name and root. */
  GtkTreePath *tab_path(const char *section, const char *name, const std::string &root) {
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor_->manual_view));
    GtkTreeIter group, page;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
         more = gtk_tree_model_iter_next(model, &group)) {
      if (index_row_name(model, &group) != section)
        continue;
      for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
           child = gtk_tree_model_iter_next(model, &page)) {
        g_autofree char *man_dir = nullptr;
        gtk_tree_model_get(model, &page, INDEX_COL_MAN_DIR, &man_dir, -1);
        if (index_row_name(model, &page) == name && man_dir == tree_.path(root))
          return gtk_tree_model_get_path(model, &page);
      }
    }
    return nullptr;
  }

  /* Activates a row of the Manual tab and waits for its page; "" when the
   * row is not there or nothing loaded. */
  std::string activate(const char *section, const char *name, const std::string &root) {
    g_autoptr(GtkTreePath) path = tab_path(section, name, root);
    if (path == nullptr)
      return "";
    GtkTreeView *tab = GTK_TREE_VIEW(hintor_->manual_view);
    if (!view_->until_loaded(
            [&] { gtk_tree_view_row_activated(tab, path, gtk_tree_view_get_column(tab, 0)); }))
      return "";
    return view_->text();
  }

  std::string window_title() { return gtk_window_get_title(GTK_WINDOW(hintor_->window)); }

  TestTree tree_;
  ManFixture man_{tree_};
  FixturePaths paths_{tree_, {},   {"man", "usr-man"}, "doc", {"man", "absent", "usr-man"},
                      {},    "man"};
  Hintor *hintor_ = nullptr;
  std::unique_ptr<ManView> view_;
  std::string lang_;
};

TEST_F(ManIndex, ManualTabRows) {
  /* Two pages of one name with their own extensions; one page twice. */
  man_.page("man1/passwd.1", man_fixture_page("passwd", "1", "Shadow's passwd."));
  man_.compressed("gzip", "man1/passwd.1ssl", man_fixture_page("passwd", "1ssl", "OpenSSL's."));
  man_.compressed("gzip", "man1/twice.1", man_fixture_page("twice", "1", "Twice."));
  man_.page("man1/twice.1", man_fixture_page("twice", "1", "Twice."));
  const std::string twice = index_dir_order(man_.path("man1"), {"twice.1", "twice.1.gz"}).front();
  ASSERT_NO_FATAL_FAILURE(open("C.UTF-8"));
  auto source = [](const char *name, const char *root, const std::string &file) {
    return std::string(name) + "|1|" + root + "|man1/" + file;
  };
  std::multiset<std::string> section_1 = {
      /* The packager's rendering wins over the source of the same page. */
      "both|1|man|html1/both.html",
      source("plain", "man", "plain.1"),
      source("gzipped", "man", "gzipped.1.gz"),
      source("bzipped", "man", "bzipped.1.bz2"),
      source("xzipped", "man", "xzipped.1.xz"),
      source("zstded", "man", "zstded.1.zst"),
      source("stub", "man", "stub.1"),
      source("linked", "man", "linked.1.gz"),
      source("loop-a", "man", "loop-a.1"),
      source("loop-b", "man", "loop-b.1"),
      source("self", "man", "self.1"),
      source("notgzip", "man", "notgzip.1.gz"),
      source("truncated", "man", "truncated.1.xz"),
      source("a b#c", "man", "a b#c.1"),
      source("50%", "man", "50%.1"),
      source("huge", "man", "huge.1"),
      source("outside", "man", "outside.1"),
      source("dots", "man", "dots.1"),
      source("alt", "man", "alt.1.gz"),
      source("passwd", "man", "passwd.1"),
      source("passwd", "man", "passwd.1ssl.gz"),
      source("twice", "man", twice),
      /* A page of each root: each row keeps its own. */
      source("later", "usr-man", "later.1"),
      source("plain", "usr-man", "plain.1"),
  };
  TabRows expected = {
      {SECTION_1, section_1},
      {SECTION_3,
       {"Foo::Bar|3|man|man3/Foo::Bar.3pm.gz", "SSL_read|3|man|man3/SSL_read.3ssl.gz",
        "printf|3|man|man3/printf.3", "refs|3|man|man3/refs.3"}},
      {SECTION_8, {"upper|8|usr-man|MAN8/upper.8"}},
  };
  /* Not listed: the FIFO, the directory, the hidden page, the text file. */
  EXPECT_EQ(tab_rows(), expected);
}

/* Source directories read a few entries at a time give the same store,
 * in the same order, as read whole. */
TEST_F(ManIndex, SmallBatchesGiveTheSameRows) {
  std::vector<std::vector<std::string>> stores;
  for (unsigned batch : {100000u, 3u, 1u}) {
    SCOPED_TRACE(batch);
    index_loaders_set_batch(batch);
    ASSERT_NO_FATAL_FAILURE(open("fr_FR.UTF-8"));
    stores.push_back(index_model_lines(GTK_TREE_MODEL(hintor_->store)));
    view_.reset();
    hintor_delete(hintor_);
    hintor_ = nullptr;
  }
  index_loaders_set_batch(0);
  EXPECT_EQ(stores[0].size(), size_t(3 + 21 + 4 + 1));
  EXPECT_EQ(stores[1], stores[0]);
  EXPECT_EQ(stores[2], stores[0]);
}

struct OpenCase {
  const char *name;
  const char *section, *page, *root;
  const char *text;  /* a part of what the view shows */
  const char *title; /* the page's title, which the window shows; "" for none */
};

const OpenCase OPEN_CASES[] = {
    {"plain source", SECTION_1, "plain", "man", "Plain page text.", "plain(1)"},
    /* After a source's page, the window's own title again. */
    {"HTML rendering", SECTION_1, "both", "man", "Both as HTML.", ""},
    {"gzip", SECTION_1, "gzipped", "man", "Gzipped page text.", "gzipped(1)"},
    {"bzip2", SECTION_1, "bzipped", "man", "Bzipped page text.", "bzipped(1)"},
    {"xz", SECTION_1, "xzipped", "man", "Xzipped page text.", "xzipped(1)"},
    {"zstd", SECTION_1, "zstded", "man", "Zstded page text.", "zstded(1)"},
    {".so stub", SECTION_1, "stub", "man", "Gzipped page text.", "stub(1)"},
    {"symbolic link", SECTION_1, "linked", "man", "Gzipped page text.", "linked(1)"},
    {"Debian's alternatives", SECTION_1, "alt", "man", "Alternative text.", "alt(1)"},
    {"spaces and #", SECTION_1, "a b#c", "man", "Spaced and hashed page text.", "a b#c(1)"},
    {"percent", SECTION_1, "50%", "man", "Percent page text.", "50%(1)"},
    {"second root", SECTION_1, "plain", "usr-man", "Second root plain.", "plain(1)"},
    {"upper-case section directory", SECTION_8, "upper", "usr-man", "Upper case dir text.",
     "upper(8)"},
    {"Perl page", SECTION_3, "Foo::Bar", "man", "Perl page.", "Foo::Bar(3pm)"},
    {"OpenSSL page", SECTION_3, "SSL_read", "man", "OpenSSL page text.", "SSL_read(3ssl)"},
    {"mdoc page", SECTION_3, "refs", "man", "Text of refs.", "refs(3)"},
    {".so loop", SECTION_1, "loop-a", "man", "may form a loop", "loop-a(1)"},
    {"link to itself", SECTION_1, "self", "man", "may form a loop", "self(1)"},
    {"not gzip", SECTION_1, "notgzip", "man", "not valid gzip data", "notgzip(1)"},
    {"truncated xz", SECTION_1, "truncated", "man", "the xz data ends early", "truncated(1)"},
    {"50 MB page", SECTION_1, "huge", "man", "larger than 16 MiB", "huge(1)"},
    {"link out of the tree", SECTION_1, "outside", "man", "lies outside the manual pages",
     "outside(1)"},
    {"stub out of the tree", SECTION_1, "dots", "man", "outside", "dots(1)"},
};

TEST_F(ManIndex, EachRowOpensItsPage) {
  ASSERT_NO_FATAL_FAILURE(open("C.UTF-8"));
  for (const OpenCase &c : OPEN_CASES) {
    SCOPED_TRACE(c.name);
    std::string shown = activate(c.section, c.page, c.root);
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    if (c.title[0] == '\0') {
      EXPECT_EQ(view_->uri(), "file://" + tree_.path(std::string(c.root) + "/html1/both.html"));
      EXPECT_EQ(window_title(), "Help browser");
      continue;
    }
    EXPECT_EQ(view_->title(c.title), c.title);
    EXPECT_TRUE(test_run_until(
        [&] { return window_title() == std::string("Help browser - ") + c.title; }, 3000))
        << window_title();
  }
}

/* The user's locale: its page replaces the English one in the tab, and in
 * what the row and the command line's probe open; C gives English. */
TEST_F(ManIndex, LocaleChoosesThePage) {
  const struct {
    const char *lang;
    const char *root; /* of the tab's plain row in the first manual root */
    const char *text;
  } cases[] = {
      {"fr_FR.UTF-8", "man/fr", "Texte de la page en français."},
      {"fr_FR", "man/fr", "Texte de la page en français."},
      {"C", "man", "Plain page text."},
      {"de_DE.UTF-8", "man", "Plain page text."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lang);
    ASSERT_NO_FATAL_FAILURE(open(c.lang));
    std::multiset<std::string> plain;
    TabRows rows = tab_rows();
    for (const std::string &row : rows[SECTION_1])
      if (row.compare(0, 6, "plain|") == 0)
        plain.insert(row);
    EXPECT_EQ(plain, (std::multiset<std::string>{"plain|1|" + std::string(c.root) + "|man1/plain.1",
                                                 "plain|1|usr-man|man1/plain.1"}));
    EXPECT_NE(activate(SECTION_1, "plain", c.root).find(c.text), std::string::npos);
    ASSERT_TRUE(view_->until_loaded([&] { hintor_open_manual(hintor_, "1", "plain", nullptr); }));
    EXPECT_NE(view_->text().find(c.text), std::string::npos);
    view_.reset();
    hintor_delete(hintor_);
    hintor_ = nullptr;
  }
}

/* From a page opened in the tab, a click on its SEE ALSO reference, through
 * the X server, opens the page referenced. */
TEST_F(ManIndex, ClickOnACrossReferenceOfARowsPage) {
  ASSERT_NO_FATAL_FAILURE(open("C.UTF-8"));
  ASSERT_NE(activate(SECTION_1, "plain", "man").find("Plain page text."), std::string::npos);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor_->window); }));
  EXPECT_EQ(view_->click("a.Xr[href=\"man:gzipped(1)\"]"), "");
  EXPECT_EQ(view_->uri(), "man:gzipped(1)");
  EXPECT_NE(view_->text().find("Gzipped page text."), std::string::npos);
  EXPECT_TRUE(test_run_until([&] { return window_title() == "Help browser - gzipped(1)"; }, 3000))
      << window_title();
}

/* The locators with and without a root, as the command line, Help and the
 * rows call them, on pages that have only a source. */
TEST_F(ManIndex, LocatorsOpenSources) {
  ASSERT_NO_FATAL_FAILURE(open("C.UTF-8"));
  const std::string man = tree_.path("man"), usr_man = tree_.path("usr-man");
  const struct {
    const char *name;
    const char *section, *page;
    const std::string *root;
    int result;
    std::string uri; /* "" when nothing may load */
    const char *text;
  } cases[] = {
      {"-s 1 plain: the first root's source", "1", "plain", nullptr, 0,
       man_fixture_address("plain", "1", man + "/man1/plain.1"), "Plain page text."},
      {"-s 1 later: a later root's source", "1", "later", nullptr, 0, "", "Later root text."},
      {"-s 3 SSL_read: an extension that begins with the section", "3", "SSL_read", nullptr, 0, "",
       "OpenSSL page text."},
      {"-s 1 both: the rendering's URL where there is one", "1", "both", nullptr, 0,
       "file://" + man + "/html1/both.html", "Both as HTML."},
      {"root given, source only", "1", "plain", &usr_man, 0, "", "Second root plain."},
      {"root given, rendering there", "1", "both", &man, 0, "file://" + man + "/html1/both.html",
       "Both as HTML."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    ASSERT_TRUE(view_->until_loaded([&] {
      result = hintor_open_manual(hintor_, c.section, c.page,
                                  c.root != nullptr ? c.root->c_str() : nullptr);
    }));
    EXPECT_EQ(result, c.result);
    if (!c.uri.empty()) {
      EXPECT_EQ(view_->uri(), c.uri);
    }
    EXPECT_NE(view_->text().find(c.text), std::string::npos);
  }

  /* Nowhere, neither rendered nor as a source: the page that says so, at the
   * first place looked in. */
  EXPECT_EQ(hintor_open_manual(hintor_, "1", "nowhere", nullptr), -1);
  EXPECT_TRUE(
      test_run_until([&] { return view_->uri() == "file://" + man + "/html1/nowhere.html"; }));
}

} // namespace
