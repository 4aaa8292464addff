/* The four index tabs over the real store: what each shows, in which order,
 * the search rule, and rows that arrive while a view shows them. */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "index/search_groups.h"
#include "index/view.h"
#include "index_support.h"
#include "locate/row_info.h"
#include "sort.h"
#include "window_fixture.h"

namespace {

// One group of the store with its pages. The group and its pages share one kind, and the vector's
// order is the order they enter the store. The names are borrowed pointers, so the strings behind
// them must live until fill returns.
struct Row {
  guint kind;
  const char *name;
  std::vector<const char *> pages;
};

class IndexTabs : public HintorWindowTest {
protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function. Without this wrapper the
    // test would go on with a window that was not set up.
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    // The tests compare whole lists and address store rows by position, such as 2:1. Loading has
    // to be over first, or a row arriving late would shift those positions.
    ASSERT_TRUE(index_wait_loaded(hintor));
  }

  // Appends at the top level of the store. Callers keep the returned iterator and add pages
  // through it after other rows have come in, so they rely on it staying valid across appends.
  GtkTreeIter add_group(guint kind, const char *name) {
    GtkTreeIter group;
    index_store_append(hintor->store, &group, nullptr, kind, nullptr, name, nullptr,
                       kind == INDEX_KIND_MANUAL ? "1" : nullptr, nullptr);
    return group;
  }
  // The root given here is what the tooltips are built from: an API page "zlib" under "/books"
  // reads /books/zlib/index.html, and a manual page "cp" under "/man" reads /man/html1/cp.html. A
  // Contents page gets no root and is placed under the fixture's doc directory.
  void add_page(GtkTreeIter *group, guint kind, const char *name) {
    index_store_append(hintor->store, nullptr, group, kind, nullptr, name,
                       kind == INDEX_KIND_API ? "/books" : nullptr,
                       kind == INDEX_KIND_MANUAL ? "1" : nullptr,
                       kind == INDEX_KIND_MANUAL ? "/man" : nullptr);
  }
  // Each group is followed by its own pages before the next group starts, so into an empty store
  // the row at rows[i] gets the top-level position i. Tests use this to fetch "foo" of MIXED as
  // store row 1.
  void fill(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
      GtkTreeIter group = add_group(row.kind, row.name);
      for (const char *page : row.pages)
        add_page(&group, row.kind, page);
    }
  }
  // Setting the text does not search by itself; the "activate" signal, which Enter sends, is what
  // applies the pattern.
  void search(const char *pattern) {
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), pattern);
    g_signal_emit_by_name(hintor->search_entry, "activate");
  }
  // Reads the view's model, not what is drawn, so pages of collapsed groups are listed too,
  // indented by two spaces. index_view_displayed is the counterpart that leaves out collapsed
  // pages and does not indent.
  std::vector<std::string> shown(GtkWidget *view) {
    return index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
  }
  GtkTreeModel *model(GtkWidget *view) { return gtk_tree_view_get_model(GTK_TREE_VIEW(view)); }
};

// Neither the groups nor their pages are in name order here, and the kinds are interleaved, so a
// tab that forgot to sort or filter would show it. Tests use the positions as store paths: foo is
// 1, glib 2, the General section 3 and File formats 6. Inserting a row in the middle breaks them.
const std::vector<Row> MIXED = {
    {INDEX_KIND_API, "zlib", {"zlib"}},
    {INDEX_KIND_CONTENTS, "foo", {"bar", "glibx", "zed"}},
    {INDEX_KIND_CONTENTS, "glib", {"index", "glib-object", "class"}},
    {INDEX_KIND_MANUAL, "General commands (tools and utilities)", {"ls", "cp", "mv"}},
    {INDEX_KIND_API, "atk", {"atk"}},
    {INDEX_KIND_CONTENTS, "bash", {}},
    {INDEX_KIND_MANUAL, "File formats", {"passwd", "fstab"}},
};

