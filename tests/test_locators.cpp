/* The page locators against fixture roots: which roots are probed, which is
 * taken, and the URL that the real web view is asked to load. */
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

#include "corvane.h"
#include "ghtml.h"
#include "locate/urls.h"
#include "locate_probes.h"

namespace {

using Locators = LocateWindowTest;

// Joins without escaping, so a case with odd characters has to spell the escaped form out itself:
// url_of(s + "/html1/a%20b%23c.html") stands for a file named "a b#c.html".
std::string url_of(const std::string &path) {
  return "file://" + path;
}

// Expected probes ask for R_OK, so comparing with these lists checks the access mode as well as
// the paths and their order.
std::vector<LocateProbe> probes_of(const std::vector<std::string> &paths) {
  std::vector<LocateProbe> probes;
  for (const std::string &path : paths)
    probes.push_back({path, R_OK});
  return probes;
}

// Tells a rendering from a source by its suffix alone; a probe of another name counts as part of
// the search for sources.
bool is_rendering(const LocateProbe &probe) {
  return g_str_has_suffix(probe.path.c_str(), ".html");
}

/* The probes for manual pages rendered to HTML, which the locator makes
 * before it looks for any source. */
std::vector<LocateProbe> rendering_probes(const std::vector<LocateProbe> &seen) {
  // Holds when no .html probe follows a probe of another kind; an empty list passes too. The check
  // is not fatal, so the filtered list is still returned and compared by the caller.
  EXPECT_TRUE(std::is_partitioned(seen.begin(), seen.end(), is_rendering));
  std::vector<LocateProbe> html;
  // Copying keeps order and duplicates, which matters because the expected lists contain the same
  // path twice.
  std::copy_if(seen.begin(), seen.end(), std::back_inserter(html), is_rendering);
  return html;
}

} // namespace

