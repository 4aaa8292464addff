/* The index store and its filter and sort layers as tree models: what stock
 * consumers rely on, the same rows in the same order as GTK's own filter and
 * sort models give over the same store, and references given back. */
#include <gtest/gtest.h>

#include "filter.h"
#include "sort.h"
#include "index/view.h"
#include "index_support.h"

namespace {

/* A critical or a warning fails the test that caused it: the layers report a
 * reference given back twice through g_return_if_fail, and GTK's views
 * report a model that contradicts its signals the same way. */
class LogFailsTests : public testing::Environment {
public:
  // The handler stays in place for the whole run, so a critical that GTK or a layer logs in any
  // test, or while a test's objects are released, reaches on_log.
  void SetUp() override { g_log_set_default_handler(on_log, nullptr); }
  void TearDown() override { g_log_set_default_handler(g_log_default_handler, nullptr); }

private:
  // A message announced with g_test_expect_message is taken by GLib before the default handler is
  // called, so a test can still provoke a critical on purpose without failing here.
  static void on_log(const char *domain, GLogLevelFlags level, const char *message, gpointer) {
    // The level is a set of bits that may carry flags such as fatal beside the level itself, so it
    // is masked instead of compared.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
      ADD_FAILURE() << (domain != nullptr ? domain : "") << ": " << message;
    // Passing the message on keeps GLib's usual output next to the test failure.
    g_log_default_handler(domain, level, message, nullptr);
  }
};

// Initialising this at namespace scope registers the environment before RUN_ALL_TESTS starts.
// GoogleTest takes ownership of the object and deletes it, so nothing here may free it.
testing::Environment *const LOG_FAILS_TESTS = testing::AddGlobalTestEnvironment(new LogFailsTests);

// One signal as the tests compare it: which handler heard it and the row's path as text, such as
// "0:1" for the second page of the first group.
struct Signal {
  std::string what;
  std::string path;
};

// The log comes first because the handlers are connected with g_signal_connect_swapped, which
// passes the user data as first argument. The path belongs to the emission, so its text is copied
// into the log and nothing of it is kept.
void record_path(std::vector<Signal> *log, const char *what, GtkTreePath *path) {
  g_autofree char *text = gtk_tree_path_to_string(path);
  log->push_back({what, text});
}

// EXPECT_EQ on two vectors of Signal needs this. The paths are compared as text, not as pointers.
bool operator==(const Signal &a, const Signal &b) {
  return a.what == b.what && a.path == b.path;
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Signal; without it
// a failed comparison would print raw bytes.
void PrintTo(const Signal &s, std::ostream *out) {
  *out << s.what << " " << s.path;
}

/* A page row gives back the file it was appended with, however the store
 * keeps it. */
TEST(IndexStore, PageFileReadsBackAsAppended) {
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeModel *model = GTK_TREE_MODEL(store);
  GtkTreeIter section;
  index_store_append(store, &section, nullptr, INDEX_KIND_MANUAL, nullptr, "Section", nullptr, "1",
                     nullptr);
  // The cases vary how the file relates to the row's name: the name inside a directory and before
  // a suffix, upper case, a space and a "#", a file unlike its name, no directory, an empty name,
  // and a null on either side. A store that rebuilds a file from the name must still give back
  // each text exactly.
  const struct {
    const char *name, *file;
  } cases[] = {
      {"ls", "man1/ls.1.gz"},
      {"ls", "html1/ls.html"},
      {"upper", "HTML1/upper.html"},
      {"a b#c", "man1/a b#c.1"},
      {"other", "man1/not-the-name.1"},
      {"ls", "ls.1"},
      {"", "man1/.1"},
      {nullptr, "man1/x.1"},
      {"ls", nullptr},
  };
  for (const auto &c : cases) {
    // Building a std::string from a null pointer is undefined, so the null cases get a placeholder
    // in the trace.
    SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)") + " " +
                 (c.file != nullptr ? c.file : "(null)"));
    GtkTreeIter page;
    index_store_append_file(store, &page, &section, INDEX_KIND_MANUAL, nullptr, c.name, nullptr,
                            "1", "/usr/share/man", c.file);
    // gtk_tree_model_get hands out new strings that the caller frees. Declared inside the loop,
    // they are freed in each round.
    g_autofree char *file = nullptr, *man_dir = nullptr;
    gtk_tree_model_get(model, &page, INDEX_COL_FILE, &file, INDEX_COL_MAN_DIR, &man_dir, -1);
    // EXPECT_STREQ accepts null and tells it from an empty string, so the last case demands a null
    // file and not "".
    EXPECT_STREQ(file, c.file);
    EXPECT_STREQ(man_dir, "/usr/share/man");
  }
  /* Rows appended without a file have none. */
  g_autofree char *none = nullptr;
  gtk_tree_model_get(model, &section, INDEX_COL_FILE, &none, -1);
  EXPECT_EQ(none, nullptr);
}