// The three kind tabs have the same build and are checked from one table. The Search tab is
// checked apart: its page is a box and its model is left unsorted.
TEST_F(IndexTabs, NotebookPagesAndViews) {
  GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);
  ASSERT_EQ(gtk_notebook_get_n_pages(notebook), 4);
  const struct {
    const char *label;
    GtkWidget *view;
    const char *title;
  } pages[] = {
      {"API reference", hintor->gtkdoc_view, "Package"},
      {"Contents", hintor->contents_view, "Package"},
      {"Manual", hintor->manual_view, "Section"},
  };
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(pages[i].label);
    GtkWidget *page = gtk_notebook_get_nth_page(notebook, i);
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(notebook, page), pages[i].label);
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(page));
    // The view is the direct child of the scrolled window. A tree view scrolls by itself, so no
    // viewport stands between them.
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(page)), pages[i].view);
    GtkTreeView *view = GTK_TREE_VIEW(pages[i].view);
    EXPECT_FALSE(gtk_tree_view_get_headers_visible(view));
    // Typing in one of these lists jumps to a row by this column, so it has to be the name.
    EXPECT_EQ(gtk_tree_view_get_search_column(view), INDEX_COL_NAME);
    ASSERT_EQ(gtk_tree_view_get_n_columns(view), 2);
    EXPECT_EQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 0)), nullptr);
    GtkTreeViewColumn *name = gtk_tree_view_get_column(view, 1);
    EXPECT_STREQ(gtk_tree_view_column_get_title(name), pages[i].title);
    EXPECT_EQ(gtk_tree_view_column_get_sort_column_id(name), INDEX_COL_NAME);
    // Both variables start at values the checks below refuse, so a call that wrote nothing could
    // not pass for the right answer.
    gint column = -1;
    GtkSortType order = GTK_SORT_DESCENDING;
    ASSERT_TRUE(GTK_IS_TREE_SORTABLE(gtk_tree_view_get_model(view)));
    // The call returns TRUE only when a real sort column is in force; for GTK's special "default"
    // and "unsorted" columns it returns FALSE.
    EXPECT_TRUE(gtk_tree_sortable_get_sort_column_id(
        GTK_TREE_SORTABLE(gtk_tree_view_get_model(view)), &column, &order));
    EXPECT_EQ(column, INDEX_COL_NAME);
    EXPECT_EQ(order, GTK_SORT_ASCENDING);
  }
  GtkWidget *page = gtk_notebook_get_nth_page(notebook, 3);
  EXPECT_STREQ(gtk_notebook_get_tab_label_text(notebook, page), "Search");
  ASSERT_TRUE(GTK_IS_BOX(page));
  GtkTreeView *search = GTK_TREE_VIEW(hintor->search_view);
  EXPECT_FALSE(gtk_tree_view_get_headers_visible(search));
  // Type-ahead is off in this list, unlike in the three above, which name a search column.
  EXPECT_FALSE(gtk_tree_view_get_enable_search(search));
  ASSERT_EQ(gtk_tree_view_get_n_columns(search), 2);
  // An id of -1 means the column cannot sort the model, so results keep the order the model gives
  // them.
  EXPECT_EQ(gtk_tree_view_column_get_sort_column_id(gtk_tree_view_get_column(search, 1)), -1);
  gint column = 0;
  GtkSortType order;
  // FALSE is the wanted answer here: no sort column is set, and the results stand in store order.
  // SearchRule depends on that.
  EXPECT_FALSE(gtk_tree_sortable_get_sort_column_id(
      GTK_TREE_SORTABLE(gtk_tree_view_get_model(search)), &column, &order));
}

// The same store feeds the three views, each filtered to one kind and sorted on both levels.
// "bash" is the last package in the store and comes first in the tab, and it is listed although it
// has no pages.
TEST_F(IndexTabs, KindTabsShowTheirKindInNameOrder) {
  fill(MIXED);
  EXPECT_EQ(shown(hintor->gtkdoc_view),
            (std::vector<std::string>{"atk", "  atk", "zlib", "  zlib"}));
  EXPECT_EQ(shown(hintor->contents_view),
            (std::vector<std::string>{"bash", "foo", "  bar", "  glibx", "  zed", "glib", "  class",
                                      "  glib-object", "  index"}));
  EXPECT_EQ(
      shown(hintor->manual_view),
      (std::vector<std::string>{"File formats", "  fstab", "  passwd",
                                "General commands (tools and utilities)", "  cp", "  ls", "  mv"}));
}

// The order is checked after each append, not once at the end, because a row must be put in its
// place as it arrives: m, then c m, then c m x, then a c m x, then a c k m x.
TEST_F(IndexTabs, NameOrderHoldsFromTheFirstRow) {
  const char *names[] = {"m", "c", "x", "a", "k"};
  std::vector<std::string> sorted;
  for (const char *name : names) {
    add_group(INDEX_KIND_CONTENTS, name);
    sorted.push_back(name);
    // Byte order can serve as the expected order because the names are single small letters, where
    // it agrees with the natural order of the tab.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown(hintor->contents_view), sorted);
  }
}

/* Package pages once came as "pic-1, pic-10, pic-11, pic-2" and capitals
 * before small letters: the tabs read as a file manager lists names. */