// With no root given the search goes ls, l, ls, l, s, u: the two local roots come round twice
// before the others. A page found early cuts the list short, so each expected list also shows
// where the walk stopped.
TEST_F(Locators, ManualProbesInOrderAndTakesTheFirstReadableRoot) {
  // With ".html" the file name is 245 bytes, which fits the usual limit of 255 for one name.
  // "/html3lua/" adds 10 more, so with any root in front the whole path passes 255 bytes and would
  // show a path cut at that size.
  const std::string long_page(240, 'm');
  // The cases below keep the pointer from s.c_str(), so the string behind s must stay alive and
  // unchanged until the loop is done.
  const std::string &ls = roots.man_local_share, &l = roots.man_local, &s = roots.man_share,
                    &u = roots.man_usr;
  roots.tree.file("usr/man/html1/only-usr-man.html");
  roots.tree.file("usr/local/share/man/html1/twice.html");
  roots.tree.file("usr/share/man/html1/twice.html");
  roots.tree.file("usr/local/man/html3lua/" + long_page + ".html");
  roots.tree.file("usr/share/man/html1/a b#c.html");
  roots.tree.file("usr/local/share/man/html1/no-read.html");
  chmod(roots.tree.path("usr/local/share/man/html1/no-read.html").c_str(), 0);
  // The superuser can read a file whatever its mode bits say, so the chmod above has no effect on
  // such a run and the no-read check at the end is left out.
  bool root_user = geteuid() == 0;

  // A null root means a search through the list of roots. With a root given, a missing page still
  // returns 0, while a search that finds nothing returns -1.
  struct Case {
    const char *name;
    const char *section, *page, *root;
    int result;
    std::vector<std::string> probed; /* every probe of a rendering, in order */
    std::string url;                 /* "" when nothing may be loaded */
    bool sources = false;            /* sources looked for: no rendering found */
  };
  const std::string p = "/html1/only-usr-man.html";
  const std::string t = "/html1/twice.html";
  const std::string n = "/html1/nowhere.html";
  // Two traces: "only-usr-man" exists under u alone and is met at the sixth probe; the long page
  // exists under l and is met at the second, so s and u are not reached.
  const Case cases[] = {
      {"only under the last root",
       "1",
       "only-usr-man",
       nullptr,
       0,
       {ls + p, l + p, ls + p, l + p, s + p, u + p},
       url_of(u + p)},
      {"under two roots: the first wins", "1", "twice", nullptr, 0, {ls + t}, url_of(ls + t)},
      {"nowhere: -1, and the page that says so at the first place looked in",
       "1",
       "nowhere",
       nullptr,
       -1,
       {ls + n, l + n, ls + n, l + n, s + n, u + n},
       url_of(ls + n),
       true},
      {"root given, page missing: its URL loaded all the same",
       "1",
       "missing",
       s.c_str(),
       0,
       {s + "/html1/missing.html"},
       url_of(s + "/html1/missing.html"),
       true},
      {"section 3lua under a given root",
       "3lua",
       "bar",
       s.c_str(),
       0,
       {s + "/html3lua/bar.html"},
       url_of(s + "/html3lua/bar.html"),
       true},
      {"long name, composed in full",
       "3lua",
       long_page.c_str(),
       nullptr,
       0,
       {ls + "/html3lua/" + long_page + ".html", l + "/html3lua/" + long_page + ".html"},
       url_of(l + "/html3lua/" + long_page + ".html")},
      {"space and # probed as they are, escaped in the URL",
       "1",
       "a b#c",
       nullptr,
       0,
       {ls + "/html1/a b#c.html", l + "/html1/a b#c.html", ls + "/html1/a b#c.html",
        l + "/html1/a b#c.html", s + "/html1/a b#c.html"},
       url_of(s + "/html1/a%20b%23c.html")},
      {"null section", nullptr, "twice", nullptr, -1, {}, ""},
      {"null page: the page that says so", "1", nullptr, nullptr, -1, {}, "about:blank"},
      {"null page with a root", "1", nullptr, s.c_str(), -1, {}, "about:blank"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A case that loads nothing is recognised by the sentinel URL still being in the view. Without
    // this reset the view would still hold the URL of the case before.
    reset_view();
    // Watching has to start before the locator is called, and the probes are taken before the next
    // case, so that each list belongs to one call.
    locate_probes_watch(roots.tree.root());
    EXPECT_EQ(hintor_open_manual(hintor, c.section, c.page, c.root), c.result);
    std::vector<LocateProbe> seen = locate_probes_take();
    EXPECT_EQ(rendering_probes(seen), probes_of(c.probed));
    // The renderings were just compared with c.probed, so any surplus in seen is a probe for a
    // source. For "nowhere" that means more than six probes; for "twice", exactly one.
    EXPECT_EQ(seen.size() > c.probed.size(), c.sources);
    /* A given root is the only one looked in. */
    for (const LocateProbe &probe : seen) {
      // The slash added to the root keeps a sibling directory from passing: a path under
      // "/x/man-old" does not begin with "/x/man/".
      if (c.root != nullptr) {
        EXPECT_TRUE(g_str_has_prefix(probe.path.c_str(), (std::string(c.root) + "/").c_str()))
            << probe.path;
      }
    }
    EXPECT_EQ(test_view_uri(hintor->view), c.url.empty() ? roots.sentinel_url : c.url);
  }

  if (!root_user) {
    /* An unreadable page does not count: the probe goes on. */
    reset_view();
    // The first root holds a copy with mode 0, so this readable one in the second root is the page
    // that must be opened.
    roots.tree.file("usr/local/man/html1/no-read.html");
    EXPECT_EQ(hintor_open_manual(hintor, "1", "no-read", nullptr), 0);
    EXPECT_EQ(test_view_uri(hintor->view), url_of(l + "/html1/no-read.html"));
  }
}

// Books are searched in the order lg, ld, lg, ld, g, d, again with the local roots repeated.
TEST_F(Locators, BookProbesInOrderAndTakesTheFirstReadableRoot) {
  const std::string long_book(240, 'b');
  const std::string &lg = roots.book_local_gtkdoc, &ld = roots.book_local_devhelp,
                    &g = roots.book_gtkdoc, &d = roots.book_devhelp;
  roots.tree.file("usr/share/devhelp/books/only-devhelp/index.html");
  roots.tree.file("usr/local/share/gtk-doc/html/twice/index.html");
  roots.tree.file("usr/share/gtk-doc/html/twice/index.html");
  roots.tree.file("usr/local/share/devhelp/books/" + long_book + "/index.html");
  roots.tree.file("usr/share/gtk-doc/html/my book#2?x%y/index.html");

  // There is no column for sources here: the whole list of probes is compared, so one probe too
  // many fails the case.
  struct Case {
    const char *name;
    const char *root, *book;
    int result;
    std::vector<std::string> probed;
    std::string url;
  };
  const std::string o = "/only-devhelp/index.html";
  const std::string t = "/twice/index.html";
  const std::string n = "/nowhere/index.html";
  const std::string odd = "/my book#2?x%y/index.html";
  // Two differences from manual pages: a given root is loaded without a single probe, and a null
  // book leaves the view as it was, where a null page shows about:blank.
  const Case cases[] = {
      {"only under the last root",
       nullptr,
       "only-devhelp",
       0,
       {lg + o, ld + o, lg + o, ld + o, g + o, d + o},
       url_of(d + o)},
      {"under two roots: the first wins", nullptr, "twice", 0, {lg + t}, url_of(lg + t)},
      {"nowhere: -1, and the page that says so at the first place looked in",
       nullptr,
       "nowhere",
       -1,
       {lg + n, ld + n, lg + n, ld + n, g + n, d + n},
       url_of(lg + n)},
      {"root given: loaded unprobed",
       g.c_str(),
       "missing",
       0,
       {},
       url_of(g + "/missing/index.html")},
      {"long name, composed in full",
       nullptr,
       long_book.c_str(),
       0,
       {lg + "/" + long_book + "/index.html", ld + "/" + long_book + "/index.html"},
       url_of(ld + "/" + long_book + "/index.html")},
      {"space, #, ? and % escaped in the URL",
       nullptr,
       "my book#2?x%y",
       0,
       {lg + odd, ld + odd, lg + odd, ld + odd, g + odd},
       url_of(g + "/my%20book%232%3Fx%25y/index.html")},
      {"null book", nullptr, nullptr, -1, {}, ""},
      {"null book with a root", g.c_str(), nullptr, -1, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reset_view();
    locate_probes_watch(roots.tree.root());
    EXPECT_EQ(hintor_open_gtkdoc(hintor, c.root, c.book), c.result);
    EXPECT_EQ(locate_probes_take(), probes_of(c.probed));
    EXPECT_EQ(test_view_uri(hintor->view), c.url.empty() ? roots.sentinel_url : c.url);
  }
}

// Contents pages have one root and no search, so the URL follows from the arguments alone.
// foo/bar.html is not created in the fixture, yet it must be loaded with result 0.
TEST_F(Locators, ContentsComposesWithoutProbing) {
  const std::string long_package(240, 'p');
  const std::string &doc = roots.doc;
  roots.tree.file("doc/html/foo/index.html");
  roots.tree.file("doc/html/" + long_package + "/bar.html");
  struct Case {
    const char *name;
    const char *package, *command;
    int result;
    std::string url;
  };
  // A raw # would begin a fragment and a raw ? a query, so both are escaped inside a name, while
  // the slashes between the parts stay. A null command falls back to index, but a null package is
  // refused whatever the command.
  const Case cases[] = {
      {"no command opens index", "foo", nullptr, 0, url_of(doc + "/foo/index.html")},
      {"missing page loaded anyway", "foo", "bar", 0, url_of(doc + "/foo/bar.html")},
      {"long package, composed in full", long_package.c_str(), "bar", 0,
       url_of(doc + "/" + long_package + "/bar.html")},
      {"space, #, ? and % escaped", "my pkg#1", "a?b%c", 0,
       url_of(doc + "/my%20pkg%231/a%3Fb%25c.html")},
      {"null package", nullptr, "bar", -1, ""},
      {"null package and command", nullptr, nullptr, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reset_view();
    locate_probes_watch(roots.tree.root());
    EXPECT_EQ(hintor_open_contents(hintor, c.package, c.command), c.result);
    EXPECT_TRUE(locate_probes_take().empty());
    EXPECT_EQ(test_view_uri(hintor->view), c.url.empty() ? roots.sentinel_url : c.url);
  }
}

TEST_F(Locators, BuiltInDirectoriesGiveThePlainUrls) {
  struct Case {
    const char *name;
    std::function<int()> open;
    const char *url;
  };
  // The manual page and the book are given a root, so a missing rendering does not turn their
  // result into -1 on a machine without these files.
  const Case cases[] = {
      {"package page", [&] { return hintor_open_contents(hintor, "foo", "bar"); },
       "file:///usr/local/share/doc/html/foo/bar.html"},
      {"package index", [&] { return hintor_open_contents(hintor, "foo", nullptr); },
       "file:///usr/local/share/doc/html/foo/index.html"},
      {"manual page", [&] { return hintor_open_manual(hintor, "3lua", "bar", "/usr/share/man"); },
       "file:///usr/share/man/html3lua/bar.html"},
      {"book", [&] { return hintor_open_gtkdoc(hintor, "/usr/share/gtk-doc/html", "foo"); },
       "file:///usr/share/gtk-doc/html/foo/index.html"},
      {"Help > Contents",
       [&] {
         // The handler's own outcome is not looked at; the fixed 0 satisfies the shared check, and
         // this case rests on the URL.
         hintor_on_help_contents(hintor);
         return 0;
       },
       "file:///usr/local/share/man/html1/hintor.html"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reset_view();
    paths_override(nullptr);
    // The result is kept and checked later, so that the fixture's paths are back in force before
    // the checks and before the next reset_view.
    int result = c.open();
    roots.paths.apply();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test_view_uri(hintor->view), c.url);
  }
}

TEST_F(Locators, BuiltInProbeListsWalkedWithTheirRepeats) {
  // The real system directories are searched here, so the name must be one that no machine has;
  // otherwise the walk would stop early. It also serves as the text to watch for, since these
  // paths lie outside the fixture tree.
  const char *page = "hintor-test-no-such-page";
  paths_override(nullptr);
  locate_probes_watch(page);
  int manual = hintor_open_manual(hintor, "1", page, nullptr);
  std::vector<LocateProbe> manual_probes = locate_probes_take();
  locate_probes_watch(page);
  int book = hintor_open_gtkdoc(hintor, nullptr, page);
  std::vector<LocateProbe> book_probes = locate_probes_take();
  roots.paths.apply();

  EXPECT_EQ(manual, -1);
  const std::string m = std::string("/html1/") + page + ".html";
  // Four directories give six probes because the first two are walked twice. The manual list is
  // filtered first, as a page without a rendering is also looked for as a source; the book list
  // needs no filter.
  EXPECT_EQ(rendering_probes(manual_probes),
            probes_of({"/usr/local/share/man" + m, "/usr/local/man" + m, "/usr/local/share/man" + m,
                       "/usr/local/man" + m, "/usr/share/man" + m, "/usr/man" + m}));
  EXPECT_EQ(book, -1);
  const std::string b = std::string("/") + page + "/index.html";
  EXPECT_EQ(book_probes,
            probes_of({"/usr/local/share/gtk-doc/html" + b, "/usr/local/share/devhelp/books" + b,
                       "/usr/local/share/gtk-doc/html" + b, "/usr/local/share/devhelp/books" + b,
                       "/usr/share/gtk-doc/html" + b, "/usr/share/devhelp/books" + b}));
}

// The page need not exist: the URL is passed on with no search and no second escaping.
TEST_F(Locators, OpenHandsAReadyUrlOnUnchanged) {
  reset_view();
  EXPECT_EQ(hintor_open(hintor, "file:///tmp/hintor-ready/page.html"), 0);
  EXPECT_EQ(test_view_uri(hintor->view), "file:///tmp/hintor-ready/page.html");
}

TEST(LocateUrls, PureBuilders) {
  struct Case {
    const char *name;
    // Owned by the table: the builders run while the table is being filled, and the loop frees
    // each result after its check.
    char *url;
    const char *expected; /* nullptr: no URL can be formed */
  };
  // A file URL needs an absolute path, so the root "man" gives null, as does a null root, package,
  // command, page or book.
  const Case cases[] = {
      {"contents", locate_contents_url("/usr/local/share/doc/html", "foo", "bar"),
       "file:///usr/local/share/doc/html/foo/bar.html"},
      {"manual", locate_manual_url("/usr/share/man", "3lua", "bar"),
       "file:///usr/share/man/html3lua/bar.html"},
      {"gtkdoc", locate_gtkdoc_url("/usr/share/gtk-doc/html", "foo"),
       "file:///usr/share/gtk-doc/html/foo/index.html"},
      {"escaped contents", locate_contents_url("/d", "a b", "c#d?e%f"),
       "file:///d/a%20b/c%23d%3Fe%25f.html"},
      {"escaped manual", locate_manual_url("/m", "1", "x y"), "file:///m/html1/x%20y.html"},
      {"escaped gtkdoc", locate_gtkdoc_url("/g", "b#k"), "file:///g/b%23k/index.html"},
      {"relative root", locate_manual_url("man", "1", "ls"), nullptr},
      {"null contents command", locate_contents_url("/d", "a", nullptr), nullptr},
      {"null contents package", locate_contents_url("/d", nullptr, "a"), nullptr},
      {"null manual page", locate_manual_url("/m", "1", nullptr), nullptr},
      {"null gtkdoc book", locate_gtkdoc_url("/g", nullptr), nullptr},
      {"null gtkdoc root", locate_gtkdoc_url(nullptr, "b"), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected == nullptr)
      EXPECT_EQ(c.url, nullptr);
    else
      EXPECT_STREQ(c.url, c.expected);
    // g_free accepts null, so the cases without a URL need no branch of their own.
    g_free(c.url);
  }
  // The path names a file on disk to be probed, so it keeps the space and # that the URL for the
  // same page would escape.
  g_autofree char *path = locate_manual_path("/m", "1", "a b#c");
  EXPECT_STREQ(path, "/m/html1/a b#c.html");
}

TEST(LocateUrls, BookPathIsTheUnescapedStartPage) {
  struct Case {
    const char *name;
    const char *root, *book;
    const char *expected; /* nullptr: no path can be formed */
  };
  // A null root or book gives null, not a partial path that a probe might find by accident.
  const Case cases[] = {
      {"plain", "/usr/share/gtk-doc/html", "glib", "/usr/share/gtk-doc/html/glib/index.html"},
      {"unescaped", "/g", "b#k x", "/g/b#k x/index.html"},
      {"null book", "/g", nullptr, nullptr},
      {"null root", nullptr, "b", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StringOwner path = string_adopt(locate_gtkdoc_path(c.root, c.book));
    if (c.expected == nullptr)
      EXPECT_EQ(path, nullptr);
    else
      EXPECT_STREQ(path.get(), c.expected);
  }
}