// Checks the tree model interface by itself: columns, signals, references on icons, and navigation
// with its failing ends. The rows form two groups, the first with two pages and the second with
// one.
TEST(IndexStore, IsATwoLevelTreeModel) {
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeModel *model = GTK_TREE_MODEL(store);
  ASSERT_EQ(gtk_tree_model_get_n_columns(model), INDEX_N_COLUMNS);
  // The types stand in column order, so a column added or moved in the store needs the same change
  // here. The static_assert catches a changed count, the loop a changed type.
  const GType types[] = {G_TYPE_UINT,   GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING,
                         G_TYPE_STRING, G_TYPE_STRING,   G_TYPE_STRING};
  static_assert(G_N_ELEMENTS(types) == INDEX_N_COLUMNS, "one type per column");
  for (int column = 0; column < INDEX_N_COLUMNS; column++)
    EXPECT_EQ(gtk_tree_model_get_column_type(model, column), types[column]);
  // This flag promises that an iter stays good as long as its row exists. Other tests depend on
  // it, since Grower keeps the iters of its groups through hundreds of appends.
  EXPECT_TRUE(gtk_tree_model_get_flags(model) & GTK_TREE_MODEL_ITERS_PERSIST);

  // Both handlers share one log, so it also records the order between the two signals. They are
  // connected before the first append and therefore hear each row.
  std::vector<Signal> log;
  g_signal_connect_swapped(store, "row-inserted",
                           G_CALLBACK(+[](std::vector<Signal> *l, GtkTreePath *p, GtkTreeIter *) {
                             record_path(l, "inserted", p);
                           }),
                           &log);
  g_signal_connect_swapped(store, "row-has-child-toggled",
                           G_CALLBACK(+[](std::vector<Signal> *l, GtkTreePath *p, GtkTreeIter *) {
                             record_path(l, "toggled", p);
                           }),
                           &log);

  // A new pixbuf starts with one reference, owned by the test until the end. That is the base for
  // both counts checked below.
  GdkPixbuf *icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  GtkTreeIter a, b, page;
  index_store_append(store, &a, nullptr, INDEX_KIND_MANUAL, icon, "Section", nullptr, "1", nullptr);
  index_store_append(store, &b, nullptr, INDEX_KIND_CONTENTS, nullptr, "pkg", nullptr, nullptr,
                     nullptr);
  index_store_append(store, &page, &a, INDEX_KIND_MANUAL, icon, "ls", nullptr, "1", "/man");
  index_store_append(store, nullptr, &a, INDEX_KIND_MANUAL, icon, "cp", nullptr, "1", "/man");
  index_store_append(store, nullptr, &b, INDEX_KIND_CONTENTS, nullptr, "index", nullptr, nullptr,
                     nullptr);
  // The test's own reference and one for each of the three rows appended with the icon (the
  // section, ls and cp) make 4.
  EXPECT_EQ(G_OBJECT(icon)->ref_count, 4u) << "the store keeps its own references";
  // The toggle follows the insertion of a group's first page and does not come again: "0:0" is
  // followed by a toggle of "0", while "0:1" is not.
  EXPECT_EQ(log, (std::vector<Signal>{{"inserted", "0"},
                                      {"inserted", "1"},
                                      {"inserted", "0:0"},
                                      {"toggled", "0"},
                                      {"inserted", "0:1"},
                                      {"inserted", "1:0"},
                                      {"toggled", "1"}}));

  // In these lines the leading number is the kind, "I" marks an icon, "-" an absent value, and a
  // page is indented by two spaces under its group.
  EXPECT_EQ(index_model_lines(model),
            (std::vector<std::string>{"2|I|Section|-|1|-", "  2|I|ls|-|1|/man", "  2|I|cp|-|1|/man",
                                      "0|-|pkg|-|-|-", "  0|-|index|-|-|-"}));
  /* Iters given back by append stay valid after more appends. */
  EXPECT_EQ(index_row_text(model, &page), "  2|I|ls|-|1|/man");

  GtkTreeIter iter, parent;
  // Child 1 of the first group is cp, so its path is "0:1". Going back from that path through
  // get_iter must reach the same row.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &iter, &a, 1));
  g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, &iter);
  g_autofree char *text = gtk_tree_path_to_string(path);
  EXPECT_STREQ(text, "0:1");
  GtkTreeIter again;
  ASSERT_TRUE(gtk_tree_model_get_iter(model, &again, path));
  EXPECT_EQ(index_row_text(model, &again), "  2|I|cp|-|1|/man");
  // From cp the step back reaches ls, and a second one fails because ls is the group's first page.
  // After a failed step the iter is no longer valid and must not be read.
  ASSERT_TRUE(gtk_tree_model_iter_previous(model, &again));
  EXPECT_EQ(index_row_text(model, &again), "  2|I|ls|-|1|/man");
  EXPECT_FALSE(gtk_tree_model_iter_previous(model, &again));
  ASSERT_TRUE(gtk_tree_model_iter_parent(model, &parent, &iter));
  EXPECT_EQ(index_row_text(model, &parent), "2|I|Section|-|1|-");
  // A group has no parent. The failed call leaves parent invalid, which is why its text was
  // checked before.
  EXPECT_FALSE(gtk_tree_model_iter_parent(model, &parent, &a));
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, &a), 2);
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, &page), 0);
  EXPECT_FALSE(gtk_tree_model_iter_has_child(model, &page));
  // Two groups and two pages under the first give the valid positions 0 and 1, so 2 is the first
  // one past the end on both levels.
  EXPECT_FALSE(gtk_tree_model_iter_nth_child(model, &iter, nullptr, 2));
  EXPECT_FALSE(gtk_tree_model_iter_nth_child(model, &iter, &a, 2));
  EXPECT_FALSE(gtk_tree_model_iter_children(model, &iter, &page));
  // The path 0:0:0 asks for a child of a page, one level deeper than the store goes. The -1 ends
  // the argument list.
  g_autoptr(GtkTreePath) deep = gtk_tree_path_new_from_indices(0, 0, 0, -1);
  EXPECT_FALSE(gtk_tree_model_get_iter(model, &iter, deep));

  // Clearing the pointer releases the store now and keeps g_autoptr from releasing it again at
  // scope end. With the store gone, the icon must be back at the test's single reference.
  g_clear_object(&store);
  EXPECT_EQ(G_OBJECT(icon)->ref_count, 1u);
  g_object_unref(icon);
}

/* The file column is set only by the appends that give one, on any row, and
 * reads the same through the tabs' layers. */
/* The index's own layers hear of rows without the tree model's signals; a
 * handler connected after them, or while rows come, still gets every one,
 * and a stock layer over the same store still follows. */