TEST_F(IndexTabs, NamesSortNaturallyInEveryKindTab) {
  const struct {
    guint kind;
    GtkWidget *view;
  } tabs[] = {
      {INDEX_KIND_API, hintor->gtkdoc_view},
      {INDEX_KIND_CONTENTS, hintor->contents_view},
      {INDEX_KIND_MANUAL, hintor->manual_view},
  };
  // The rows of earlier rounds stay in the store. They do not disturb later ones, since each tab
  // shows one kind and each kind has its own round.
  for (const auto &tab : tabs) {
    SCOPED_TRACE(std::to_string(tab.kind));
    // The iterators are kept because the pages go under the second group, "apple", once all four
    // groups are in the store.
    GtkTreeIter groups[4];
    const char *group_names[] = {"Zed", "apple", "Beta", "a10"};
    for (int i = 0; i < 4; i++)
      groups[i] = add_group(tab.kind, group_names[i]);
    // The pages mix capitals with small letters and one-digit with two-digit numbers, and come in
    // neither byte order nor natural order.
    for (const char *page : {"pic-10", "pic-2", "Pic-3", "pic-1", "pic-19", "PIC-11"})
      add_page(&groups[1], tab.kind, page);
    std::vector<std::string> names = shown(tab.view);
    // Runs of digits compare as numbers and letters compare without case. So "Pic-3" stands
    // between "pic-2" and "pic-10", and "PIC-11" between "pic-10" and "pic-19". Among the groups
    // "a10" precedes "apple", as a digit comes before a letter.
    EXPECT_EQ(names, (std::vector<std::string>{"a10", "apple", "  pic-1", "  pic-2", "  Pic-3",
                                               "  pic-10", "  PIC-11", "  pic-19", "Beta", "Zed"}));
  }
}

TEST_F(IndexTabs, NaturalOrderInAnyLocale) {
  /* The C locale compares bytes: the order must not come from it. */
  const char *saved = setlocale(LC_COLLATE, nullptr);
  // A copy is needed: the string setlocale returns may be overwritten by the setlocale calls in
  // the loop.
  std::string previous = saved != nullptr ? saved : "C.UTF-8";
  for (const char *locale : {"C", "C.UTF-8", "fr_FR.UTF-8"}) {
    // setlocale returns NULL for a locale the system does not have. Such a locale is skipped, so
    // the test does not depend on which ones are installed.
    if (setlocale(LC_COLLATE, locale) == nullptr)
      continue;
    SCOPED_TRACE(locale);
    // Store, filter and sort are built anew for each locale, so nothing worked out under one
    // locale can be reused under the next.
    g_autoptr(IndexStore) store = index_store_new();
    for (const char *name : {"b2", "B10", "a", "B1"})
      index_store_append(store, nullptr, nullptr, INDEX_KIND_CONTENTS, nullptr, name, nullptr,
                         nullptr, nullptr);
    g_autoptr(IndexFilter) filter =
        index_filter_new(store, hintor_filter_contents, nullptr, nullptr);
    g_autoptr(IndexSort) sort = index_sort_new(filter);
    // The sort is built by hand here, without a view, so the test chooses the column itself.
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort), INDEX_COL_NAME,
                                         GTK_SORT_ASCENDING);
    // Plain byte order would give B1, B10, a, b2, which differs from the expected list at the
    // first name already.
    EXPECT_EQ(index_model_names(GTK_TREE_MODEL(sort)),
              (std::vector<std::string>{"a", "B1", "b2", "B10"}));
  }
  // The locale belongs to the whole process and would leak into later tests. The loop uses EXPECT
  // and not ASSERT, so a mismatch still reaches this line.
  setlocale(LC_COLLATE, previous.c_str());
}

TEST_F(IndexTabs, ViewRowsLeadToTheirStoreRows) {
  // With MIXED the Contents tab reads bash, foo, glib, and under glib class, glib-object, index.
  fill(MIXED);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->contents_view);
  /* "glib" is the third package by name, "glib-object" its second page. */
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(2, 1, -1);
  GtkTreeIter row, parent;
  // The path counts rows as the view shows them, sorted and filtered, and the iterator that comes
  // back belongs to the store. Reading it through the view's model would be wrong.
  ASSERT_TRUE(index_view_get_store_row(view, path, &row));
  GtkTreeModel *store = GTK_TREE_MODEL(hintor->store);
  // The text gives the kind number, 0 for Contents, then the other columns, with a dash where
  // add_page passed NULL. The leading spaces mark a child row.
  EXPECT_EQ(index_row_text(store, &row), "  0|-|glib-object|-|-|-");
  ASSERT_TRUE(gtk_tree_model_iter_parent(store, &parent, &row));
  EXPECT_EQ(index_row_text(store, &parent), "0|-|glib|-|-|-");
  g_autoptr(GtkTreePath) store_path = gtk_tree_model_get_path(store, &row);
  g_autofree char *text = gtk_tree_path_to_string(store_path);
  // The store path equals the view path here by coincidence: the filter takes zlib out before glib
  // and the sort puts bash in. The names checked above are what identify the row.
  EXPECT_STREQ(text, "2:1");
  g_autoptr(GtkTreePath) none = gtk_tree_path_new_from_indices(9, -1);
  // The tab has three packages, so a path to a tenth leads nowhere. The call has to report that by
  // its result.
  EXPECT_FALSE(index_view_get_store_row(view, none, &row));
}

