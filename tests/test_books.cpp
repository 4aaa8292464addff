/* One set of rules for what a book and a manual page are: the API reference
 * tab lists every book the symbol index reads, each book directory once,
 * the books it always listed first, and every page the Manual tab lists
 * has its description in the symbol index. Read back from the real window. */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unistd.h>

#include "books.h"
#include "gzip_file.h"
#include "index/search_groups.h"
#include "index_support.h"
#include "search_window.h"
#include "man_fixture.h"
#include "window_fixture.h"

namespace {

std::string books_devhelp2(const std::string &name, const std::string &symbol) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<book xmlns=\"http://www.devhelp.net/book\" title=\"" +
         name + " Manual\" link=\"index.html\" name=\"" + name +
         "\" version=\"2\" language=\"c\">\n<functions>\n<keyword type=\"function\" name=\"" +
         symbol + " ()\" link=\"index.html#" + symbol + "\"/>\n</functions>\n</book>\n";
}

std::string books_docgen(const std::string &ns, const std::string &ident) {
  return "{\"meta\": {\"ns\": \"" + ns +
         "\", \"version\": \"1.0\"}, \"symbols\": [{\"type\": \"function\", \"name\": \"" + ident +
         "\", \"ident\": \"" + ident + "\"}]}";
}

/* The window over a tree whose files the test wrote before it was made. */
class BooksWindow : public testing::Test {
protected:
  void open_window() { ASSERT_NO_FATAL_FAILURE(search_window_open(&hintor, &groups, false)); }
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  /* The API tab's books as the store holds them, in store order, each with
   * the root of its page row. */
  std::vector<std::pair<std::string, std::string>> api_books() {
    std::vector<std::pair<std::string, std::string>> books;
    GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
    GtkTreeIter group, page;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
         more = gtk_tree_model_iter_next(model, &group)) {
      guint kind = 0;
      g_autofree char *name = nullptr;
      gtk_tree_model_get(model, &group, INDEX_COL_KIND, &kind, INDEX_COL_NAME, &name, -1);
      if (kind != INDEX_KIND_API)
        continue;
      g_autofree char *root = nullptr;
      if (gtk_tree_model_iter_children(model, &page, &group))
        gtk_tree_model_get(model, &page, INDEX_COL_BOOK_DIR, &root, -1);
      books.emplace_back(name, root != nullptr ? root : "");
    }
    return books;
  }

  TestTree tree;
  Hintor *hintor = nullptr;
  SearchGroups *groups = nullptr;
};

class BooksApiTab : public BooksWindow {
protected:
  void SetUp() override {
    /* The first root: two books of the probed indexes, three that only the
     * wider rules make books, and a directory that is no book. */
    tree.file("a/alpha/alpha.devhelp2", books_devhelp2("alpha", "alpha_init"));
    tree.file("a/beta/beta.devhelp", books_devhelp2("beta", "beta_init"));
    tree.file("a/gamma/index.json", books_docgen("Gamma", "gamma_init"));
    test_gzip(tree.path("a/delta/delta.devhelp2.gz"), books_devhelp2("delta", "delta_init"));
    test_gzip(tree.path("a/eps/index.json.gz"), books_docgen("Eps", "eps_init"));
    tree.file("a/nobook/readme.txt", "no index here");
    for (const char *book : {"alpha", "beta", "gamma", "delta", "eps"})
      tree.file(std::string("a/") + book + "/index.html",
                std::string("<html><body>Start of ") + book + "</body></html>");
    /* The second root: a book of its own, and links to books of the first. */
    tree.file("b/zeta/zeta.devhelp2", books_devhelp2("zeta", "zeta_init"));
    tree.file("b/zeta/index.html", "<html><body>Start of zeta</body></html>");
    ASSERT_EQ(symlink(tree.path("a/gamma").c_str(), tree.path("b/gamma").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("a/alpha").c_str(), tree.path("b/alpha").c_str()), 0);
    open_window();
  }

  FixturePaths paths{tree, {"a", "b"}, {}, "doc", {}, {"a", "b"}, "own"};
};