TEST(IndexStore, LateListenersHearEveryRowBesideTheLayers) {
  g_autoptr(IndexStore) store = index_store_new();
  // The layer is made over the empty store, before any handler is connected, so it already follows
  // the store when the listeners arrive.
  g_autoptr(IndexFilter) layer = index_filter_new(store, hintor_filter_contents, nullptr, nullptr);
  GtkTreeIter pkg;
  index_store_append(store, &pkg, nullptr, INDEX_KIND_CONTENTS, nullptr, "pkg", nullptr, nullptr,
                     nullptr);
  std::vector<Signal> log;
  // Connected after pkg went in, so the log starts with the first page, "0:0", and has no entry
  // for "0".
  gulong inserted = g_signal_connect_swapped(
      store, "row-inserted", G_CALLBACK(+[](std::vector<Signal> *l, GtkTreePath *p, GtkTreeIter *) {
        record_path(l, "inserted", p);
      }),
      &log);
  index_store_append(store, nullptr, &pkg, INDEX_KIND_CONTENTS, nullptr, "index", nullptr, nullptr,
                     nullptr);
  // Connected after pkg already got its first page, so no toggle of "0" is logged. The next group
  // gets its first page later and gives the toggle of "1".
  gulong toggled =
      g_signal_connect_swapped(store, "row-has-child-toggled",
                               G_CALLBACK(+[](std::vector<Signal> *l, GtkTreePath *p,
                                              GtkTreeIter *) { record_path(l, "toggled", p); }),
                               &log);
  GtkTreeIter other;
  index_store_append(store, &other, nullptr, INDEX_KIND_CONTENTS, nullptr, "other", nullptr,
                     nullptr, nullptr);
  index_store_append(store, nullptr, &other, INDEX_KIND_CONTENTS, nullptr, "a", nullptr, nullptr,
                     nullptr);
  EXPECT_EQ(log,
            (std::vector<Signal>{
                {"inserted", "0:0"}, {"inserted", "1"}, {"inserted", "1:0"}, {"toggled", "1"}}));
  // From here the store has only its layer listening, until the stock filter connects its own
  // handlers. Rows appended below must not reach the log, which stays at four entries.
  g_signal_handler_disconnect(store, inserted);
  g_signal_handler_disconnect(store, toggled);
  g_autoptr(GtkTreeModel) stock = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
  gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(stock), hintor_filter_contents,
                                         nullptr, nullptr);
  // The view takes references on the stock filter's rows, which makes the filter build its levels
  // and follow later appends in them.
  GtkWidget *view = gtk_tree_view_new_with_model(stock);
  // A new widget has a floating reference. Sinking it makes it the test's own, to be given back by
  // the unref at the end.
  g_object_ref_sink(view);
  gtk_tree_view_expand_all(GTK_TREE_VIEW(view));
  index_store_append(store, nullptr, &other, INDEX_KIND_CONTENTS, nullptr, "b", nullptr, nullptr,
                     nullptr);
  // A row of another kind, which the contents filter leaves out: "book" is missing from the
  // expected names of both layers.
  index_store_append(store, nullptr, nullptr, INDEX_KIND_API, nullptr, "book", nullptr, nullptr,
                     nullptr);
  EXPECT_EQ(log.size(), 4u) << "a handler gone hears nothing";
  const std::vector<std::string> shown = {"pkg", "  index", "other", "  a", "  b"};
  EXPECT_EQ(index_model_names(GTK_TREE_MODEL(layer)), shown);
  EXPECT_EQ(index_model_names(stock), shown);
  g_object_unref(view);
}

// Rows with and without a file stand on both levels here, and the same list is expected straight
// from the store and through a filter and a sort layer.
TEST(IndexStore, FileColumnHoldsWhatItWasGiven) {
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeIter group, page;
  index_store_append(store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, "Alpha", nullptr,
                     nullptr, nullptr);
  std::string file = "/usr/share/doc/pkg/html/a b.html";
  index_store_append_file(store, &page, &group, INDEX_KIND_CONTENTS, nullptr, "a b", nullptr,
                          nullptr, nullptr, file.c_str());
  // The new text is shorter than the old one, so the string reuses its buffer and overwrites the
  // characters the store was given. The first path is still expected below, so the store may not
  // lean on the caller's memory.
  file.assign("changed by its owner");
  index_store_append(store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr, "plain", nullptr,
                     nullptr, nullptr);
  // A group may carry a file itself, without any page. The null iter means the caller does not
  // want the new row back.
  index_store_append_file(store, nullptr, nullptr, INDEX_KIND_API, nullptr, "Beta", "/books",
                          nullptr, nullptr, "/books/book/index.html");

  // Turns a null file into "-", so that a row without a file can be told from one with an empty
  // file.
  auto file_of = [](GtkTreeModel *model, GtkTreeIter *iter) {
    g_autofree char *text = nullptr;
    gtk_tree_model_get(model, iter, INDEX_COL_FILE, &text, -1);
    return std::string(text != nullptr ? text : "-");
  };
  // Walks the groups and one level of pages below each, indenting the pages. That covers the whole
  // model, as the store has two levels.
  auto files = [&](GtkTreeModel *model) {
    std::vector<std::string> lines;
    GtkTreeIter top, child;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
         more = gtk_tree_model_iter_next(model, &top)) {
      lines.push_back(file_of(model, &top));
      for (gboolean c = gtk_tree_model_iter_children(model, &child, &top); c;
           c = gtk_tree_model_iter_next(model, &child))
        lines.push_back("  " + file_of(model, &child));
    }
    return lines;
  };
  // Alpha sorts before Beta and "a b" before "plain", so store order and name order agree and one
  // list serves both checks.
  const std::vector<std::string> expected = {"-", "  /usr/share/doc/pkg/html/a b.html", "  -",
                                             "/books/book/index.html"};
  EXPECT_EQ(files(GTK_TREE_MODEL(store)), expected);
  EXPECT_EQ(index_row_text(GTK_TREE_MODEL(store), &page), "  0|-|a b|-|-|-");

  // The lambda captures nothing and so converts to the plain function pointer GTK expects. It lets
  // every row through, so a difference can come only from the layers.
  g_autoptr(IndexFilter) filter = index_filter_new(
      store, [](GtkTreeModel *, GtkTreeIter *, gpointer) -> gboolean { return TRUE; }, nullptr,
      nullptr);
  g_autoptr(IndexSort) sort = index_sort_new(filter);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort), INDEX_COL_NAME, GTK_SORT_ASCENDING);
  EXPECT_EQ(files(GTK_TREE_MODEL(sort)), expected);
}