// A page is shown when its name contains the pattern, ignoring case. A group is shown when its own
// name matches or one of its pages does, and a matching group does not bring in pages that do not
// match: "commands" lists the section without ls, cp or mv. An empty pattern shows nothing.
TEST_F(IndexTabs, SearchRule) {
  fill(MIXED);
  // For "GLIB", foo is there only because of its page glibx, while glib matches itself but loses
  // index and class. For "s", passwd stands before fstab, which is store order and not name order.
  static const struct {
    const char *pattern;
    std::vector<std::string> shown;
  } cases[] = {
      {"GLIB", {"foo", "  glibx", "glib", "  glib-object"}},
      {"commands", {"General commands (tools and utilities)"}},
      {"Z", {"zlib", "  zlib", "foo", "  zed"}},
      {"s",
       {"glib", "  class", "General commands (tools and utilities)", "  ls", "bash", "File formats",
        "  passwd", "  fstab"}},
      {"nothing here", {}},
      {"", {}},
  };
  // The patterns run one after another in the same window, so each case also shows that the
  // results of the one before are gone.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.pattern + "\"");
    search(c.pattern);
    EXPECT_EQ(shown(hintor->search_view), c.shown);
  }
}

TEST_F(IndexTabs, SearchButtonRefiltersAndClearKeepsTheResults) {
  fill(MIXED);
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "atk");
  EXPECT_TRUE(shown(hintor->search_view).empty()) << "typing alone does not search";
  // The button has no field of its own in the window record, so it is reached through the bar that
  // holds the entry.
  GtkWidget *bar = gtk_widget_get_parent(hintor->search_entry);
  // The list is a fresh one and is freed here; the widgets in it still belong to the bar.
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(bar));
  // The count guards the index 1 used next: the entry is child 0 and the button child 1.
  ASSERT_EQ(g_list_length(children), 2u);
  gtk_button_clicked(GTK_BUTTON(g_list_nth_data(children, 1)));
  const std::vector<std::string> found = {"atk", "  atk"};
  EXPECT_EQ(shown(hintor->search_view), found);

  GdkEvent *event = gdk_event_new(GDK_BUTTON_PRESS);
  gboolean handled = FALSE;
  // The secondary icon empties the entry. The signal carries the event that caused it, so one is
  // made for the call and freed after it.
  g_signal_emit_by_name(hintor->search_entry, "icon-press", GTK_ENTRY_ICON_SECONDARY, event,
                        &handled);
  gdk_event_free(event);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "");
  // The filter still uses the last pattern that was applied. Only the "activate" below applies the
  // empty one, and then the list empties.
  EXPECT_EQ(shown(hintor->search_view), found);
  g_signal_emit_by_name(hintor->search_entry, "activate");
  EXPECT_TRUE(shown(hintor->search_view).empty());
}

TEST_F(IndexTabs, RowsAppendedUnderAnExpandedGroupAppearAtOnce) {
  fill(MIXED);
  // The view has to be on the current page, since the test reads what it displays.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 2);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->manual_view);
  // By name the tab reads File formats, General commands, so the General section is view row 1,
  // while in the store it is row 3.
  g_autoptr(GtkTreePath) general = gtk_tree_path_new_from_indices(1, -1);
  ASSERT_TRUE(gtk_tree_view_expand_row(view, general, FALSE));
  EXPECT_EQ(index_view_displayed(hintor->manual_view),
            (std::vector<std::string>{"File formats", "General commands (tools and utilities)",
                                      "cp", "ls", "mv"}));

  GtkTreeIter section;
  // Rows are added through the store, as a loader would do, so the section is looked up by its
  // position in MIXED.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(hintor->store), &section, nullptr, 3));
  add_page(&section, INDEX_KIND_MANUAL, "man");
  add_page(&section, INDEX_KIND_MANUAL, "awk");
  GtkTreeIter formats;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(hintor->store), &formats, nullptr, 6));
  // File formats is collapsed, so "hosts" must not turn up among the displayed rows.
  add_page(&formats, INDEX_KIND_MANUAL, "hosts");
  add_group(INDEX_KIND_MANUAL, "Games");
  /* "Games" sorts before it: the expanded section moved down by one. */
  g_autoptr(GtkTreePath) moved = gtk_tree_path_new_from_indices(2, -1);
  // Expansion has to follow the row and not the position. If it stayed with position 1, "Games"
  // would be the expanded one.
  EXPECT_TRUE(gtk_tree_view_row_expanded(view, moved));
  // "awk" and "man" went in after mv but are displayed in their sorted places, awk first and man
  // between ls and mv.
  EXPECT_EQ(
      index_view_displayed(hintor->manual_view),
      (std::vector<std::string>{"File formats", "Games", "General commands (tools and utilities)",
                                "awk", "cp", "ls", "man", "mv"}));
}

