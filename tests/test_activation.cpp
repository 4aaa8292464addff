/* Row activation in the four tabs: page rows open what their kind opens,
 * from their own tab and from Search alike; group rows only toggle. */
#include <gtest/gtest.h>

#include "ghtml.h"
#include "index/view.h"
#include "index_support.h"
#include "locate_fixture.h"
#include "man_fixture.h"

namespace {

// Lets a unique_ptr free a GtkTreePath, so that a path is released also when a failed ASSERT
// returns from the test early. An empty owner stands for "no such row", which the tests check
// before they use the path.
struct PathFree {
  void operator()(GtkTreePath *path) const { gtk_tree_path_free(path); }
};
using PathOwner = std::unique_ptr<GtkTreePath, PathFree>;

/* The view's path of a group row of one kind, or of a page row under it. */
PathOwner view_path(GtkWidget *view, guint kind, const std::string &group,
                    const char *page = nullptr) {
  // The path belongs to the model the view shows, which is what gtk_tree_view_row_activated and
  // gtk_tree_view_row_expanded take; store_path translates it to the store behind.
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter top;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
       more = gtk_tree_model_iter_next(model, &top)) {
    guint row_kind = G_MAXUINT;
    gtk_tree_model_get(model, &top, INDEX_COL_KIND, &row_kind, -1);
    // Both must match: the fixture has a group "glib" of the API kind and another of the Contents
    // kind, and the Search view can hold several kinds at once.
    if (row_kind != kind || index_row_name(model, &top) != group)
      continue;
    // Without a page name the group row itself is wanted, so its children are not looked at.
    if (page == nullptr)
      return PathOwner(gtk_tree_model_get_path(model, &top));
    GtkTreeIter child;
    // Only the group's direct children are compared. When none has the name, the outer loop goes
    // on, so a later group of the same kind and name still gets its turn.
    for (gboolean more_children = gtk_tree_model_iter_children(model, &child, &top); more_children;
         more_children = gtk_tree_model_iter_next(model, &child))
      if (index_row_name(model, &child) == page)
        return PathOwner(gtk_tree_model_get_path(model, &child));
  }
  return nullptr;
}

// Emits row-activated on the view directly, as Enter or a double click on the row would lead to.
// The path must not be null, so callers assert it first.
void activate(GtkWidget *view, GtkTreePath *path) {
  gtk_tree_view_row_activated(GTK_TREE_VIEW(view), path,
                              gtk_tree_view_get_column(GTK_TREE_VIEW(view), 1));
}

// Names the row of hintor->store behind a view's row, as a string such as "3:0" (first child of
// the fourth group), or "" when the view has no store row for the path. Rows of two different
// views can be compared this way, which their own paths do not allow.
std::string store_path(Hintor *hintor, GtkWidget *view, GtkTreePath *path) {
  GtkTreeIter row;
  if (!index_view_get_store_row(GTK_TREE_VIEW(view), path, &row))
    return "";
  // The returned std::string copies the text before g_autofree releases it.
  g_autofree char *text = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(hintor->store), &row);
  return text;
}

// Puts hand-made rows into the window's store, so that the tests know each group, page and root
// without running the loaders over a tree.
class Activation : public LocateWindowTest {
protected:
  void SetUp() override {
    // Both manual roots get an html1/ls.html, so a row that opened the page of the wrong root
    // would give an address that exists too, and the comparison of addresses has to tell them
    // apart.
    roots.tree.file("usr/local/share/man/html1/ls.html");
    roots.tree.file("usr/share/man/html1/ls.html");
    // A failed ASSERT in the base class returns from that function alone; the wrapper ends this
    // one as well, before rows are appended to a window that may not be there.
    ASSERT_NO_FATAL_FAILURE(LocateWindowTest::SetUp());
    // Names repeat across kinds on purpose: "glib" is an API and a Contents group, "bar" a page in
    // Contents and in Manual. "a b#c" needs escaping in an address, and kind 7 is none of the
    // three kinds that have a tab here.
    append({
        {INDEX_KIND_API, "gtk3", nullptr, {{"gtk3", roots.book_gtkdoc.c_str()}}},
        {INDEX_KIND_API, "glib", nullptr, {{"glib", roots.book_devhelp.c_str()}}},
        {INDEX_KIND_CONTENTS, "zeta", nullptr, {{"bar", nullptr}}},
        {INDEX_KIND_CONTENTS, "glib", nullptr, {{"index", nullptr}, {"a b#c", nullptr}}},
        {INDEX_KIND_MANUAL, "User commands", "1", {{"ls", roots.man_share.c_str()}}},
        {INDEX_KIND_MANUAL, "Lua", "3lua", {{"bar", roots.man_local_share.c_str()}}},
        {7, "odd", nullptr, {{"oddpage", nullptr}}},
    });
  }