/* GTK's own filter over the store follows its appends. */
TEST(IndexStore, StockFilterFollowsAppends) {
  g_autoptr(IndexStore) store = index_store_new();
  g_autoptr(GtkTreeModel) filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
  gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(filter), hintor_filter_contents,
                                         nullptr, nullptr);
  // The view is attached while the store is still empty, so each row reaches the stock filter by
  // signal and not by a first read of the store.
  GtkWidget *view = gtk_tree_view_new_with_model(filter);
  g_object_ref_sink(view);
  GtkTreeIter pkg, book;
  index_store_append(store, &pkg, nullptr, INDEX_KIND_CONTENTS, nullptr, "pkg", nullptr, nullptr,
                     nullptr);
  index_store_append(store, &book, nullptr, INDEX_KIND_API, nullptr, "book", nullptr, nullptr,
                     nullptr);
  index_store_append(store, nullptr, &book, INDEX_KIND_API, nullptr, "book", "/b", nullptr,
                     nullptr);
  index_store_append(store, nullptr, &pkg, INDEX_KIND_CONTENTS, nullptr, "index", nullptr, nullptr,
                     nullptr);
  // Expanding before the next append makes page "a" arrive under a row that is already open in the
  // view, where the filter has its child level built.
  gtk_tree_view_expand_all(GTK_TREE_VIEW(view));
  index_store_append(store, nullptr, &pkg, INDEX_KIND_CONTENTS, nullptr, "a", nullptr, nullptr,
                     nullptr);
  GtkTreeIter other;
  index_store_append(store, &other, nullptr, INDEX_KIND_CONTENTS, nullptr, "other", nullptr,
                     nullptr, nullptr);
  EXPECT_EQ(index_model_names(filter),
            (std::vector<std::string>{"pkg", "  index", "  a", "other"}));
  GtkTreeIter filter_iter, child;
  // Position 1 of the filter is position 2 of the store, since the API group between them is
  // hidden. The conversion must therefore lead to "other" and not to "book".
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(filter, &filter_iter, nullptr, 1));
  gtk_tree_model_filter_convert_iter_to_child_iter(GTK_TREE_MODEL_FILTER(filter), &child,
                                                   &filter_iter);
  EXPECT_EQ(index_row_text(GTK_TREE_MODEL(store), &child), "0|-|other|-|-|-");
  g_object_unref(view);
}

/* A small random index, grown in steps. */
struct Grower {
  // The store is borrowed and must outlive the last step. The fixed seed of the generator below
  // gives the same rows in every run, so a failure can be repeated.
  IndexStore *store;
  GRand *rand = g_rand_new_with_seed(7);
  // Iters of the groups made so far, used as parents of later pages. They stay good because the
  // store's iters persist.
  std::vector<GtkTreeIter> groups;
  ~Grower() { g_rand_free(rand); }

  std::string name() {
    static const char *const parts[] = {"gtk", "Glib", "ls", "man", "x", "Tool", "a", "ZED"};
    std::string text;
    // The upper bound is excluded, so a name has one or two parts, such as "ls" or "gtkGlib". That
    // gives at most 8 + 64 = 72 names, so larger indexes contain equal names and exercise how ties
    // are ordered; the mixed case exercises folding.
    for (int i = g_rand_int_range(rand, 1, 3); i > 0; i--)
      text += parts[g_rand_int_range(rand, 0, G_N_ELEMENTS(parts))];
    return text;
  }
  void step(int rows) {
    for (int i = 0; i < rows; i++) {
      // The first row has to be a group, since a page needs a parent. After that one row in six on
      // average starts a new group, so groups keep arriving between pages.
      if (groups.empty() || g_rand_int_range(rand, 0, 6) == 0) {
        GtkTreeIter group;
        index_store_append(store, &group, nullptr, g_rand_int_range(rand, 0, 3), nullptr,
                           name().c_str(), nullptr, nullptr, nullptr);
        groups.push_back(group);
      } else {
        // Any earlier group may get the page, not just the last one, so rows are inserted in the
        // middle of what the layers show.
        GtkTreeIter &group = groups[g_rand_int_range(rand, 0, int(groups.size()))];
        // A page takes the kind of its group, so a filter by kind treats both alike. The variable
        // must be a guint, because gtk_tree_model_get writes the column's type through the
        // pointer.
        guint kind = 0;
        gtk_tree_model_get(GTK_TREE_MODEL(store), &group, INDEX_COL_KIND, &kind, -1);
        index_store_append(store, nullptr, &group, kind, nullptr, name().c_str(), nullptr, nullptr,
                           nullptr);
      }
    }
  }
};

/* What a view sits on: the filter layer itself, or a sort layer over it in
 * store order (the Search tab) or by name (the other tabs). */
enum class Top { filter, store_order, by_name };

// GoogleTest uses the result in the test's name. The array is indexed by the enumerator's value,
// so it must keep the order in which Top lists them.
std::string top_name(const testing::TestParamInfo<Top> &info) {
  const char *const names[] = {"filter", "store_order", "by_name"};
  return names[int(info.param)];
}

/* The order a file manager shows names in, as GLib makes it: case-folded,
 * digits by value. GTK's sort layer is given it too, so that both agree. */
gint natural_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer) {
  g_autofree char *name_a = nullptr, *name_b = nullptr;
  gtk_tree_model_get(model, a, INDEX_COL_NAME, &name_a, -1);
  gtk_tree_model_get(model, b, INDEX_COL_NAME, &name_b, -1);
  // A null name counts as an empty one, so the two tie and keep their store order.
  g_autofree char *fold_a = g_utf8_casefold(name_a != nullptr ? name_a : "", -1);
  g_autofree char *fold_b = g_utf8_casefold(name_b != nullptr ? name_b : "", -1);
  // The key orders digits by value, "a9" before "a10", and is made to be compared bytewise, which
  // is why strcmp is enough.
  g_autofree char *key_a = g_utf8_collate_key_for_filename(fold_a, -1);
  g_autofree char *key_b = g_utf8_collate_key_for_filename(fold_b, -1);
  return strcmp(key_a, key_b);
}

// Two stacks over one store, ours and GTK's, given the same filter function, order and view
// columns, so that any difference between their rows comes from the layers. Each pointer owns one
// reference. The store and the filter data are borrowed and must outlive the object.
struct Layers {
  GtkTreeModel *ours, *stock;
  GtkTreeModel *our_filter, *stock_filter;
  GtkWidget *our_view, *stock_view;