TEST_F(IndexTabs, RowsAppendedWhileSearchShowsResultsAppearAtOnce) {
  fill(MIXED);
  // Neither "quiet" nor "nope" contains "glib", so this group starts out hidden by the search.
  GtkTreeIter hidden = add_group(INDEX_KIND_CONTENTS, "quiet");
  add_page(&hidden, INDEX_KIND_CONTENTS, "nope");
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  search("glib");
  GtkTreeView *view = GTK_TREE_VIEW(hintor->search_view);
  // Only rows shown at this moment are expanded, here foo and glib. Groups that turn up later
  // start collapsed.
  gtk_tree_view_expand_all(view);
  EXPECT_EQ(index_view_displayed(hintor->search_view),
            (std::vector<std::string>{"foo", "glibx", "glib", "glib-object"}));

  GtkTreeIter foo;
  // Store position 1 is foo in MIXED; it is on show and expanded.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(hintor->store), &foo, nullptr, 1));
  // The five pages cover the cases of a late row: a match under a shown group, a page that does
  // not match, a match that brings its hidden group into view, and under a new group one page that
  // does not match and one that does.
  add_page(&foo, INDEX_KIND_CONTENTS, "libglib");
  add_page(&foo, INDEX_KIND_CONTENTS, "other");
  add_page(&hidden, INDEX_KIND_CONTENTS, "myglib");
  GtkTreeIter late = add_group(INDEX_KIND_MANUAL, "Glib tools");
  add_page(&late, INDEX_KIND_MANUAL, "gtester");
  add_page(&late, INDEX_KIND_MANUAL, "glib-mkenums");

  // Store order holds for late rows too: "quiet" stands before "Glib tools" because it was
  // appended first, although it became visible later.
  EXPECT_EQ(shown(hintor->search_view),
            (std::vector<std::string>{"foo", "  glibx", "  libglib", "glib", "  glib-object",
                                      "quiet", "  myglib", "Glib tools", "  glib-mkenums"}));
  // Only foo shows its new page at once, as it was expanded before. "quiet" and "Glib tools" are
  // listed without their pages because they are collapsed.
  EXPECT_EQ(index_view_displayed(hintor->search_view),
            (std::vector<std::string>{"foo", "glibx", "libglib", "glib", "glib-object", "quiet",
                                      "Glib tools"}));
}

/* A new search collapses the expanded rows it hides, first: GTK's tree view
 * loses the child trees of expanded rows that a refilter removes among
 * others (the sanitizer build reports that as a leak). Rows that stay keep
 * their state. */
TEST_F(IndexTabs, SearchCollapsesTheExpandedRowsItHides) {
  fill({
      {INDEX_KIND_CONTENTS, "alpha", {"a1", "a2"}},
      {INDEX_KIND_CONTENTS, "beta", {"b1", "shared"}},
      {INDEX_KIND_CONTENTS, "gamma", {"g1", "g2"}},
      {INDEX_KIND_CONTENTS, "delta", {"d1", "shared"}},
      {INDEX_KIND_CONTENTS, "epsilon", {"e1", "e2"}},
  });
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->search_view);
  // "a" matches alpha, beta, gamma and delta by name, and of the pages a1, a2 and both "shared".
  // gamma is shown with no pages, and epsilon is not shown by either search.
  search("a");
  gtk_tree_view_expand_all(view);
  // This hides alpha and gamma with rows on both sides of them, while beta and delta stay through
  // their page.
  search("shared");
  EXPECT_EQ(index_view_displayed(hintor->search_view),
            (std::vector<std::string>{"beta", "shared", "delta", "shared"}));
  search("a");
  /* The rows that went and came back are collapsed, as GTK leaves any row
   * that a model removes; the two that stayed are still open. */
  EXPECT_EQ(index_view_displayed(hintor->search_view),
            (std::vector<std::string>{"alpha", "beta", "shared", "gamma", "delta", "shared"}));
}

/* Rows that looked the same could not be told apart: every row now says
 * what it opens. */