TEST_F(BooksApiTab, ListsEveryBookTheSymbolsHoldProbedOnesFirst) {
  std::string a = tree.path("a"), b = tree.path("b");
  auto books = api_books();
  /* Each root's probed books keep their rows, in directory order, and the
   * others follow them; a book linked from the second root (alpha, gamma)
   * is the book of the first, listed once under its first root. */
  struct Case {
    std::string root;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {a, {"alpha", "beta"}},
      {a, {"delta", "eps", "gamma"}},
      {b, {"zeta"}},
  };
  size_t at = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.root);
    std::set<std::string> got;
    for (size_t i = 0; i < c.names.size() && at < books.size(); i++, at++) {
      EXPECT_EQ(books[at].second, c.root) << books[at].first;
      got.insert(books[at].first);
    }
    EXPECT_EQ(got, c.names);
  }
  EXPECT_EQ(at, books.size()) << "no other rows";

  /* The symbol index reads the same books, each directory once. */
  std::set<std::string> symbol_books, tab_books;
  std::map<std::string, int> symbols_of;
  for (uint32_t id = 0; id < symbols_index_size(groups->index); id++) {
    SymbolsEntry entry;
    ASSERT_EQ(symbols_index_entry(groups->index, id, &entry), 0);
    symbol_books.insert(entry.book_name);
    symbols_of[entry.name]++;
  }
  for (const auto &book : books)
    tab_books.insert(book.first);
  EXPECT_EQ(symbol_books, tab_books);
  for (const char *symbol : {"alpha_init", "gamma_init", "zeta_init"})
    EXPECT_EQ(symbols_of[symbol], 1) << symbol;
}

TEST_F(BooksApiTab, EveryBookRowOpensItsStartPage) {
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  GtkTreeIter group, page;
  int opened = 0;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    guint kind = 0;
    g_autofree char *name = nullptr;
    gtk_tree_model_get(model, &group, INDEX_COL_KIND, &kind, INDEX_COL_NAME, &name, -1);
    if (kind != INDEX_KIND_API || !gtk_tree_model_iter_children(model, &page, &group))
      continue;
    SCOPED_TRACE(name);
    g_autofree char *root = nullptr;
    gtk_tree_model_get(model, &page, INDEX_COL_BOOK_DIR, &root, -1);
    g_autofree char *start = books_start_page(root, name);
    g_autofree char *expected = g_filename_to_uri(start, nullptr, nullptr);
    ASSERT_TRUE(test_until_loaded(hintor->view, [&] { hintor_open_row(hintor, &page); }))
        << "awaited the start page of the book";
    EXPECT_EQ(test_view_uri(hintor->view), expected);
    opened++;
  }
  EXPECT_EQ(opened, 6);
}

class BooksManual : public BooksWindow {
protected:
  void SetUp() override {
    auto page = [&](const std::string &relative, const std::string &name,
                    const std::string &section) {
      tree.file("man/" + relative, man_fixture_page(name, section, "Text of " + name + "."));
    };
    page("man1/plain.1", "plain", "1");
    page("MAN1/upper.1", "upper", "1");
    page("Man8/mixed.8", "mixed", "8");
    const struct {
      const char *program, *file, *name;
    } compressed[] = {
        {"gzip", "man1/gzipped.1", "gzipped"},   {"bzip2", "man1/bzipped.1", "bzipped"},
        {"xz", "man1/xzipped.1", "xzipped"},     {"zstd", "man1/zstded.1", "zstded"},
        {"xz", "man3/Foo::Bar.3pm", "Foo::Bar"},
    };
    for (const auto &c : compressed) {
      page(c.file, c.name, "1");
      ASSERT_TRUE(man_fixture_compress(c.program, tree.path(std::string("man/") + c.file)))
          << c.program;
    }
    tree.file("man/HTML5/conf.html",
              "<html><body><h2>NAME</h2><p>conf - conf for the tests</p></body></html>");
    open_window();
  }

  FixturePaths paths{tree, {}, {"man"}, "doc", {"man"}, {}, "own"};
};

TEST_F(BooksManual, EveryListedPageHasItsDescription) {
  /* Each page's description, by section and page name. */
  std::set<std::pair<std::string, std::string>> described;
  for (uint32_t id = 0; id < symbols_index_size(groups->index); id++) {
    SymbolsEntry entry;
    ASSERT_EQ(symbols_index_entry(groups->index, id, &entry), 0);
    if (entry.kind == SYMBOLS_KIND_MANUAL)
      described.insert({entry.book_name, entry.detail});
  }
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  GtkTreeIter group, row;
  size_t pages = 0;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group))
    for (gboolean page = gtk_tree_model_iter_children(model, &row, &group); page;
         page = gtk_tree_model_iter_next(model, &row)) {
      guint kind = 0;
      g_autofree char *name = nullptr;
      g_autofree char *section = nullptr;
      gtk_tree_model_get(model, &row, INDEX_COL_KIND, &kind, INDEX_COL_NAME, &name,
                         INDEX_COL_SECTION, &section, -1);
      if (kind != INDEX_KIND_MANUAL)
        continue;
      pages++;
      EXPECT_EQ(described.count({section, name}), 1u) << section << "/" << name;
    }
  EXPECT_EQ(pages, 9u) << "the pages the Manual tab lists";
}

} // namespace