  Layers(IndexStore *store, GtkTreeModelFilterVisibleFunc visible, gpointer data, Top top) {
    our_filter = GTK_TREE_MODEL(index_filter_new(store, visible, data, nullptr));
    stock_filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
    gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(stock_filter), visible, data,
                                           nullptr);
    // Without a sort layer the top is the filter itself. The extra reference lets the top and the
    // filter be released separately, the same way as when they are two objects.
    if (top == Top::filter) {
      ours = GTK_TREE_MODEL(g_object_ref(our_filter));
      stock = GTK_TREE_MODEL(g_object_ref(stock_filter));
    } else {
      ours = GTK_TREE_MODEL(index_sort_new(INDEX_FILTER(our_filter)));
      stock = gtk_tree_model_sort_new_with_model(stock_filter);
      // The function is set for the name column alone. Sorting the stock model by another column
      // would use GTK's default comparison, so the two sides are matched only by name or unsorted.
      gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(stock), INDEX_COL_NAME, natural_compare,
                                      nullptr, nullptr);
    }
    // For store_order no sort column is set, so the sort layers pass their filter's order on.
    if (top == Top::by_name) {
      gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(ours), INDEX_COL_NAME,
                                           GTK_SORT_ASCENDING);
      gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(stock), INDEX_COL_NAME,
                                           GTK_SORT_ASCENDING);
    }
    our_view = g_object_ref_sink(gtk_tree_view_new_with_model(ours));
    stock_view = g_object_ref_sink(gtk_tree_view_new_with_model(stock));
    for (GtkWidget *view : {our_view, stock_view}) {
      // The columns read the icon and the name through the model, so the views fetch values from
      // the layers while they lay out their rows.
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, nullptr,
                                                  gtk_cell_renderer_pixbuf_new(), "pixbuf",
                                                  INDEX_COL_ICON, nullptr);
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, nullptr,
                                                  gtk_cell_renderer_text_new(), "text",
                                                  INDEX_COL_NAME, nullptr);
    }
  }
  ~Layers() {
    drop_views();
    // A test may have called drop_views already, which leaves ours null. Calling it again is
    // harmless, because g_clear_object ignores a null pointer.
    for (GtkTreeModel *model : {ours, stock, our_filter, stock_filter})
      if (model != nullptr)
        g_object_unref(model);
  }
  void refilter() {
    index_filter_refilter(INDEX_FILTER(our_filter));
    gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(stock_filter));
  }
  /* Lets the views go, and our layer above the filter with them, so that
   * only our filter's own references remain. */
  void drop_views() {
    // The views go before the model they hold references on. With Top::filter, clearing ours gives
    // up just the extra reference, so our_filter remains and its counts can still be read.
    g_clear_object(&our_view);
    g_clear_object(&stock_view);
    g_clear_object(&ours);
  }
  /* Expands the same few groups in both views. */
  void expand_some() {
    // Opens groups 0, 3, 6 and so on. The same path names the same group in both views only while
    // both tops list the groups alike. A group without pages simply does not expand.
    for (int i = 0; i < gtk_tree_model_iter_n_children(ours, nullptr); i += 3) {
      g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(i, -1);
      gtk_tree_view_expand_row(GTK_TREE_VIEW(our_view), path, FALSE);
      gtk_tree_view_expand_row(GTK_TREE_VIEW(stock_view), path, FALSE);
    }
  }
};

TEST(IndexLayers, KindTabsMatchStockLayers) {
  g_autoptr(IndexStore) store = index_store_new();
  Grower grower{store};
  // The layers are built over a store that already has rows, and later steps add more, so both the
  // first build and the following of appends are covered.
  grower.step(30);
  const struct {
    const char *name;
    GtkTreeModelFilterVisibleFunc visible;
  } kinds[] = {{"Contents", hintor_filter_contents},
               {"API reference", hintor_filter_gtkdoc},
               {"Manual", hintor_filter_manual}};
  // Held by pointer because a Layers gives back its references in its destructor; a copy moved
  // about by the vector would give them back twice.
  std::vector<std::unique_ptr<Layers>> layers;
  for (const auto &kind : kinds)
    layers.push_back(std::make_unique<Layers>(store, kind.visible, nullptr, Top::by_name));
  // Becomes true once a view shows more rows than there are groups, which means that pages are
  // visible. Without this check the comparison of the views could pass with every group closed.
  bool expanded = false;
  for (int round = 0; round < 6; round++) {
    // Groups are opened before the store grows, so that some of the 40 new rows can land under
    // open rows.
    for (auto &l : layers)
      l->expand_some();
    grower.step(40);
    for (size_t tab = 0; tab < layers.size(); tab++) {
      SCOPED_TRACE(kinds[tab].name);
      auto &l = layers[tab];
      std::vector<std::string> ours = index_model_lines(l->ours);
      EXPECT_EQ(ours, index_model_lines(l->stock)) << "round " << round;
      EXPECT_FALSE(ours.empty());
      std::vector<std::string> shown = index_view_displayed(l->our_view);
      if (shown.size() > size_t(gtk_tree_model_iter_n_children(l->ours, nullptr)))
        expanded = true;
      EXPECT_EQ(shown, index_view_displayed(l->stock_view));
    }
  }
  EXPECT_TRUE(expanded) << "the views showed pages too";
  // The layers are sorted ascending up to here, so descending comes first to make each pass a real
  // change. The rows added after each change must be inserted by the new order.
  for (GtkSortType order : {GTK_SORT_DESCENDING, GTK_SORT_ASCENDING}) {
    for (size_t tab = 0; tab < layers.size(); tab++) {
      SCOPED_TRACE(kinds[tab].name);
      auto &l = layers[tab];
      gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(l->ours), INDEX_COL_NAME, order);
      gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(l->stock), INDEX_COL_NAME, order);
      grower.step(10);
      EXPECT_EQ(index_model_names(l->ours), index_model_names(l->stock)) << order;
    }
  }
  /* Unsorted again, rows come in their filter's order (GTK's own sort layer
   * cannot build levels once unsorted, so the filter is the reference). */
  for (auto &l : layers) {
    l->expand_some();
    gtk_tree_sortable_set_sort_column_id(
        GTK_TREE_SORTABLE(l->ours), GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, GTK_SORT_ASCENDING);
    grower.step(10);
    // Two comparisons form a chain: our sort layer against our filter, then our filter against
    // GTK's. Together they tie the unsorted rows to the stock order.
    EXPECT_EQ(index_model_lines(l->ours), index_model_lines(l->our_filter));
    EXPECT_EQ(index_model_lines(l->our_filter), index_model_lines(l->stock_filter));
  }
}

/* The references and holds left on the filter's groups, one line for each
 * group that has any. */
std::vector<std::string> refs_left(IndexStore *store, GtkTreeModel *filter) {
  std::vector<std::string> left;
  // Groups are counted in store order and not in the filter's, so groups that the filter hides are
  // looked at too and a reference left on one is found.
  for (guint group = 0; group < index_store_n_groups(store); group++) {
    IndexFilterRefs refs = index_filter_refs(INDEX_FILTER(filter), group);
    if (refs.row != 0 || refs.pages != 0 || refs.holds != 0)
      left.push_back("group " + std::to_string(group) + ": row " + std::to_string(refs.row) +
                     ", pages " + std::to_string(refs.pages) + ", holds " +
                     std::to_string(refs.holds));
  }
  return left;
}