TEST_F(IndexTabs, TooltipsTellWhatEachRowOpens) {
  GtkTreeIter pkg = add_group(INDEX_KIND_CONTENTS, "foo");
  add_page(&pkg, INDEX_KIND_CONTENTS, "bar");
  GtkTreeIter book = add_group(INDEX_KIND_API, "glib");
  add_page(&book, INDEX_KIND_API, "glib");
  GtkTreeIter section;
  // A section row has a section but no root. The directories in its tooltip therefore have to come
  // from its pages.
  index_store_append(hintor->store, &section, nullptr, INDEX_KIND_MANUAL, nullptr,
                     "General commands", nullptr, "1", nullptr);
  // "/usr/local/share/man" is given twice on purpose: the section's tooltip must name each
  // directory once, so three pages give two lines.
  for (const char *root : {"/usr/local/share/man", "/usr/share/man", "/usr/local/share/man"})
    index_store_append(hintor->store, nullptr, &section, INDEX_KIND_MANUAL, nullptr, "grep",
                       nullptr, "1", root);
  GtkTreeIter odd;
  // Kind 9 is none of the kinds the tabs use. Its tooltip falls back to the bare name.
  index_store_append(hintor->store, &odd, nullptr, 9, nullptr, "odd kind", nullptr, nullptr,
                     nullptr);
  /* Rows that keep the file they were found as: a package of Debian's trees,
   * a manual page known by its source. */
  GtkTreeIter debian;
  index_store_append(hintor->store, &debian, nullptr, INDEX_KIND_CONTENTS, nullptr,
                     "The Debian manual", nullptr, nullptr, nullptr);
  // The last argument is the file the page was found as. With it the tooltip shows that path, and
  // the package row shows the directory holding it, /usr/share/doc/dm/html.
  index_store_append_file(hintor->store, nullptr, &debian, INDEX_KIND_CONTENTS, nullptr, "intro",
                          nullptr, nullptr, nullptr, "/usr/share/doc/dm/html/intro.html");
  GtkTreeIter sources;
  index_store_append(hintor->store, &sources, nullptr, INDEX_KIND_MANUAL, nullptr, "Sources",
                     nullptr, "8", nullptr);
  // Here the file is relative and is joined to the root, giving /usr/share/man/man8/mount.8.gz.
  // The page goes by its source, so no html8 directory appears.
  index_store_append_file(hintor->store, nullptr, &sources, INDEX_KIND_MANUAL, nullptr, "mount",
                          nullptr, "8", "/usr/share/man", "man8/mount.8.gz");
  const std::string doc = tree.path("doc");
  const struct {
    const char *path; /* of the store row */
    std::string tooltip;
  } cases[] = {
      {"0", doc + "/foo"},
      {"0:0", doc + "/foo/bar.html"},
      {"1", "/books/glib"},
      {"1:0", "/books/glib/index.html"},
      {"2", "Manual section 1\n/usr/local/share/man/html1\n/usr/share/man/html1"},
      {"2:0", "Manual section 1 in /usr/local/share/man\n/usr/local/share/man/html1/grep.html"},
      {"2:1", "Manual section 1 in /usr/share/man\n/usr/share/man/html1/grep.html"},
      {"3", "odd kind"},
      {"4", "/usr/share/doc/dm/html"},
      {"4:0", "/usr/share/doc/dm/html/intro.html"},
      {"5", "Manual section 8\n/usr/share/man/man8"},
      {"5:0", "Manual section 8 in /usr/share/man\n/usr/share/man/man8/mount.8.gz"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    GtkTreeIter row;
    ASSERT_TRUE(gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(hintor->store), &row, c.path));
    // The function takes a row of the store, not of a view, and the caller frees the string.
    g_autofree char *tooltip = locate_row_tooltip(hintor, &row);
    EXPECT_EQ(tooltip, c.tooltip);
  }
}

namespace {

/* The texts of the tooltip window on screen, or none. */
std::vector<std::string> shown_tooltip() {
  std::vector<std::string> texts;
  // The list is the caller's to free, which the end of the function does; the windows in it are
  // not.
  GList *windows = gtk_window_list_toplevels();
  for (GList *l = windows; l != nullptr; l = l->next) {
    GtkWidget *window = GTK_WIDGET(l->data);
    // GTK can keep a tooltip window after hiding it, so only a mapped one counts. The window is
    // known by its type name because GTK has no public header for that type.
    if (!gtk_widget_get_mapped(window) ||
        g_strcmp0(G_OBJECT_TYPE_NAME(window), "GtkTooltipWindow") != 0)
      continue;
    // The lambda calls itself, so it needs a name with a written-out type; auto would not allow
    // that. Hidden labels are left out, as they hold no text a user could see.
    std::function<void(GtkWidget *)> collect = [&](GtkWidget *widget) {
      if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
        texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
      else if (GTK_IS_CONTAINER(widget))
        for (GtkWidget *child : test_children(widget))
          collect(child);
    };
    collect(window);
  }
  g_list_free(windows);
  return texts;
}

} // namespace