  // Calls the search handler itself after setting the text, and the tests look for rows right
  // after it, without running the main loop in between.
  void search(const char *pattern) {
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), pattern);
    hintor_on_search(hintor);
  }

  // Whatever is neither API nor Contents falls to the manual view; the page cases hold no kind
  // beyond the three.
  GtkWidget *tab_view(guint kind) {
    switch (kind) {
    case INDEX_KIND_API:
      return hintor->gtkdoc_view;
    case INDEX_KIND_CONTENTS:
      return hintor->contents_view;
    default:
      return hintor->manual_view;
    }
  }
};

// The expected address is a function and not a string, since the table is static while the scratch
// roots exist only once a test has made its fixture. The lambdas capture nothing, so they convert
// to the plain function pointer.
struct PageCase {
  guint kind;
  const char *group, *page;
  std::string (*url)(const LocateRoots &);
};

// For "a b#c" the space becomes %20 and the hash %23: left as it is, the hash would start a
// fragment and the address would name another file.
const PageCase PAGE_CASES[] = {
    {INDEX_KIND_API, "gtk3", "gtk3",
     [](const LocateRoots &r) { return "file://" + r.book_gtkdoc + "/gtk3/index.html"; }},
    {INDEX_KIND_API, "glib", "glib",
     [](const LocateRoots &r) { return "file://" + r.book_devhelp + "/glib/index.html"; }},
    {INDEX_KIND_CONTENTS, "glib", "index",
     [](const LocateRoots &r) { return "file://" + r.doc + "/glib/index.html"; }},
    {INDEX_KIND_CONTENTS, "glib", "a b#c",
     [](const LocateRoots &r) { return "file://" + r.doc + "/glib/a%20b%23c.html"; }},
    {INDEX_KIND_CONTENTS, "zeta", "bar",
     [](const LocateRoots &r) { return "file://" + r.doc + "/zeta/bar.html"; }},
    /* The row's own root, though an earlier root has a page of the same name. */
    {INDEX_KIND_MANUAL, "User commands", "ls",
     [](const LocateRoots &r) { return "file://" + r.man_share + "/html1/ls.html"; }},
    {INDEX_KIND_MANUAL, "Lua", "bar",
     [](const LocateRoots &r) { return "file://" + r.man_local_share + "/html3lua/bar.html"; }},
};

} // namespace

TEST_F(Activation, PageRowsOpenTheSameFromTheirTabAndFromSearch) {
  for (const PageCase &c : PAGE_CASES) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.page);
    std::string expected = c.url(roots);

    GtkWidget *own = tab_view(c.kind);
    PathOwner own_path = view_path(own, c.kind, c.group, c.page);
    ASSERT_TRUE(own_path);
    reset_view();
    activate(own, own_path.get());
    EXPECT_EQ(test_view_uri(hintor->view), expected);

    search(c.page);
    PathOwner found = view_path(hintor->search_view, c.kind, c.group, c.page);
    ASSERT_TRUE(found);
    // A name can stand in more than one row, so equal names prove little; equal store paths show
    // that Search found the very row the tab holds.
    EXPECT_EQ(store_path(hintor, hintor->search_view, found.get()),
              store_path(hintor, own, own_path.get()));
    // Both activations expect the same address. Without going back to the sentinel page here, the
    // second check would pass on what the first one loaded.
    reset_view();
    activate(hintor->search_view, found.get());
    EXPECT_EQ(test_view_uri(hintor->view), expected);
  }
}

// Activates a group row twice in each view: the first must expand it, the second collapse it, and
// the page view must still be at the sentinel address after both.
TEST_F(Activation, GroupRowsToggleOneLevelWithoutLoading) {
  struct Case {
    // A pointer to member names the view; it is resolved against the test's window with
    // hintor->*c.view.
    GtkWidget *Hintor::*view;
    guint kind;
    const char *group;
    const char *pattern; /* for the Search tab */
  };
  const Case cases[] = {
      {&Hintor::gtkdoc_view, INDEX_KIND_API, "gtk3", nullptr},
      {&Hintor::contents_view, INDEX_KIND_CONTENTS, "glib", nullptr},
      {&Hintor::manual_view, INDEX_KIND_MANUAL, "User commands", nullptr},
      {&Hintor::search_view, INDEX_KIND_CONTENTS, "zeta", "bar"},
      {&Hintor::search_view, INDEX_KIND_MANUAL, "Lua", "bar"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.group);
    if (c.pattern != nullptr)
      search(c.pattern);
    GtkWidget *view = hintor->*c.view;
    PathOwner path = view_path(view, c.kind, c.group);
    ASSERT_TRUE(path);
    reset_view();
    // The row has to start collapsed, or the first activation would collapse it and the two checks
    // below would be the wrong way round.
    ASSERT_FALSE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(view), path.get()));
    activate(view, path.get());
    EXPECT_TRUE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(view), path.get()));
    activate(view, path.get());
    EXPECT_FALSE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(view), path.get()));
    EXPECT_EQ(test_view_uri(hintor->view), roots.sentinel_url);
  }
}

