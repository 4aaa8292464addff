/* Fixture roots for the page-location tests: every documentation directory
 * of the program pointed at a scratch tree, and a record of the files that
 * the program probes. */
#ifndef HINTOR_TEST_LOCATE_FIXTURE_H
#define HINTOR_TEST_LOCATE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_paths.h"
#include "ghtml_record.h"

/* Scratch roots shaped like the built-in table: the probe lists repeat their
 * first two entries, the loaders look only at an empty directory so that a
 * test decides what the store holds. */
struct LocateRoots {
  TestTree tree;
  std::string doc = tree.dir("doc/html");
  std::string empty = tree.dir("empty");
  /* A real page, loaded so that "nothing loaded" shows. */
  std::string sentinel_url =
      "file://" + tree.file("sentinel.html", "<html><body>sentinel</body></html>");
  std::string man_local_share = tree.dir("usr/local/share/man");
  std::string man_local = tree.dir("usr/local/man");
  std::string man_share = tree.dir("usr/share/man");
  std::string man_usr = tree.dir("usr/man");
  std::string book_local_gtkdoc = tree.dir("usr/local/share/gtk-doc/html");
  std::string book_local_devhelp = tree.dir("usr/local/share/devhelp/books");
  std::string book_gtkdoc = tree.dir("usr/share/gtk-doc/html");
  std::string book_devhelp = tree.dir("usr/share/devhelp/books");
  FixturePaths paths{table()};

  /* The table these roots make; a test may change a part and set it. */
  FixtureRoots table() const {
    return {{empty},
            {empty},
            doc,
            {man_local_share, man_local, man_local_share, man_local, man_share, man_usr},
            {book_local_gtkdoc, book_local_devhelp, book_local_gtkdoc, book_local_devhelp,
             book_gtkdoc, book_devhelp},
            man_local_share};
  }

  /* Shows the sentinel page, loaded in full: a page still loading, or one
   * that failed, would leave the view's address to change under a test. A
   * page of the program's own still on its way is let in first: WebKit
   * shows it over a load asked for after it. */
  bool show_sentinel(GtkWidget *view) const {
    WebKitWebView *webview = test_webview(view);
    test_run_until([&] { return !webkit_web_view_is_loading(webview); }, 5000);
    return test_load_and_wait(view, sentinel_url) && test_view_uri(view) == sentinel_url;
  }
};

/* One group row of the store and its page rows, each page with its root:
 * the book root of an API page, the manual root of a manual page. */
struct LocateGroup {
  guint kind;
  const char *name;
  const char *section;                                      /* manual groups and their pages */
  std::vector<std::pair<const char *, const char *>> pages; /* name, root or null */
};

/* A help window on these roots, its loaders done, so that the store holds
 * only the rows a test appends. */
class LocateWindowTest : public testing::Test {
protected:
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    /* The loaders look at empty roots; let them finish before the rows go in. */
    ASSERT_TRUE(test_run_until([&] { return hintor->source == 0; }));
  }
  void TearDown() override { hintor_delete(hintor); }

  /* Every case starts from a known address, so "nothing loaded" is seen. */
  void reset_view() { ASSERT_TRUE(roots.show_sentinel(hintor->view)); }

  void append(const std::vector<LocateGroup> &groups) {
    for (const LocateGroup &g : groups) {
      GtkTreeIter group;
      index_store_append(hintor->store, &group, nullptr, g.kind, nullptr, g.name, nullptr,
                         g.section, nullptr);
      for (const auto &[page, page_root] : g.pages)
        index_store_append(hintor->store, nullptr, &group, g.kind, nullptr, page,
                           g.kind == INDEX_KIND_API ? page_root : nullptr, g.section,
                           g.kind == INDEX_KIND_MANUAL ? page_root : nullptr);
    }
  }

  LocateRoots roots;
  Hintor *hintor = nullptr;
};

/* One access() call that the program made on a watched path. */
struct LocateProbe {
  std::string path;
  int mode;
  bool operator==(const LocateProbe &other) const {
    return path == other.path && mode == other.mode;
  }
};

/* Starts recording the access() calls on paths that contain marker;
 * locate_probes_take hands out what was seen and stops recording. */
void locate_probes_watch(const std::string &marker);
std::vector<LocateProbe> locate_probes_take();

#endif