/* The pointer resting on a row of each tab brings up its tooltip. */
TEST_F(IndexTabs, TooltipsShowUnderThePointerInEveryTab) {
  // The tooltip is to come from GTK's own pointer handling, so a real pointer is moved instead of
  // sending an event.
  g_autofree char *xdotool = g_find_program_in_path("xdotool");
  ASSERT_NE(xdotool, nullptr) << "xdotool is not installed";
  /* The symbols' arrival refills the entry's popup, which can stand over
   * the rows: search once they are in. */
  SearchGroups *groups = search_groups_of(hintor);
  ASSERT_TRUE(test_run_until([&] { return symbols_loader_done(groups->loader) != 0; }))
      << "the symbols never loaded";
  fill(MIXED);
  // "zed" matches one page, under foo, so in the Search tab the row is at path 0, 0.
  search("zed");
  const std::string doc = tree.path("doc");
  // The paths count rows in each sorted view: zlib follows atk, foo follows bash, and the General
  // section follows File formats with cp as its first page.
  const struct {
    int page;
    GtkWidget *view;
    std::vector<int> path; /* in the view */
    std::string tooltip;
  } cases[] = {
      {0, hintor->gtkdoc_view, {1, 0}, "/books/zlib/index.html"},
      {1, hintor->contents_view, {1}, doc + "/foo"},
      {2, hintor->manual_view, {1, 0}, "Manual section 1 in /man\n/man/html1/cp.html"},
      {3, hintor->search_view, {0, 0}, doc + "/foo/zed.html"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), c.page);
    GtkTreeView *view = GTK_TREE_VIEW(c.view);
    g_autoptr(GtkTreePath) group = gtk_tree_path_new_from_indices(c.path[0], -1);
    // A page row has no place on screen until its group is expanded. For the Contents case the
    // path is the group itself, and expanding it does no harm.
    gtk_tree_view_expand_row(view, group, FALSE);
    g_autoptr(GtkTreePath) path = gtk_tree_path_new();
    for (int index : c.path)
      gtk_tree_path_append_index(path, index);
    /* The pointer goes where the row is drawn. A tab's lists measure their
     * rows once they are drawn, and the Search tab's "Best matches" list then
     * takes the height it measured, which moves the rows below it: wait until
     * two frames in a row draw the row at the same place. */
    struct Frame {
      // Holds the row's place at the last two draws. The last_x and last_y start at -1, and the
      // wait also asks for two draws, so the starting values cannot pass for a settled place.
      GtkTreeView *view;
      GtkTreePath *path;
      int draws = 0;
      GdkRectangle cell = {}, last = {};
      int x = 0, y = 0, last_x = -1, last_y = -1;
    } frame{view, path};
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast. It
    // can therefore capture nothing and gets the frame as the signal's data.
    auto on_draw = +[](GtkWidget *widget, cairo_t *, Frame *f) -> gboolean {
      f->last = f->cell;
      f->last_x = f->x;
      f->last_y = f->y;
      gtk_tree_view_get_cell_area(f->view, f->path, gtk_tree_view_get_column(f->view, 1), &f->cell);
      gdk_window_get_origin(gtk_tree_view_get_bin_window(f->view), &f->x, &f->y);
      f->draws++;
      // Asks for the next frame from within this one. A view with nothing to change would
      // otherwise be drawn once, and the second draw the wait needs would not come.
      gtk_widget_queue_draw(widget);
      // FALSE lets the view go on to draw itself.
      return FALSE;
    };
    gulong drawn = g_signal_connect(view, "draw", G_CALLBACK(on_draw), &frame);
    gtk_widget_queue_draw(c.view);
    ASSERT_TRUE(test_run_until([&] {
      // A height of 0 means the row is not displayed yet. The window's origin is compared as well
      // as the cell, because the whole list can move while the row keeps its place inside it.
      return frame.draws >= 2 && frame.cell.height > 0 && frame.x == frame.last_x &&
             frame.y == frame.last_y && frame.cell.x == frame.last.x &&
             frame.cell.y == frame.last.y;
    })) << "the expanded row never settled in place";
    // The handler holds a pointer to the local frame and keeps asking for redraws, so it has to go
    // before the frame leaves scope.
    g_signal_handler_disconnect(view, drawn);
    const GdkRectangle &cell = frame.cell;
    const int x = frame.x, y = frame.y;
    /* Off and back on, so that GTK sees the pointer arrive over the row. */
    test_spawn({xdotool, "mousemove", "--sync", "0", "0"});
    // The cell is measured from the view's bin window, and adding that window's origin gives
    // screen coordinates. With an origin y of 100, a cell y of 40 and a height of 20, the pointer
    // goes to 150, the middle of the row.
    test_spawn({xdotool, "mousemove", "--sync", std::to_string(x + cell.x + 5),
                std::to_string(y + cell.y + cell.height / 2)});
    // GTK shows a tooltip only after the pointer has rested for a while, hence a wait.
    EXPECT_TRUE(test_run_until([] { return !shown_tooltip().empty(); }, 5000));
    // Comparing the whole list also rules out a second label or another tooltip window on screen.
    EXPECT_EQ(shown_tooltip(), std::vector<std::string>{c.tooltip});
  }
  // Leaves the pointer away from the rows, so that no tooltip comes up in a later test.
  test_spawn({xdotool, "mousemove", "--sync", "0", "0"});
}

/* Searching "grep" once listed grep twice, a copy under /usr/local and one
 * under /usr. */