/* A grown store and the search entry that hintor_filter_search reads. */
struct SearchIndex {
  // Members are initialised in the order they are declared, so the store must stay above the
  // grower that receives it.
  IndexStore *store = index_store_new();
  // Zeroed except for the entry set in the constructor. The filter gets a pointer to this member,
  // so a SearchIndex must be declared before the Layers that use it and is then destroyed after
  // them.
  Hintor hintor{};
  Grower grower{store};

  explicit SearchIndex(int rows) {
    hintor.search_entry = g_object_ref_sink(gtk_entry_new());
    grower.step(rows);
  }
  // The grower is destroyed after this body has run, when the store may be gone. That works
  // because its destructor frees the generator and does not touch the store.
  ~SearchIndex() {
    g_object_unref(hintor.search_entry);
    g_object_unref(store);
  }
  void search(Layers &layers, const char *pattern) {
    // The text has to be set first: both the collapsing and the refilter below call the filter
    // function, which reads the pattern from this entry.
    gtk_entry_set_text(GTK_ENTRY(hintor.search_entry), pattern);
    /* As the Search tab does: GTK's tree view would lose the child trees of
     * expanded rows that the refilter removes. */
    for (GtkWidget *view : {layers.our_view, layers.stock_view})
      index_view_collapse_hidden(GTK_TREE_VIEW(view), hintor_filter_search, &hintor);
    layers.refilter();
  }
};

class IndexSearchLayers : public testing::TestWithParam<Top> {};

/* Refilters hide and show rows that the views have expanded, and the rows
 * keep coming; at the end every reference and hold has been given back. */
TEST_P(IndexSearchLayers, MatchStockLayersThroughRefiltersAndGiveEveryReferenceBack) {
  SearchIndex index(50);
  IndexStore *store = index.store;
  Layers layers(store, hintor_filter_search, &index.hintor, GetParam());
  // The empty pattern between narrow ones brings rows back that were hidden, "toolx" can be found
  // only in a name of two parts, and the last pattern repeats the first after the store has grown.
  const char *patterns[] = {"gl", "", "a", "ZED", "toolx", "LS", "t", "gl"};
  for (const char *pattern : patterns) {
    SCOPED_TRACE(pattern);
    index.search(layers, pattern);
    // Compared once right after the refilter and again after the append below, so a failure shows
    // which of the two steps went wrong.
    EXPECT_EQ(index_model_lines(layers.ours), index_model_lines(layers.stock));
    layers.expand_some();
    index.grower.step(25);
    EXPECT_EQ(index_model_lines(layers.ours), index_model_lines(layers.stock));
    EXPECT_EQ(index_view_displayed(layers.our_view), index_view_displayed(layers.stock_view));
    // A group's pages may be held at most once, however often they were hidden, shown and
    // expanded. A second hold would mean that an earlier one was not given back.
    for (guint group = 0; group < index_store_n_groups(store); group++)
      EXPECT_LE(index_filter_refs(INDEX_FILTER(layers.our_filter), group).holds, 1)
          << "group " << group;
  }
  // Makes sure there was something to give back; otherwise the empty list expected after
  // drop_views would prove nothing.
  EXPECT_FALSE(refs_left(store, layers.our_filter).empty()) << "the views held rows";
  layers.drop_views();
  EXPECT_EQ(refs_left(store, layers.our_filter), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tops, IndexSearchLayers, testing::Values(Top::filter, Top::store_order),
                         top_name);

/* Each built page level of a sort layer holds its filter level once, through
 * changes of order and groups that leave and come back, and gives the hold
 * back when its group leaves or the layer goes. */
TEST(IndexLayers, SortLayerHoldsEachBuiltLevelOnce) {
  SearchIndex index(60);
  IndexStore *store = index.store;
  Layers layers(store, hintor_filter_search, &index.hintor, Top::by_name);
  IndexFilter *filter = INDEX_FILTER(layers.our_filter);
  GtkTreeView *view = GTK_TREE_VIEW(layers.our_view);
  // Each step changes something else: the order alone, then the pattern together with no sort
  // column, another column, the full list, and a return to the first state. Just our layer is
  // sorted here, as this test counts holds and does not compare with the stock rows.
  const struct {
    const char *pattern;
    gint column;
    GtkSortType order;
  } steps[] = {
      {"a", INDEX_COL_NAME, GTK_SORT_ASCENDING},
      {"a", INDEX_COL_NAME, GTK_SORT_DESCENDING},
      {"gl", GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, GTK_SORT_ASCENDING},
      {"a", INDEX_COL_KIND, GTK_SORT_DESCENDING},
      {"", INDEX_COL_NAME, GTK_SORT_ASCENDING},
      {"a", INDEX_COL_NAME, GTK_SORT_ASCENDING},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(std::string(step.pattern) + " " + std::to_string(step.column));
    index.search(layers, step.pattern);
    layers.expand_some();
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(layers.ours), step.column, step.order);
    index.grower.step(20);
    int expanded = 0, held = 0;
    GtkTreeIter group;
    for (gboolean more = gtk_tree_model_get_iter_first(layers.ours, &group); more;
         more = gtk_tree_model_iter_next(layers.ours, &group)) {
      // The view is asked by path whether the row is open, while the filter counts holds by store
      // group. The iter therefore goes from the sort layer through the filter to the store, where
      // the first index of the path is the group's number.
      g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(layers.ours, &group);
      GtkTreeIter filter_iter, store_iter;
      index_sort_convert_iter_to_child_iter(INDEX_SORT(layers.ours), &filter_iter, &group);
      index_filter_convert_iter_to_child_iter(filter, &store_iter, &filter_iter);
      g_autoptr(GtkTreePath) store_path =
          gtk_tree_model_get_path(GTK_TREE_MODEL(store), &store_iter);
      int holds = index_filter_refs(filter, gtk_tree_path_get_indices(store_path)[0]).holds;
      // An open row needs its pages built, so exactly one hold is due. A closed group is only
      // added to the sum, since its level may still be built from before.
      if (gtk_tree_view_row_expanded(view, path)) {
        expanded++;
        EXPECT_EQ(holds, 1);
      }
      held += holds;
    }
    // For each pattern but the empty one, some group must be open, so that the check of one hold
    // per open row has really run.
    if (step.pattern[0] != '\0') {
      EXPECT_GT(expanded, 0);
    }
    int holds = 0;
    // This sum runs over all groups of the store, hidden ones included, while held covers the
    // shown ones. Equal sums mean that no hidden group kept a hold.
    for (guint g = 0; g < index_store_n_groups(store); g++)
      holds += index_filter_refs(filter, g).holds;
    EXPECT_EQ(holds, held) << "only shown groups hold pages";
    EXPECT_LE(holds, gtk_tree_model_iter_n_children(layers.ours, nullptr));
  }
  layers.drop_views();
  EXPECT_EQ(refs_left(store, layers.our_filter), std::vector<std::string>{});
}