// The row of kind 7 is listed by Search, since the ASSERT on its path must hold, yet activating it
// leaves the sentinel page where it was.
TEST_F(Activation, SearchIgnoresRowsOfAnUnknownKind) {
  search("oddpage");
  PathOwner path = view_path(hintor->search_view, 7, "odd", "oddpage");
  ASSERT_TRUE(path);
  reset_view();
  activate(hintor->search_view, path.get());
  EXPECT_EQ(test_view_uri(hintor->view), roots.sentinel_url);
}

namespace {

/* The view's path of the page row of that kind and name whose group has the
 * given name, or whose root column holds root. */
PathOwner view_page_path(GtkWidget *view, guint kind, const char *page, const char *group,
                         int root_column, const std::string &root) {
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter top, child;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
       more = gtk_tree_model_iter_next(model, &top)) {
    guint row_kind = G_MAXUINT;
    gtk_tree_model_get(model, &top, INDEX_COL_KIND, &row_kind, -1);
    // A null group accepts any group of the kind, for rows that are told apart by a column of the
    // page row instead.
    if (row_kind != kind || (group != nullptr && index_row_name(model, &top) != group))
      continue;
    for (gboolean more_children = gtk_tree_model_iter_children(model, &child, &top); more_children;
         more_children = gtk_tree_model_iter_next(model, &child)) {
      if (index_row_name(model, &child) != page)
        continue;
      // A negative column turns the second check off, and the name within the group decides alone.
      // Otherwise a page of the right name but another value is passed over: asked for "ls" of the
      // second manual root, the loop skips the first root's "ls" and goes on.
      if (root_column >= 0) {
        g_autofree char *value = nullptr;
        gtk_tree_model_get(model, &child, root_column, &value, -1);
        if (value == nullptr || root != value)
          continue;
      }
      return PathOwner(gtk_tree_model_get_path(model, &child));
    }
  }
  return nullptr;
}

} // namespace

/* The rows as the real loaders index them from a fixture tree. */
TEST(ActivationIndexed, LoadedRowsOpenTheirPagesFromEveryTab) {
  LocateRoots roots;
  FixtureRoots table = roots.table();
  table.gtkdoc = table.gtkdoc_probe;
  table.manual = {roots.man_local_share, roots.man_share};
  // The roots are set and the files written before hintor_new, so that the loaders of the new
  // window find them.
  roots.paths.set(table);
  for (const char *file :
       {"usr/share/gtk-doc/html/gtk3/gtk3.devhelp2", "usr/share/gtk-doc/html/gtk3/index.html",
        "usr/share/devhelp/books/glib/glib.devhelp2", "usr/share/devhelp/books/glib/index.html",
        "doc/html/glib/index.html", "doc/html/glib/a b#c.html", "doc/html/zeta/bar.html",
        "usr/local/share/man/html1/ls.html", "usr/share/man/html1/ls.html",
        "usr/share/man/html3lua/bar.html"})
    roots.tree.file(file, "<html><body>page</body></html>");

  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  // The loaders work from the main loop; the rows are looked up once hintor->source is back to 0.
  ASSERT_TRUE(test_run_until([&] { return hintor->source == 0; }));

  // Contents rows are chosen by their group, API and manual rows by the root in root_column. The
  // address is built from that same root.
  struct Case {
    GtkWidget *Hintor::*tab;
    guint kind;
    const char *page, *group;
    int root_column;
    std::string root, url;
  };
  const Case cases[] = {
      {&Hintor::gtkdoc_view, INDEX_KIND_API, "gtk3", nullptr, INDEX_COL_BOOK_DIR, roots.book_gtkdoc,
       "file://" + roots.book_gtkdoc + "/gtk3/index.html"},
      {&Hintor::gtkdoc_view, INDEX_KIND_API, "glib", nullptr, INDEX_COL_BOOK_DIR,
       roots.book_devhelp, "file://" + roots.book_devhelp + "/glib/index.html"},
      {&Hintor::contents_view, INDEX_KIND_CONTENTS, "index", "glib", -1, "",
       "file://" + roots.doc + "/glib/index.html"},
      {&Hintor::contents_view, INDEX_KIND_CONTENTS, "a b#c", "glib", -1, "",
       "file://" + roots.doc + "/glib/a%20b%23c.html"},
      {&Hintor::contents_view, INDEX_KIND_CONTENTS, "bar", "zeta", -1, "",
       "file://" + roots.doc + "/zeta/bar.html"},
      {&Hintor::manual_view, INDEX_KIND_MANUAL, "ls", nullptr, INDEX_COL_MAN_DIR,
       roots.man_local_share, "file://" + roots.man_local_share + "/html1/ls.html"},
      {&Hintor::manual_view, INDEX_KIND_MANUAL, "ls", nullptr, INDEX_COL_MAN_DIR, roots.man_share,
       "file://" + roots.man_share + "/html1/ls.html"},
      {&Hintor::manual_view, INDEX_KIND_MANUAL, "bar", nullptr, INDEX_COL_MAN_DIR, roots.man_share,
       "file://" + roots.man_share + "/html3lua/bar.html"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    GtkWidget *own = hintor->*c.tab;
    PathOwner own_path = view_page_path(own, c.kind, c.page, c.group, c.root_column, c.root);
    ASSERT_TRUE(own_path);
    // The sentinel page is shown again before either activation, so an address left by the one
    // before cannot pass for a new load.
    ASSERT_TRUE(roots.show_sentinel(hintor->view));
    activate(own, own_path.get());
    EXPECT_EQ(test_view_uri(hintor->view), c.url);

    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), c.page);
    hintor_on_search(hintor);
    PathOwner found =
        view_page_path(hintor->search_view, c.kind, c.page, c.group, c.root_column, c.root);
    ASSERT_TRUE(found);
    EXPECT_EQ(store_path(hintor, hintor->search_view, found.get()),
              store_path(hintor, own, own_path.get()));
    ASSERT_TRUE(roots.show_sentinel(hintor->view));
    activate(hintor->search_view, found.get());
    EXPECT_EQ(test_view_uri(hintor->view), c.url);
  }
  // The window is deleted while roots, which it was set up to read from, is still in scope.
  hintor_delete(hintor);
}