TEST_F(IndexTabs, SearchTellsSameNamedPagesApart) {
  GtkTreeIter section;
  index_store_append(hintor->store, &section, nullptr, INDEX_KIND_MANUAL, nullptr,
                     "General commands", nullptr, "1", nullptr);
  // Three pages alike in kind, section and name; only the root differs.
  for (const char *root : {"/usr/local/share/man", "/usr/share/man", "/opt/man"})
    index_store_append(hintor->store, nullptr, &section, INDEX_KIND_MANUAL, nullptr, "grep",
                       nullptr, "1", root);
  index_store_append(hintor->store, nullptr, &section, INDEX_KIND_MANUAL, nullptr, "grepjar",
                     nullptr, "1", "/usr/share/man");
  GtkTreeIter other;
  index_store_append(hintor->store, &other, nullptr, INDEX_KIND_MANUAL, nullptr, "POSIX commands",
                     nullptr, "1p", nullptr);
  // The same name in section 1p. It has no twin there, so its row is expected as plain "grep".
  index_store_append(hintor->store, nullptr, &other, INDEX_KIND_MANUAL, nullptr, "grep", nullptr,
                     "1p", "/usr/share/man");
  // Two books with one name. The group rows carry no root and stay alike; the page under each has
  // one, and that tells them apart.
  for (const char *root : {"/usr/share/gtk-doc/html", "/usr/share/devhelp/books"}) {
    GtkTreeIter book;
    index_store_append(hintor->store, &book, nullptr, INDEX_KIND_API, nullptr, "grep-api", nullptr,
                       nullptr, nullptr);
    index_store_append(hintor->store, nullptr, &book, INDEX_KIND_API, nullptr, "grep-api", root,
                       nullptr, nullptr);
  }
  GtkTreeIter pkg = add_group(INDEX_KIND_CONTENTS, "grep");
  add_page(&pkg, INDEX_KIND_CONTENTS, "grep");

  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
  search("grep");
  gtk_tree_view_expand_all(GTK_TREE_VIEW(hintor->search_view));
  // A manual page is marked with its section and the short form of its root, "/usr/local" for
  // "/usr/local/share/man", and an API page with its full root. "grepjar" is still alone at this
  // point and has no mark.
  EXPECT_EQ(index_view_displayed(hintor->search_view),
            (std::vector<std::string>{"General commands", "grep (1, /usr/local)", "grep (1, /usr)",
                                      "grep (1, /opt)", "grepjar", "POSIX commands", "grep",
                                      "grep-api", "grep-api (/usr/share/gtk-doc/html)", "grep-api",
                                      "grep-api (/usr/share/devhelp/books)", "grep", "grep"}));
  /* A twin that comes once the tab shows the others. */
  index_store_append(hintor->store, nullptr, &section, INDEX_KIND_MANUAL, nullptr, "grepjar",
                     nullptr, "1", "/opt/man");
  /* What the view draws for the first, as it draws it again. */
  GtkTreeView *view = GTK_TREE_VIEW(hintor->search_view);
  // This is the view's filtered model, so the path below counts the rows on show: three greps
  // first, then the older grepjar at index 3.
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter first;
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(0, 3, -1);
  ASSERT_TRUE(gtk_tree_model_get_iter(model, &first, path));
  GtkTreeViewColumn *column = gtk_tree_view_get_column(view, 1);
  // Fills the column's cells for this row as a draw would, without waiting for one. The text read
  // below is therefore worked out after the twin arrived.
  gtk_tree_view_column_cell_set_cell_data(column, model, &first, FALSE, FALSE);
  g_autoptr(GList) cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  g_autofree char *text = nullptr;
  // g_object_get hands out a copy of the string, which g_autofree releases.
  g_object_get(cells->data, "text", &text, nullptr);
  EXPECT_STREQ(text, "grepjar (1, /usr)");
}

} // namespace

namespace {

/* Rows are measured only once on screen; a name wider than the pane still
 * widens its column, and the pane can be scrolled to read it. */
TEST_F(IndexTabs, LongNamesWidenTheirColumnOnceShown) {
  // The string has to outlive the fill call, because Row keeps only the pointer.
  const std::string wide(120, 'w');
  fill({{INDEX_KIND_CONTENTS, "short", {}}, {INDEX_KIND_CONTENTS, wide.c_str(), {}}});
  // The tab must be on show: a list in a hidden page is not drawn, and its rows would stay
  // unmeasured.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 1);
  GtkTreeView *view = GTK_TREE_VIEW(hintor->contents_view);
  // In this mode GTK takes one height for all rows and does not measure each, which is why a wide
  // name off screen cannot widen the column beforehand.
  EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(view));
  g_autoptr(PangoLayout) layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), wide.c_str());
  // The expected width is measured with the view's own font, so the test does not depend on the
  // fonts installed.
  int text_width = 0;
  pango_layout_get_pixel_size(layout, &text_width, nullptr);
  GtkTreeViewColumn *name = gtk_tree_view_get_column(view, 1);
  GtkAdjustment *horizontal = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
  // Widening takes some turns of the main loop after the first draw. The second condition is what
  // makes the pane scroll: its content is wider than the part on show.
  EXPECT_TRUE(test_run_until([&] {
    return gtk_tree_view_column_get_width(name) >= text_width &&
           gtk_adjustment_get_upper(horizontal) > gtk_adjustment_get_page_size(horizontal);
  }));
}

} // namespace