/* Names whose collation keys run past the first bytes the sort layer reads
 * ahead, end within them, or share them: the layer orders both levels as
 * GTK's sort model does by the whole key, ties by store order, both ways. */
TEST(IndexLayers, SortLayerOrdersByTheWholeNameKey) {
  // Beside long shared beginnings there are texts of 15, 16 and 17 letters, equal names, names
  // that differ only in case and so share a key, digits ("a9" before "a10"), and an empty and a
  // null name. Equal keys must keep their store order.
  const char *const names[] = {
      "configuration-option-alpha",
      "configuration-option-alphabet",
      "configuration-option-alpha",
      "configuration-option-beta",
      "configuration-optio",
      "Configuration-Option-Alpha",
      "configuration-option-a10",
      "configuration-option-a9",
      "abcdefghijklmnop",
      "abcdefghijklmnopq",
      "abcdefghijklmno",
      "abcdefghijklmnop",
      "ABCDEFGHIJKLMNOP.1",
      "abcdefghijklmnop.1.gz",
      "a",
      "",
      nullptr,
      "zz",
  };
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeIter big;
  index_store_append(store, &big, nullptr, INDEX_KIND_MANUAL, nullptr, "big", nullptr, "1",
                     nullptr);
  // The names go in twice: here as pages of one group, then as groups with one page each, so that
  // both levels are sorted by the same keys.
  for (const char *name : names)
    index_store_append(store, nullptr, &big, INDEX_KIND_MANUAL, nullptr, name, nullptr, "1",
                       nullptr);
  for (const char *name : names) {
    GtkTreeIter group;
    index_store_append(store, &group, nullptr, INDEX_KIND_MANUAL, nullptr, name, nullptr, "1",
                       nullptr);
    index_store_append(store, nullptr, &group, INDEX_KIND_MANUAL, nullptr, "page", nullptr, "1",
                       nullptr);
  }
  Layers layers(store, hintor_filter_manual, nullptr, Top::by_name);
  for (GtkSortType order : {GTK_SORT_ASCENDING, GTK_SORT_DESCENDING}) {
    SCOPED_TRACE(order);
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(layers.ours), INDEX_COL_NAME, order);
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(layers.stock), INDEX_COL_NAME, order);
    std::vector<std::string> ours = index_model_names(layers.ours);
    // The group "big", its 18 pages, 18 groups and one page in each of them make 1 + 3 * 18 = 55
    // rows.
    EXPECT_EQ(ours.size(), 1 + 3 * G_N_ELEMENTS(names));
    EXPECT_EQ(ours, index_model_names(layers.stock));
    // With all groups open, the comparison of the views covers the page levels as well.
    gtk_tree_view_expand_all(GTK_TREE_VIEW(layers.our_view));
    gtk_tree_view_expand_all(GTK_TREE_VIEW(layers.stock_view));
    EXPECT_EQ(index_view_displayed(layers.our_view), index_view_displayed(layers.stock_view));
    /* The next order sorts the built levels again. */
    gtk_tree_view_collapse_all(GTK_TREE_VIEW(layers.our_view));
    gtk_tree_view_collapse_all(GTK_TREE_VIEW(layers.stock_view));
  }
}

/* A big group's pages get their name keys while the loop is idle, pages
 * appended later too; a small group's wait until something sorts them. */
TEST(IndexStore, BigGroupsHaveTheirNameKeysMadeAhead) {
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeIter big, small;
  index_store_append(store, &big, nullptr, INDEX_KIND_MANUAL, nullptr, "big", nullptr, "1",
                     nullptr);
  index_store_append(store, &small, nullptr, INDEX_KIND_MANUAL, nullptr, "small", nullptr, "2",
                     nullptr);
  for (size_t i = 0; i < INDEX_STORE_KEY_AHEAD_PAGES; i++) {
    std::string name = "page" + std::to_string(i);
    index_store_append(store, nullptr, &big, INDEX_KIND_MANUAL, nullptr, name.c_str(), nullptr, "1",
                       nullptr);
    // The small group gets one page for every hundred of the big one, which keeps it far below the
    // count that has keys made ahead.
    if (i % 100 == 0)
      index_store_append(store, nullptr, &small, INDEX_KIND_MANUAL, nullptr, name.c_str(), nullptr,
                         "2", nullptr);
  }
  // Counts the pages of a group that have a key. Pages are numbered from 1, because position 0
  // stands for the group row itself.
  auto keyed = [&store](guint group) {
    guint pages = index_store_n_pages(store, group), with = 0;
    for (guint page = 1; page <= pages; page++)
      with += index_store_has_name_key(store, {group, page});
    return with;
  };
  guint big_pages = guint(INDEX_STORE_KEY_AHEAD_PAGES);
  // Keys are made while the main loop is idle, so the test has to run the loop until the count is
  // reached. The last argument bounds the wait.
  EXPECT_TRUE(test_run_until([&] { return keyed(0) == big_pages; }, 20000))
      << "awaited the keys of the big group's " << big_pages << " pages; made " << keyed(0);
  // The loop has been idle long enough for the big group, so a key in the small one would have
  // been made without need.
  EXPECT_EQ(keyed(1), 0u);
  EXPECT_FALSE(index_store_has_name_key(store, {0, 0})) << "the group row is not a page";
  /* The pages read back as appended, across the blocks they are kept in. */
  guint misread = 0;
  // Page 1 was appended as "page0", hence the minus one. Counting the misread pages gives one
  // failure at the end instead of one for each page.
  for (guint page = 1; page <= big_pages; page++)
    misread += index_store_peek_name(store, {0, page}) != "page" + std::to_string(page - 1);
  EXPECT_EQ(misread, 0u);
  index_store_append(store, nullptr, &big, INDEX_KIND_MANUAL, nullptr, "late", nullptr, "1",
                     nullptr);
  // The late page is number big_pages + 1, and the keys made before must still be there for the
  // count to match.
  EXPECT_TRUE(test_run_until([&] { return keyed(0) == big_pages + 1; }, 20000))
      << "awaited the key of a page appended later";
  /* Made ahead or when asked, a key is the same. */
  std::string ahead = index_store_name_key(store, {0, big_pages + 1});
  g_autoptr(IndexStore) other = index_store_new();
  GtkTreeIter group;
  index_store_append(other, &group, nullptr, INDEX_KIND_MANUAL, nullptr, "g", nullptr, "1",
                     nullptr);
  index_store_append(other, nullptr, &group, INDEX_KIND_MANUAL, nullptr, "late", nullptr, "1",
                     nullptr);
  // This store's group has a single page and its loop has not run since, so its key is made by
  // this call and can be compared with the one made ahead.
  EXPECT_EQ(ahead, index_store_name_key(other, {0, 1}));
}