/* A section directory in other case (HTML1, Html5) lists its pages under the
 * section's key, and each row opens the file it was found as, not the one
 * that html<key> would give; sources open as theirs. */
TEST(ActivationIndexed, PageRowsOpenTheFileTheyWereFoundAs) {
  LocateRoots roots;
  FixtureRoots table = roots.table();
  // With a single root, the root column would be the same for both "ls" rows; the cases below tell
  // them apart by INDEX_COL_FILE.
  table.manual = {roots.man_share};
  roots.paths.set(table);
  for (const char *file : {"html1/ls.html", "HTML1/ls.html", "HTML1/upper.html", "Html5/five.html"})
    roots.tree.file(std::string("usr/share/man/") + file, "<html><body>page</body></html>");
  roots.tree.file("usr/share/man/MAN8/admin.8", ".TH ADMIN 8\n.SH NAME\nadmin \\- a page\n");

  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(test_run_until([&] { return hintor->source == 0; }));
  const std::string &root = roots.man_share;
  // The file is given relative to the manual root, as the column holds it. The admin page is a
  // manual source, so its address comes from man_fixture_address with the key "8", although its
  // directory is MAN8.
  const struct {
    const char *page, *file;
    std::string url;
  } cases[] = {
      {"ls", "html1/ls.html", "file://" + root + "/html1/ls.html"},
      {"ls", "HTML1/ls.html", "file://" + root + "/HTML1/ls.html"},
      {"upper", "HTML1/upper.html", "file://" + root + "/HTML1/upper.html"},
      {"five", "Html5/five.html", "file://" + root + "/Html5/five.html"},
      {"admin", "MAN8/admin.8", man_fixture_address("admin", "8", root + "/MAN8/admin.8")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // The search runs in both rounds and the path is looked up after it, so the path fits the rows
    // the Search view has at that moment.
    for (GtkWidget *Hintor::*tab : {&Hintor::manual_view, &Hintor::search_view}) {
      gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), c.page);
      hintor_on_search(hintor);
      PathOwner path =
          view_page_path(hintor->*tab, INDEX_KIND_MANUAL, c.page, nullptr, INDEX_COL_FILE, c.file);
      ASSERT_TRUE(path);
      ASSERT_TRUE(roots.show_sentinel(hintor->view));
      // Here the load is waited through, so the address is compared after the page, the formatted
      // source included, has finished loading.
      EXPECT_TRUE(test_until_loaded(hintor->view, [&] { activate(hintor->*tab, path.get()); }));
      EXPECT_EQ(test_view_uri(hintor->view), c.url);
    }
  }
  hintor_delete(hintor);
}