/* Giving back what was never taken is an error the layer reports. */
TEST(IndexLayers, FilterRejectsReferencesNeverTaken) {
  g_autoptr(IndexStore) store = index_store_new();
  GtkTreeIter group;
  index_store_append(store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, "pkg", nullptr, nullptr,
                     nullptr);
  index_store_append(store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr, "page", nullptr, nullptr,
                     nullptr);
  g_autoptr(IndexFilter) filter = index_filter_new(store, hintor_filter_contents, nullptr, nullptr);
  GtkTreeModel *model = GTK_TREE_MODEL(filter);
  GtkTreeIter row, page;
  // Getting iters takes no reference on the rows, so both rows start with none of their own.
  ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &row));
  ASSERT_TRUE(gtk_tree_model_iter_children(model, &page, &row));
  // A matched pair comes first, so the unref in the loop is also tried on a row whose count has
  // gone up and back to zero.
  gtk_tree_model_ref_node(model, &page);
  gtk_tree_model_unref_node(model, &page);
  for (GtkTreeIter *iter : {&row, &page}) {
    // The expectation must be set before the call. GLib then takes the critical itself and on_log
    // does not see it. Asserting after each call ensures that every single one reported, not just
    // some of them.
    g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*assertion*failed*");
    gtk_tree_model_unref_node(model, iter);
    g_test_assert_expected_messages();
  }
  g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "*assertion*failed*");
  // Holds on a group's pages are counted apart from row references, so giving back one that was
  // never taken is checked separately.
  index_filter_release_pages(filter, 0);
  g_test_assert_expected_messages();
  // A rejected call must leave the counts at zero; one that went below would show up as a line
  // here.
  EXPECT_EQ(refs_left(store, model), std::vector<std::string>{});
}

// Takes each page from the sorted top down to the store through both conversions and expects the
// same row text, then goes from the page to its path and back.
TEST(IndexLayers, ConversionsReachTheStoreRow) {
  g_autoptr(IndexStore) store = index_store_new();
  Grower grower{store};
  grower.step(60);
  Layers layers(store, hintor_filter_manual, nullptr, Top::by_name);
  GtkTreeIter group, page, filter_iter, store_iter;
  int checked = 0;
  for (gboolean more = gtk_tree_model_get_iter_first(layers.ours, &group); more;
       more = gtk_tree_model_iter_next(layers.ours, &group))
    for (gboolean child = gtk_tree_model_iter_children(layers.ours, &page, &group); child;
         child = gtk_tree_model_iter_next(layers.ours, &page)) {
      // The sort layer converts to an iter of the filter, not of the store, so the second
      // conversion is needed and the order of the two is fixed.
      index_sort_convert_iter_to_child_iter(INDEX_SORT(layers.ours), &filter_iter, &page);
      index_filter_convert_iter_to_child_iter(INDEX_FILTER(layers.our_filter), &store_iter,
                                              &filter_iter);
      EXPECT_EQ(index_row_text(GTK_TREE_MODEL(store), &store_iter),
                index_row_text(layers.ours, &page));
      g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(layers.ours, &page);
      GtkTreeIter back;
      ASSERT_TRUE(gtk_tree_model_get_iter(layers.ours, &back, path));
      EXPECT_EQ(index_row_text(layers.ours, &back), index_row_text(layers.ours, &page));
      checked++;
    }
  // Without enough pages under manual groups the loops would check little or nothing and still
  // pass.
  EXPECT_GT(checked, 5);
}

} // namespace

namespace {

/* The search match reads the store's names in place and any other model's
 * through the tree model interface; both give the same answers. */
TEST(IndexSearchMatch, SameOnTheStoreAndOnAnyModel) {
  g_autoptr(IndexStore) store = index_store_new();
  // A plain GTK store with the same column types in the same order, so that INDEX_COL_NAME means
  // the same column in both models.
  g_autoptr(GtkTreeStore) other =
      gtk_tree_store_new(INDEX_N_COLUMNS, G_TYPE_UINT, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                         G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  const char *names[] = {"GLib", "", nullptr, "gtk-doc"};
  // Entry i of both lists is the row for names[i], which is also the index into the expected
  // matches.
  std::vector<GtkTreeIter> ours, theirs;
  for (const char *name : names) {
    GtkTreeIter a, b;
    index_store_append(store, &a, nullptr, 0, nullptr, name, nullptr, nullptr, nullptr);
    // Position -1 appends the row. Only the name is set, the other columns keep their defaults.
    gtk_tree_store_insert_with_values(other, &b, nullptr, -1, INDEX_COL_NAME, name, -1);
    ours.push_back(a);
    theirs.push_back(b);
  }
  // Each list has one result per name, in the order of names. "-DOC" finds "gtk-doc", so case does
  // not count and a match may start inside the name; the empty and the null name match none of
  // these patterns.
  const struct {
    const char *pattern;
    std::vector<int> matches;
  } cases[] = {{"glib", {1, 0, 0, 0}}, {"-DOC", {0, 0, 0, 1}}, {"g", {1, 0, 0, 1}}};
  for (const auto &c : cases)
    for (size_t i = 0; i < ours.size(); i++) {
      EXPECT_EQ(hintor_search_match(GTK_TREE_MODEL(store), &ours[i], c.pattern), c.matches[i])
          << c.pattern << " " << i;
      EXPECT_EQ(hintor_search_match(GTK_TREE_MODEL(other), &theirs[i], c.pattern), c.matches[i])
          << c.pattern << " " << i;
    }
}

} // namespace
