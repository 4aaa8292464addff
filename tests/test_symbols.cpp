/* The symbol and description search: the readers of book indexes and manual
 * pages on fixture files made here, hostile files among them, the ranked
 * order of a table of queries, the links that hits open, the loader and its
 * description cache, and the search compared with a plain reference
 * ranking written out below. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "book.h"
#include "cache.h"
#include "capture.h"
#include "devhelp.h"
#include "gzip_file.h"
#include "docgen.h"
#include "json_scan.h"
#include "links.h"
#include "loader.h"
#include "man_fixture.h"
#include "manpage.h"
#include "notation.h"
#include "scope.h"
#include "search.h"
#include "support.h"

namespace {

// Counts newline characters, so a last line without one is left out: "a\nb" counts as 1. The tests
// rely on this to count diagnostics, where one message means one newline on standard error.
int test_lines(const std::string &text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

// A printf format that takes two strings, the title first and the book's name second. It ends with
// the functions element still open, so that keywords can follow; test_devhelp2 writes the closing
// tags.
const char *const DEVHELP2_HEAD =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<book xmlns=\"http://www.devhelp.net/book\" title=\"%s\" "
    "link=\"index.html\" name=\"%s\" version=\"2\" language=\"c\">\n"
    "<chapters><sub name=\"Widgets\" link=\"widgets.html\"/></chapters>\n"
    "<functions>\n";

// Builds a complete Devhelp 2 index around the given keyword elements. The keywords are appended
// after the head has been formatted, so a percent sign in them, as in g_strdup_printf_%s, is not
// taken for a conversion. Nothing is escaped: name, title and keywords must already be valid XML
// text, or deliberately broken.
std::string test_devhelp2(const std::string &name, const std::string &title,
                          const std::string &keywords) {
  g_autofree char *head = g_strdup_printf(DEVHELP2_HEAD, title.c_str(), name.c_str());
  return head + keywords + "</functions>\n</book>\n";
}

/* The fixture tree: books and manual pages enough for every ranking case. */
class SymbolsTree {
public:
  // Three books are made: gtk9 with a Devhelp 2 index, gtk8 with a compressed index in the older
  // form, and Pongo with a gi-docgen index and a Devhelp index side by side. The manual tree mixes
  // renderings under html directories with sources under man directories. RANK_CASES and the tests
  // of links and entries name these symbols and pages literally, so a change here shifts expected
  // results there.
  SymbolsTree() {
    // The property and signal keywords carry no owner in their names; the expected
    // GtkWidget:visible, GtkBox:expand and GtkWidget::draw take it from the link's anchor. Two
    // functions are deprecated, one with a text and one with an empty attribute, and both must
    // sort as deprecated. The functions named flowshow and gtkwidget_compat offer near matches
    // that belong in other places of the ranking than the real widget names.
    tree_.file("books/gtk9/gtk9.devhelp2", test_devhelp2("gtk9", "GTK 9 Reference Manual", R"X(
<keyword type="function" name="gtk_widget_show ()" link="GtkWidget.html#gtk-widget-show" since="3.0"/>
<keyword type="function" name="gtk_widget_show_all ()" link="GtkWidget.html#gtk-widget-show-all"/>
<keyword type="function" name="gtk_widget_hide ()" link="GtkWidget.html#gtk-widget-hide"/>
<keyword type="function" name="gtk_window_show_uri ()" link="GtkWindow.html#gtk-window-show-uri"/>
<keyword type="function" name="g_flowshow_start ()" link="gflow.html#g-flowshow-start"/>
<keyword type="struct" name="struct GtkWidget" link="GtkWidget.html#GtkWidget-struct"/>
<keyword type="function" name="gtkwidget_compat_init ()" link="compat.html#gtkwidget-compat-init"/>
<keyword type="property" name="The “visible” property" link="GtkWidget.html#GtkWidget--visible"/>
<keyword type="property" name="The “expand” child property" link="GtkBox.html#GtkBox--c-expand"/>
<keyword type="signal" name="The “draw” signal" link="GtkWidget.html#GtkWidget-draw"/>
<keyword type="macro" name="GTK_WIDGET_VISIBLE()" link="GtkWidget.html#GTK-WIDGET-VISIBLE:CAPS"/>
<keyword type="function" name="gtk_widget_set_usize ()" link="GtkWidget.html#gtk-widget-set-usize" deprecated="2.2: Use gtk_widget_set_size_request()"/>
<keyword type="function" name="gtk_widget_set_uposition ()" link="GtkWidget.html#gtk-widget-set-uposition" deprecated=""/>
<keyword type="function" name="gtk_widget_set_uniform_size ()" link="GtkWidget.html#gtk-widget-set-uniform-size"/>
<keyword type="function" name="gtk_init ()" link="gtk9-General.html#gtk-init"/>
<keyword type="member" name="GtkWidgetClass.show" link="GtkWidget.html#GtkWidgetClass.show"/>
<keyword type="function" name="g_strdup_printf_%s ()" link="strings.html#g-strdup-printf"/>
)X"));
    // Here the elements are called function and have no type attribute, so the kind of GtkBox has
    // to come from the word struct in its name. The gtk_init entry repeats one in gtk9, which
    // gives two hits that differ in nothing but their book.
    test_gzip(tree_.path("books/gtk8/gtk8.devhelp.gz"), R"X(<?xml version="1.0"?>
<book title="GTK 8" name="gtk8" link="index.html"><chapters/><functions>
<function name="gtk_init ()" link="gtk8-General.html#gtk-init"/>
<function name="struct GtkBox" link="GtkBox.html#GtkBox-struct"/>
</functions></book>
)X");
    // The last five entries are wrong in different ways: an unknown type, a name that climbs out
    // of the directory, an href that does so, a number for a name, and a string in place of an
    // object. They sit beside good symbols because the suite expects the good ones to load and
    // nothing to be written to standard error.
    test_gzip(tree_.path("books/Pongo/index.json.gz"), R"X({
 "meta": {"ns": "Pongo", "version": "1.0", "generator": "gi-docgen"},
 "symbols": [
  {"type": "class", "name": "Context", "ctype": "PongoContext", "summary": "Global information."},
  {"type": "method", "name": "get_font_map", "type_name": "Context",
   "ident": "pongo_context_get_font_map", "summary": "Gets the font map."},
  {"type": "property", "name": "font-map", "type_name": "Context", "summary": "The map."},
  {"type": "signal", "name": "changed", "type_name": "Context", "summary": "Emitted."},
  {"type": "function", "name": "attr_list_new", "ident": "pongo_attr_list_new"},
  {"type": "content", "name": "Rendering with Pongo", "href": "pongo_rendering.html"},
  {"type": "no_such_type", "name": "Mystery", "ctype": "PongoMystery"},
  {"type": "function", "name": "../../etc/passwd", "ident": "pongo_escape"},
  {"type": "content", "name": "Away", "href": "../../../etc/passwd"},
  {"type": "function", "name": 7, "ident": "pongo_number"},
  "not an object"
 ]
})X");
    // The first keyword has the same name and link as the gi-docgen method above. One entry must
    // remain, with the gi-docgen summary as its detail. PONGO_SCALE stands in this index alone,
    // which shows that the second index is read as well.
    tree_.file("books/Pongo/Pongo.devhelp2", test_devhelp2("Pongo", "Pongo Reference Manual", R"X(
<keyword type="function" name="pongo_context_get_font_map" link="method.Context.get_font_map.html" since="1.6"/>
<keyword type="constant" name="PONGO_SCALE" link="const.SCALE.html"/>
)X"));

    // A rendering with mandoc's markup. The em dash between name and description, written as a
    // character reference, has to come out as " - " in the line, and the heading table before the
    // NAME section must not be taken for it.
    tree_.file("man/html1/ls.html", R"X(<!DOCTYPE html>
<html><head><meta charset="utf-8"/><title>LS(1)</title><style>h1 { color: red }</style></head>
<body><table class="head"><tr><td>LS(1)</td><td>General Commands</td></tr></table>
<div class="manual-text"><section class="Sh">
<h1 class="Sh" id="NAME"><a class="permalink" href="#NAME">NAME</a></h1>
<p class="Pp"><code class="Nm">ls</code> &#x2014; <span class="Nd">list directory contents</span></p>
</section><section class="Sh"><h1 class="Sh" id="SYNOPSIS">SYNOPSIS</h1><p>ls [file]</p></section>
</div></body></html>
)X");
    // A rendering with groff's markup: the anchor is inside the heading, and the charset is
    // declared as US-ASCII. Its name begins with "ls", so the query "ls" has an exact hit and a
    // prefix hit.
    tree_.file("man/html8/lsblk.html", R"X(<html><head>
<meta name="generator" content="groff -Thtml, see www.gnu.org">
<meta http-equiv="Content-Type" content="text/html; charset=US-ASCII"></head><body>
<h1 align="center">LSBLK</h1>
<h2>NAME<a name="NAME"></a></h2>
<p style="margin-left:11%; margin-top: 1em">lsblk - list block devices</p>
<h2>SYNOPSIS<a name="SYNOPSIS"></a></h2><p>lsblk [options]</p></body></html>
)X");
    test_gzip(tree_.path("man/man1/cp.1.gz"),
              ".TH CP 1\n.SH NAME\ncp \\- copy files and directories\n.SH SYNOPSIS\n.B cp\n");
    tree_.file("man/man1/ssh.1", ".Dd $Mdocdate$\n.Dt SSH 1\n.Os\n.Sh NAME\n.Nm ssh\n"
                                 ".Nd OpenSSH remote login client\n.Sh SYNOPSIS\n.Nm ssh\n");
    // The description differs on purpose from that of html1/ls.html. If the source were read
    // although a rendering exists, this text would turn up in the set of lines.
    tree_.file("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- the source of a rendered page\n");
    tree_.file("man/man1/printf.1", ".SH NAME\nprintf \\- format %s and friends\n");
    tree_.file("man/man5/dir_colors.5",
               ".SH NAME\ndir_colors \\- configuration file for dircolors(1)\n");
    // The page has nothing but an include request, so it yields no line. It still counts as a page
    // read, which is why nine pages give eight descriptions.
    tree_.file("man/man1/alias.1", ".so man1/cp.1\n");
    tree_.file("man/man1/xz.1", ".SH NAME\nxz \\- compress or decompress .xz files\n");
    man_fixture_compress("xz", tree_.path("man/man1/xz.1"));
    // Hebrew text in UTF-8 without a declared charset. The reader has to recognise the encoding,
    // and the same bytes serve as the right_to_left query.
    tree_.file("man/html1/shalom.html",
               "<html><body><h2>NAME</h2><p>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d - "
               "\xd7\x91\xd7\xa8\xd7\x9b\xd7\x94</p><h2>SEE ALSO</h2></body></html>\n");
  }

  const TestTree &tree() const { return tree_; }
  std::string books() const { return tree_.path("books"); }
  std::string man() const { return tree_.path("man"); }

private:
  TestTree tree_;
};

// Owns the index that a load fills, and is passed as the callback's data. It has to outlive the
// loader, which test_load ensures by freeing the loader before it returns. It must not be copied,
// because both copies would free the same index.
struct TestLoad {
  SymbolsIndex *index = symbols_index_new();
  SymbolsLoaderStats stats{};
  std::vector<size_t> sizes; /* the index's size at each call of loaded */
  bool done = false;
  ~TestLoad() { symbols_index_free(index); }
};

// Notes the index's size at the moment of the call, so the difference between neighbouring sizes
// is what one delivery added. The done flag follows the latest call.
void test_on_loaded(SymbolsIndex *index, int done, void *data) {
  auto *load = static_cast<TestLoad *>(data);
  load->sizes.push_back(symbols_index_size(index));
  load->done = done != 0;
}

/* Loads the roots with the real loader on the main loop. */
void test_load(TestLoad &load, const std::vector<std::string> &books,
               const std::vector<std::string> &man, const std::string &cache = "",
               int threads = 0) {
  // The lists hold borrowed pointers into the callers' strings and end with a null pointer. The
  // strings and both vectors live until this function returns, which is after the loader has been
  // freed.
  std::vector<const char *> book_list, man_list;
  for (const std::string &b : books)
    book_list.push_back(b.c_str());
  for (const std::string &m : man)
    man_list.push_back(m.c_str());
  book_list.push_back(nullptr);
  man_list.push_back(nullptr);
  // An empty cache name becomes a null pointer, meaning a load without a cache file. Tests that
  // leave the argument out therefore do not touch the cache of the user who runs them.
  SymbolsSources sources = {book_list.data(), man_list.data(),
                            cache.empty() ? nullptr : cache.c_str(), threads};
  SymbolsLoader *loader = symbols_loader_start(load.index, &sources, test_on_loaded, &load);
  // Deliveries arrive while the main loop runs, so the test has to turn it until the last one. The
  // checks are EXPECT rather than ASSERT so that a load that times out still reaches the call that
  // frees the loader. The statistics are copied out before that call.
  EXPECT_TRUE(test_run_until([&] { return load.done; }, 60000));
  EXPECT_EQ(symbols_loader_done(loader), 1);
  symbols_loader_stats(loader, &load.stats);
  symbols_loader_free(loader);
}

// Answers the names of the hits, best first. When tiers is given, it gets one value for each name
// in the same order; it is appended to, so it should come in empty.
std::vector<std::string> test_search(const SymbolsIndex *index, const std::string &query,
                                     unsigned classes = SYMBOLS_CLASS_ALL,
                                     const char *preferred = nullptr, size_t limit = 10,
                                     std::vector<SymbolsTier> *tiers = nullptr) {
  // The buffer has exactly limit places, and the count returned says how many were filled. The
  // entries are looked up by id afterwards, since a hit carries an id and a tier but the tests
  // compare names.
  std::vector<SymbolsHit> hits(limit);
  size_t n = symbols_index_search(index, query.c_str(), classes, preferred, hits.data(), limit);
  std::vector<std::string> names;
  for (size_t i = 0; i < n; i++) {
    SymbolsEntry entry;
    EXPECT_EQ(symbols_index_entry(index, hits[i].entry, &entry), 0);
    names.push_back(entry.name);
    if (tiers != nullptr)
      tiers->push_back(hits[i].tier);
  }
  return names;
}

/* The entry of that name (the first one), or -1. */
int test_find(const SymbolsIndex *index, const std::string &name) {
  // Walks the ids upwards and compares with case, so of two books with the same name the one that
  // was loaded first is found. Callers that need a certain book must choose a name that is in one
  // book, as LinksOpenTheirPageAtTheAnchor does by leaving out gtk_init.
  for (uint32_t id = 0; id < symbols_index_size(index); id++) {
    SymbolsEntry entry;
    symbols_index_entry(index, id, &entry);
    if (name == entry.name)
      return int(id);
  }
  return -1;
}

// Loads the fixture tree once for a whole suite, since the tests only read the index.
// SymbolsRanking derives from this class and is a suite of its own, so set-up and tear-down run
// again for it and the static pointers are assigned anew. A test that changed the shared index
// would affect those after it.
class SymbolsLoaded : public testing::Test {
protected:
  static void SetUpTestSuite() {
    tree_ = new SymbolsTree();
    load_ = new TestLoad();
    // The capture has to begin before the load, and its text is kept in errors_ because the
    // capture ends with this function. WellFormedBooksLoadWithoutAWord then checks it.
    StderrCapture capture;
    test_load(*load_, {tree_->books()}, {tree_->man()});
    errors_ = new std::string(capture.text());
  }
  static void TearDownTestSuite() {
    delete load_;
    delete tree_;
    delete errors_;
  }
  static SymbolsTree *tree_;
  static TestLoad *load_;
  static std::string *errors_;
};

SymbolsTree *SymbolsLoaded::tree_ = nullptr;
TestLoad *SymbolsLoaded::load_ = nullptr;
std::string *SymbolsLoaded::errors_ = nullptr;

TEST_F(SymbolsLoaded, WellFormedBooksLoadWithoutAWord) {
  // No message is expected although Pongo's index holds entries that cannot be used: single odd
  // entries are passed over in silence, while a file that cannot be parsed gets a line. Pongo has
  // two indexes and still counts as one book, hence 3.
  EXPECT_EQ(*errors_, "");
  EXPECT_EQ(load_->stats.books, 3u);
  EXPECT_TRUE(load_->done);
}

// One row of the ranking table. The names are compared in full, up to the limit of ten hits, while
// the tiers are compared for as many letters as the row gives. A row may thus leave out later
// tiers but not later names.
struct RankCase {
  // The label becomes part of the test's name through INSTANTIATE_TEST_SUITE_P, where GoogleTest
  // takes letters, digits and underscores and wants no label twice.
  const char *label;
  const char *query;
  unsigned classes;
  const char *preferred; /* a book directory under books/, or NULL */
  const char *expected;  /* the names of the hits, best first, parted by '|' */
  const char *tiers;     /* the tiers of the first hits: Exact, Prefix, Word, Substring */
};

// Within a tier the order is: not deprecated, shorter, preferred book, then the name without case.
// For "wshow" gtk_widget_show comes first with 15 characters. Three names of 19 follow, ordered by
// spelling: gtk_widget_show_all, gtk_window_show_uri, GtkWidgetClass.show, as an underscore sorts
// before a letter. g_flowshow_start has 16 but matches inside a word, so its tier puts it last. In
// without_case the limit of ten cuts off the two deprecated functions, which are shorter than
// gtk_widget_set_uniform_size but sort after it.
const RankCase RANK_CASES[] = {
    {"exact_first", "gtk_widget_show", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_show|gtk_widget_show_all", "EP"},
    {"prefix_shorter_first", "gtk_widget_sh", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_show|gtk_widget_show_all", "PP"},
    {"word_boundary_initials", "wshow", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_show|gtk_widget_show_all|gtk_window_show_uri|GtkWidgetClass.show|"
     "g_flowshow_start",
     "WWWWS"},
    {"word_boundary_camel_case", "WidClass", SYMBOLS_CLASS_API, nullptr, "GtkWidgetClass.show",
     "W"},
    {"substring_last", "idget_sh", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_show|gtk_widget_show_all", "SS"},
    {"without_case", "gtkwidget", SYMBOLS_CLASS_API, nullptr,
     "GtkWidget|GtkWidget::draw|GtkWidget:visible|GtkWidgetClass.show|gtkwidget_compat_init|"
     "gtk_widget_hide|gtk_widget_show|GTK_WIDGET_VISIBLE|gtk_widget_show_all|"
     "gtk_widget_set_uniform_size",
     "EPPPPWWWWW"},
    {"smart_case", "GtkWidget", SYMBOLS_CLASS_API, nullptr,
     "GtkWidget|GtkWidget::draw|GtkWidget:visible|GtkWidgetClass.show", "EPPP"},
    {"deprecated_last", "gtk_widget_set_u", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_set_uniform_size|gtk_widget_set_usize|gtk_widget_set_uposition", "PPP"},
    {"several_words", "show widget", SYMBOLS_CLASS_API, nullptr,
     "gtk_widget_show|gtk_widget_show_all|GtkWidgetClass.show", "WWW"},
    {"several_words_in_descriptions", "list dir", SYMBOLS_CLASS_MANUAL, nullptr,
     "ls - list directory contents", "W"},
    {"page_name_is_exact", "ls", SYMBOLS_CLASS_MANUAL, nullptr,
     "ls - list directory contents|lsblk - list block devices", "EP"},
    {"description_substring", "ectories", SYMBOLS_CLASS_MANUAL, nullptr,
     "cp - copy files and directories", "S"},
    {"mdoc_description", "remote login", SYMBOLS_CLASS_MANUAL, nullptr,
     "ssh - OpenSSH remote login client", "W"},
    {"preferred_book_first", "gtk_init", SYMBOLS_CLASS_API, "gtk8", "gtk_init|gtk_init", "EE"},
    {"property_and_macro", "visible", SYMBOLS_CLASS_API, nullptr,
     "GtkWidget:visible|GTK_WIDGET_VISIBLE", "WW"},
    {"gi_docgen_symbols", "pongo context", SYMBOLS_CLASS_API, nullptr,
     "PongoContext|PongoContext::changed|PongoContext:font-map|pongo_context_get_font_map", "WWWW"},
    {"gi_docgen_owner_names", "PongoContext", SYMBOLS_CLASS_API, nullptr,
     "PongoContext|PongoContext::changed|PongoContext:font-map", "EPP"},
    {"both_classes", "list", SYMBOLS_CLASS_ALL, nullptr,
     "pongo_attr_list_new|lsblk - list block devices|ls - list directory contents", "WWW"},
    {"percent_s", "%s", SYMBOLS_CLASS_ALL, nullptr,
     "g_strdup_printf_%s|printf - format %s and friends", "SS"},
    {"right_to_left", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", SYMBOLS_CLASS_MANUAL, nullptr,
     "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d - \xd7\x91\xd7\xa8\xd7\x9b\xd7\x94", "W"},
    {"nothing", "zzqx", SYMBOLS_CLASS_ALL, nullptr, "", ""},
    {"empty", "   ", SYMBOLS_CLASS_ALL, nullptr, "", ""},
    {"no_class", "gtk", 0, nullptr, "", ""},
};

// Joins the loaded tree with a parameter, so each row of RANK_CASES is a test that can be run and
// can fail by itself while the load is shared.
class SymbolsRanking : public SymbolsLoaded, public testing::WithParamInterface<RankCase> {};

TEST_P(SymbolsRanking, OrderOfTheHits) {
  const RankCase &c = GetParam();
  // The search names a preferred book by its full directory, but the table can hold just the last
  // part, because the temporary tree's path is not known before the run.
  std::string preferred = c.preferred != nullptr ? tree_->books() + "/" + c.preferred : "";
  std::vector<SymbolsTier> tiers;
  std::vector<std::string> names =
      test_search(load_->index, c.query, c.classes,
                  c.preferred != nullptr ? preferred.c_str() : nullptr, 10, &tiers);
  std::string joined;
  for (const std::string &name : names)
    joined += (joined.empty() ? "" : "|") + name;
  EXPECT_EQ(joined, c.expected);
  std::string letters;
  // The tier's numeric value picks the letter, so the string depends on the enumeration's order: 0
  // exact, 1 prefix, 2 word, 3 substring. The loop stops at the shorter of the two lists; with
  // fewer hits than letters the result is too short and the comparison fails.
  for (size_t i = 0; i < tiers.size() && i < strlen(c.tiers); i++)
    letters += "EPWS"[tiers[i]];
  EXPECT_EQ(letters, c.tiers);
}

INSTANTIATE_TEST_SUITE_P(Queries, SymbolsRanking, testing::ValuesIn(RANK_CASES),
                         [](const testing::TestParamInfo<RankCase> &info) {
                           return std::string(info.param.label);
                         });

TEST_F(SymbolsLoaded, PreferredBookDecidesBetweenEqualHits) {
  // Both gtk_init entries have the same tier, length and spelling, and neither is deprecated, so
  // the preferred book is what decides. Trying each book in turn matters: a ranking that ignored
  // the preference would pass for one of them by chance. Since the names are equal, the check is
  // on the book's directory.
  for (const char *book : {"gtk8", "gtk9"}) {
    SCOPED_TRACE(book);
    std::string dir = tree_->books() + "/" + book;
    SymbolsHit hits[2];
    ASSERT_EQ(
        symbols_index_search(load_->index, "gtk_init", SYMBOLS_CLASS_API, dir.c_str(), hits, 2),
        2u);
    SymbolsEntry first;
    symbols_index_entry(load_->index, hits[0].entry, &first);
    EXPECT_EQ(first.book_dir, dir);
    EXPECT_STREQ(first.book_name, book);
  }
}

TEST_F(SymbolsLoaded, LinksOpenTheirPageAtTheAnchor) {
  // The table covers names taken as written, owners read from anchors, and pages whose names are
  // built from a gi-docgen type, owner and name. Pongo's changed signal, for instance, has no link
  // in its index and must come out as signal.Context.changed.html. Anchors such as
  // GTK-WIDGET-VISIBLE:CAPS have to pass through unchanged, colon included.
  static const struct {
    const char *name, *url; /* the URL less "file://" and the book root */
    SymbolsKind kind;
  } cases[] = {
      {"gtk_widget_show", "/gtk9/GtkWidget.html#gtk-widget-show", SYMBOLS_KIND_FUNCTION},
      {"GtkWidget", "/gtk9/GtkWidget.html#GtkWidget-struct", SYMBOLS_KIND_STRUCT},
      {"GtkWidget:visible", "/gtk9/GtkWidget.html#GtkWidget--visible", SYMBOLS_KIND_PROPERTY},
      {"GtkBox:expand", "/gtk9/GtkBox.html#GtkBox--c-expand", SYMBOLS_KIND_PROPERTY},
      {"GtkWidget::draw", "/gtk9/GtkWidget.html#GtkWidget-draw", SYMBOLS_KIND_SIGNAL},
      {"GTK_WIDGET_VISIBLE", "/gtk9/GtkWidget.html#GTK-WIDGET-VISIBLE:CAPS", SYMBOLS_KIND_MACRO},
      {"GtkWidgetClass.show", "/gtk9/GtkWidget.html#GtkWidgetClass.show", SYMBOLS_KIND_MEMBER},
      {"g_strdup_printf_%s", "/gtk9/strings.html#g-strdup-printf", SYMBOLS_KIND_FUNCTION},
      {"GtkBox", "/gtk8/GtkBox.html#GtkBox-struct", SYMBOLS_KIND_STRUCT},
      {"PongoContext", "/Pongo/class.Context.html", SYMBOLS_KIND_CLASS},
      {"pongo_context_get_font_map", "/Pongo/method.Context.get_font_map.html",
       SYMBOLS_KIND_FUNCTION},
      {"PongoContext:font-map", "/Pongo/property.Context.font-map.html", SYMBOLS_KIND_PROPERTY},
      {"PongoContext::changed", "/Pongo/signal.Context.changed.html", SYMBOLS_KIND_SIGNAL},
      {"pongo_attr_list_new", "/Pongo/func.attr_list_new.html", SYMBOLS_KIND_FUNCTION},
      {"Rendering with Pongo", "/Pongo/pongo_rendering.html", SYMBOLS_KIND_PAGE},
      {"PONGO_SCALE", "/Pongo/const.SCALE.html", SYMBOLS_KIND_CONSTANT},
  };
  std::string base = "file://" + tree_->books();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup yields the first entry with the name, so a row's name has to belong to one book.
    // The ASSERT comes before the cast, because -1 as an unsigned id would ask for an entry far
    // past the end.
    int id = test_find(load_->index, c.name);
    ASSERT_GE(id, 0);
    g_autofree char *uri = symbols_index_uri(load_->index, uint32_t(id));
    EXPECT_EQ(uri, base + c.url);
    SymbolsEntry entry;
    symbols_index_entry(load_->index, uint32_t(id), &entry);
    EXPECT_EQ(entry.kind, c.kind);
  }
  // ls exists as a rendering and as a source. The address must lead to the rendering, the file
  // that the line was read from.
  int ls = test_find(load_->index, "ls - list directory contents");
  ASSERT_GE(ls, 0);
  g_autofree char *page = symbols_index_uri(load_->index, uint32_t(ls));
  EXPECT_EQ(page, "file://" + tree_->man() + "/html1/ls.html");
}

TEST_F(SymbolsLoaded, EntriesKeepWhatTheBooksSay) {
  SymbolsEntry entry;
  // A name that is not found gives -1, which the cast turns into a huge id. The lookup answers
  // that with -1, so the ASSERT also covers a missing name.
  ASSERT_EQ(symbols_index_entry(load_->index, uint32_t(test_find(load_->index, "gtk_widget_show")),
                                &entry),
            0);
  EXPECT_STREQ(entry.since, "3.0");
  EXPECT_EQ(entry.deprecated, 0);
  EXPECT_STREQ(entry.book_title, "GTK 9 Reference Manual");
  EXPECT_STREQ(entry.book_name, "gtk9");
  symbols_index_entry(load_->index, uint32_t(test_find(load_->index, "gtk_widget_set_usize")),
                      &entry);
  // The text of the deprecated attribute is kept as the entry's detail, so it can be shown with
  // the hit.
  EXPECT_EQ(entry.deprecated, 1);
  EXPECT_STREQ(entry.detail, "2.2: Use gtk_widget_set_size_request()");
  /* gi-docgen symbols keep their summaries, also where the Devhelp index lists
   * the same keyword again. */
  symbols_index_entry(load_->index, uint32_t(test_find(load_->index, "pongo_context_get_font_map")),
                      &entry);
  EXPECT_STREQ(entry.detail, "Gets the font map.");
  // The name is listed by both of Pongo's indexes with the same link, and one hit shows that the
  // second listing was merged and not added.
  EXPECT_EQ(test_search(load_->index, "pongo_context_get_font_map", SYMBOLS_CLASS_API).size(), 1u);
  symbols_index_entry(load_->index,
                      uint32_t(test_find(load_->index, "ls - list directory contents")), &entry);
  // A manual entry uses the common fields in its own way: name is the whole line, detail is the
  // page name that exact and prefix matches go by, and book_name is the section.
  EXPECT_EQ(entry.kind, SYMBOLS_KIND_MANUAL);
  EXPECT_STREQ(entry.detail, "ls");
  EXPECT_STREQ(entry.book_name, "1");
  // Ids run from 0 to the size less one, so the size itself is the first invalid id. Both lookups
  // must refuse it, one with -1 and the other with a null pointer.
  EXPECT_EQ(symbols_index_entry(load_->index, uint32_t(symbols_index_size(load_->index)), &entry),
            -1);
  EXPECT_EQ(symbols_index_uri(load_->index, uint32_t(symbols_index_size(load_->index))), nullptr);
}

TEST_F(SymbolsLoaded, ManualPagesLoadFromRenderingsAndSources) {
  // A set makes the comparison independent of the order in which pages were read. It would also
  // hide a line loaded twice, which the count of pages at the end helps to notice.
  std::set<std::string> lines;
  for (uint32_t id = 0; id < symbols_index_size(load_->index); id++) {
    SymbolsEntry entry;
    symbols_index_entry(load_->index, id, &entry);
    if (entry.kind == SYMBOLS_KIND_MANUAL)
      lines.insert(entry.name);
  }
  /* ls has a rendering, so its source is left out; alias only includes cp;
   * xz is read through its decoder, as the Manual tab reads it. */
  std::set<std::string> expected = {
      "ls - list directory contents",
      "lsblk - list block devices",
      "cp - copy files and directories",
      "ssh - OpenSSH remote login client",
      "printf - format %s and friends",
      "dir_colors - configuration file for dircolors(1)",
      "xz - compress or decompress .xz files",
      "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d - \xd7\x91\xd7\xa8\xd7\x9b\xd7\x94",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(load_->stats.pages, 9u) << "three renderings and six sources";
}

TEST_F(SymbolsLoaded, HostileQueriesAnswer) {
  // The phrase has 16 characters, so 625 repeats make exactly 10,000. The other string grows by 8
  // bytes a turn and reaches 10,000 bytes after 1,250 turns; it mixes a Hebrew letter with signs
  // that have a meaning in patterns, formats and escapes.
  std::string words;
  while (words.size() < 10000)
    words += "gtk widget show ";
  std::string mixed;
  while (mixed.size() < 10000)
    mixed += "\xd7\xa9*%s\\n(";
  const struct {
    const char *label;
    std::string query;
  } cases[] = {
      {"one word of 10,000 characters", std::string(10000, 'g')},
      {"10,000 characters of words", words},
      {"10,000 characters of signs", mixed},
      {"a star", "*"},
      {"a format", "%s%s%s%n"},
      {"not UTF-8", "gtk_\xff\xfe_show"},
      {"control characters", "gtk\x01\x02widget"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // For most of these queries no particular hits are promised. The test asks that the search
    // comes back and keeps to its limit; the two queries with a defined answer are checked after
    // the loop.
    std::vector<std::string> names =
        test_search(load_->index, c.query, SYMBOLS_CLASS_ALL, nullptr, 5);
    EXPECT_LE(names.size(), 5u);
  }
  // The 10,000 characters hold three different words, so the answer must be that of "gtk widget
  // show". gtk_window_show_uri is missing because it has no "widget".
  EXPECT_EQ(
      test_search(load_->index, words, SYMBOLS_CLASS_API, nullptr, 5),
      std::vector<std::string>({"gtk_widget_show", "gtk_widget_show_all", "GtkWidgetClass.show"}))
      << "repeated words count once";
  EXPECT_EQ(test_search(load_->index, "gtk\x01widget", SYMBOLS_CLASS_API, nullptr, 1),
            std::vector<std::string>({"GtkWidget"}))
      << "a control character parts words";
}

/* Every link of the installed gi-docgen books, as the index builds them,
 * opens a page that is there. */
TEST(SymbolsRealBooks, EveryGiDocgenLinkOpensARealPage) {
  // This test reads the machine's own documentation and is skipped where Pango's book is not
  // installed. Of the other books, those that are missing are passed over one by one.
  const std::string root = "/usr/share/devhelp/books";
  if (!g_file_test((root + "/Pango").c_str(), G_FILE_TEST_IS_DIR))
    GTEST_SKIP() << "no Pango book installed";
  for (const std::string book : {"Pango", "PangoCairo", "PangoFT2", "PangoFc", "PangoOT",
                                 "PangoXft", "gdk-pixbuf", "gdk-pixdata"}) {
    if (!g_file_test((root + "/" + book).c_str(), G_FILE_TEST_IS_DIR))
      continue;
    SCOPED_TRACE(book);
    SymbolsIndex *index = symbols_index_new();
    // The sink hands full batches to this function and the last, unfilled one when it is freed.
    // The lambda captures nothing, so it converts to a plain function pointer, and the index
    // reaches it through data. Other tests below use the same pair, and they too must free the
    // sink before they look at the index.
    SymbolsSink *sink = symbols_sink_new(
        [](SymbolsBatch *batch, void *data) {
          symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
        },
        index);
    StderrCapture capture;
    size_t added = symbols_read_book(sink, root.c_str(), book.c_str());
    symbols_sink_free(sink);
    EXPECT_EQ(capture.text(), "");
    size_t missing = 0, docgen = 0;
    for (uint32_t id = 0; id < symbols_index_size(index); id++) {
      // The path is the link's file without its anchor, so it can be tested on disk. A missing
      // file is reported by name and the loop goes on, which lists every bad link of a book in one
      // run.
      g_autofree char *path = symbols_index_path(index, id);
      SymbolsEntry entry;
      symbols_index_entry(index, id, &entry);
      docgen += *entry.detail != '\0' ? 1 : 0;
      if (!g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
        missing++;
        ADD_FAILURE() << "missing: " << path << " for " << entry.name;
      }
    }
    printf("  %-12s %5zu entries (%zu with a gi-docgen summary), %zu links to missing files\n",
           book.c_str(), added, docgen, missing);
    EXPECT_GT(added, 0u);
    EXPECT_EQ(missing, 0u);
    symbols_index_free(index);
  }
}

TEST(SymbolsLinks, OnlyRelativeFileLinksInsideTheBook) {
  // A link is accepted when it names a file below the book by a relative path; a query and an
  // anchor may follow the file name. Refused are schemes in either case, leading slashes, ".." as
  // a path part, and links with no file. Percent escapes count as what they decode to, so
  // "%2e%2e/" is a climb and "%00" a control character, while "a%20b.html" is fine. Escapes that
  // are cut short or not hexadecimal are refused too.
  static const struct {
    const char *link;
    int safe;
  } cases[] = {
      {"GtkWidget.html#gtk-widget-show", 1},
      {"class.Context.html", 1},
      {"sub/page.html", 1},
      {"./page.html", 1},
      {"page.html?x=1#y", 1},
      {"a:b/../c", 0},
      {"../../../etc/passwd", 0},
      {"sub/../../etc/passwd", 0},
      {"sub/..", 0},
      {"..", 0},
      {"%2e%2e/secret.html", 0},
      {"%2E%2e/secret.html", 0},
      {"a%2f..%2fb", 0},
      {"..\\..\\etc\\passwd", 0},
      {"javascript:alert(1)", 0},
      {"JavaScript:alert(1)", 0},
      {"http://example.com/x.html", 0},
      {"file:///etc/passwd", 0},
      {"data:text/html,hi", 0},
      {"/etc/passwd", 0},
      {"//host/share", 0},
      {"#anchor", 0},
      {"?query", 0},
      {"", 0},
      {"page\x01.html", 0},
      {"page%00.html", 0},
      {"page%zz.html", 0},
      {"page%2", 0},
      {"caf\xc3\xa9.html", 1},
      {"a%20b.html", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(symbols_link_is_safe(c.link), c.safe) << c.link;
  EXPECT_EQ(symbols_link_is_safe(nullptr), 0);
}

TEST(SymbolsDevhelp, KeywordNamesAsShown) {
  // Parentheses and the words struct, union and enum are taken off, and where the kind was OTHER
  // they decide it. For properties and signals the owner comes from the anchor:
  // "GtkWidget--visible" gives GtkWidget:visible, "GtkBox--c-expand" drops the child mark,
  // "GtkWidget-draw" gives GtkWidget::draw. An anchor without that pattern leaves the bare name,
  // as for Mood. Text after the parentheses, as in the lseek row, keeps the name whole.
  static const struct {
    const char *name, *link;
    SymbolsKind kind, expected_kind;
    // Some literals below are split after a closing hexadecimal escape. In "\x9c" followed by
    // expand or draw the next letter is itself a hexadecimal digit and would be read as part of
    // the escape; before visible no split is needed.
    const char *expected;
  } cases[] = {
      {"gtk_widget_show ()", "GtkWidget.html#gtk-widget-show", SYMBOLS_KIND_FUNCTION,
       SYMBOLS_KIND_FUNCTION, "gtk_widget_show"},
      {"gtk_widget_show ()", "a.html", SYMBOLS_KIND_OTHER, SYMBOLS_KIND_FUNCTION,
       "gtk_widget_show"},
      {"GTK_CHECK_VERSION()", "a.html", SYMBOLS_KIND_MACRO, SYMBOLS_KIND_MACRO,
       "GTK_CHECK_VERSION"},
      {"struct GtkWidget", "a.html", SYMBOLS_KIND_OTHER, SYMBOLS_KIND_STRUCT, "GtkWidget"},
      {"union GdkEvent", "a.html", SYMBOLS_KIND_UNION, SYMBOLS_KIND_UNION, "GdkEvent"},
      {"enum GtkAlign", "a.html", SYMBOLS_KIND_OTHER, SYMBOLS_KIND_ENUM, "GtkAlign"},
      {"The \xe2\x80\x9cvisible\xe2\x80\x9d property", "GtkWidget.html#GtkWidget--visible",
       SYMBOLS_KIND_PROPERTY, SYMBOLS_KIND_PROPERTY, "GtkWidget:visible"},
      {"The \xe2\x80\x9c"
       "expand\xe2\x80\x9d child property",
       "GtkBox.html#GtkBox--c-expand", SYMBOLS_KIND_PROPERTY, SYMBOLS_KIND_PROPERTY,
       "GtkBox:expand"},
      {"The \xe2\x80\x9c"
       "draw\xe2\x80\x9d signal",
       "GtkWidget.html#GtkWidget-draw", SYMBOLS_KIND_SIGNAL, SYMBOLS_KIND_SIGNAL,
       "GtkWidget::draw"},
      {"The \"Mood\" property", "x.html#gdbus-property-org-gtk-Mood", SYMBOLS_KIND_PROPERTY,
       SYMBOLS_KIND_PROPERTY, "Mood"},
      {"The Main Event Loop", "glib-The-Main-Event-Loop.html", SYMBOLS_KIND_OTHER,
       SYMBOLS_KIND_OTHER, "The Main Event Loop"},
      {"lseek() (in module os)", "library/os.html#os.lseek", SYMBOLS_KIND_OTHER, SYMBOLS_KIND_OTHER,
       "lseek() (in module os)"},
  };
  for (const auto &c : cases) {
    // The kind is both input and output: it goes in as the index's type attribute gave it and may
    // come back more exact. The copy is needed because the table is constant.
    SymbolsKind kind = c.kind;
    EXPECT_EQ(symbols_devhelp_name(c.name, c.link, &kind), c.expected) << c.name;
    EXPECT_EQ(kind, c.expected_kind) << c.name;
  }
  EXPECT_EQ(symbols_kind_from_devhelp("function"), SYMBOLS_KIND_FUNCTION);
  EXPECT_EQ(symbols_kind_from_devhelp("signal"), SYMBOLS_KIND_SIGNAL);
  // gi-docgen's method is shown as a function, and a word that is not known, or none at all,
  // becomes OTHER. The reverse mapping treats a value outside the enumeration in the same way, so
  // an odd number gives "other" and no read past a table.
  EXPECT_EQ(symbols_kind_from_devhelp("method"), SYMBOLS_KIND_FUNCTION);
  EXPECT_EQ(symbols_kind_from_devhelp("gizmo"), SYMBOLS_KIND_OTHER);
  EXPECT_EQ(symbols_kind_from_devhelp(nullptr), SYMBOLS_KIND_OTHER);
  EXPECT_STREQ(symbols_kind_name(SYMBOLS_KIND_PROPERTY), "property");
  EXPECT_STREQ(symbols_kind_name(SymbolsKind(99)), "other");
}

TEST(SymbolsDocgen, PageNamesAsGiDocgenWritesThem) {
  // A page name is a prefix, the owner where the type has one, and the name: method, Context and
  // get_font_map give method.Context.get_font_map.html. The prefix often differs from the type, as
  // in constant to const, record to struct and domain to error. Content pages bring their own
  // href. An empty answer means no link: a type that needs an owner and has none, an unknown type,
  // or a name that would change the path or start an anchor.
  static const struct {
    const char *type, *name, *type_name, *href, *link;
  } cases[] = {
      {"alias", "Glyph", nullptr, nullptr, "alias.Glyph.html"},
      {"bitfield", "FontMask", nullptr, nullptr, "flags.FontMask.html"},
      {"callback", "AttrFilterFunc", nullptr, nullptr, "callback.AttrFilterFunc.html"},
      {"class", "Context", nullptr, nullptr, "class.Context.html"},
      {"constant", "SCALE", nullptr, nullptr, "const.SCALE.html"},
      {"ctor", "new", "Context", nullptr, "ctor.Context.new.html"},
      {"domain", "LayoutDeserializeError", nullptr, nullptr, "error.LayoutDeserializeError.html"},
      {"enum", "Alignment", nullptr, nullptr, "enum.Alignment.html"},
      {"function", "attr_list_new", nullptr, nullptr, "func.attr_list_new.html"},
      {"function_macro", "PIXELS", nullptr, nullptr, "func.PIXELS.html"},
      {"interface", "Font", nullptr, nullptr, "iface.Font.html"},
      {"method", "get_font_map", "Context", nullptr, "method.Context.get_font_map.html"},
      {"property", "item-type", "FontFamily", nullptr, "property.FontFamily.item-type.html"},
      {"record", "Analysis", nullptr, nullptr, "struct.Analysis.html"},
      {"signal", "area-prepared", "PixbufLoader", nullptr,
       "signal.PixbufLoader.area-prepared.html"},
      {"type_func", "descriptions_free", "Font", nullptr, "type_func.Font.descriptions_free.html"},
      {"union", "Value", nullptr, nullptr, "union.Value.html"},
      {"vfunc", "begin", "Renderer", nullptr, "vfunc.Renderer.begin.html"},
      {"content", "Rendering", nullptr, "pango_rendering.html", "pango_rendering.html"},
      {"method", "get_font_map", nullptr, nullptr, ""},
      {"function", "../../etc/passwd", nullptr, nullptr, ""},
      {"function", "a#b", nullptr, nullptr, ""},
      {"function", "..", nullptr, nullptr, ""},
      {"method", "x", "..", nullptr, ""},
      {"gizmo", "x", nullptr, nullptr, ""},
      {nullptr, "x", nullptr, nullptr, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(symbols_docgen_link(c.type, c.name, c.type_name, c.href), c.link)
        << (c.type != nullptr ? c.type : "(null)") << " " << c.name;
}

// Helpers for index files that are broken or ill-meant. The tests pair what was kept with what was
// written to standard error, as a bad file should cost one line and not the records already read.
class SymbolsHostile : public testing::Test {
protected:
  /* Reads one Devhelp file; answers what went to standard error. */
  std::string read(const std::string &path, SymbolsDevhelp &out, int *result = nullptr) {
    // The capture covers this one read, so a test can make several reads and judge their messages
    // apart. The records go to out whether or not the read fails; result tells which it was.
    StderrCapture capture;
    int r = symbols_read_devhelp(path.c_str(), &out);
    if (result != nullptr)
      *result = r;
    return capture.text();
  }
  std::vector<std::string> names(const SymbolsDevhelp &index) {
    std::vector<std::string> out;
    for (const SymbolsRecord &record : index.records)
      out.push_back(record.name);
    return out;
  }
  TestTree tree_;
};

TEST_F(SymbolsHostile, MalformedFileGivesOneLineAndKeepsWhatCameBefore) {
  // The third keyword lacks the quote that closes its name, so the XML breaks there. The two
  // before it must be kept and the one after it must not appear. The title comes from the book
  // element, which was read before the break.
  std::string path = tree_.file(
      "bad/bad.devhelp2",
      test_devhelp2("bad", "Bad",
                    "<keyword type=\"function\" name=\"first ()\" link=\"a.html#first\"/>\n"
                    "<keyword type=\"function\" name=\"second ()\" link=\"a.html#second\"/>\n"
                    "<keyword type=\"function\" name=\"broken link=\"a.html\"/>\n"
                    "<keyword type=\"function\" name=\"after ()\" link=\"a.html#after\"/>\n"));
  SymbolsDevhelp index;
  int result = 0;
  std::string errors = read(path, index, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(test_lines(errors), 1) << errors;
  // Searching backwards from position 0 can match nowhere else, so this tests that the message
  // starts with the program's name and the path of the file.
  EXPECT_EQ(errors.rfind("hintor: " + path + ":", 0), 0u) << errors;
  EXPECT_EQ(names(index), std::vector<std::string>({"first", "second"}));
  EXPECT_EQ(index.title, "Bad");

  /* The book's gi-docgen index still loads with it. */
  tree_.file("bad/index.json",
             R"X({"symbols": [{"type": "function", "name": "fine", "ident": "bad_fine"}]})X");
  SymbolsIndex *loaded = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      loaded);
  {
    StderrCapture capture;
    // Three symbols are one from the gi-docgen index and the two that come before the break in the
    // Devhelp index. The block frees the sink and ends the capture before the index is searched.
    EXPECT_EQ(symbols_read_book(sink, tree_.root().c_str(), "bad"), 3u);
    symbols_sink_free(sink);
    EXPECT_EQ(test_lines(capture.text()), 1);
  }
  EXPECT_GE(test_find(loaded, "bad_fine"), 0);
  EXPECT_GE(test_find(loaded, "first"), 0);
  symbols_index_free(loaded);
}

TEST_F(SymbolsHostile, BrokenFilesEachGiveOneLine) {
  // The first 250 bytes of the second case end inside the keyword's tag, past the head, so the
  // parser meets the end of the file in the middle of an element. In the third case the NUL bytes
  // are joined as a separate string with a length, since a literal would end at the first of them.
  const struct {
    const char *label;
    std::string content;
  } cases[] = {
      {"not XML", "this is not an index\n"},
      {"cut short",
       test_devhelp2("cut", "Cut", "<keyword name=\"a ()\" link=\"a.html\"/>\n").substr(0, 250)},
      {"NUL bytes",
       std::string("<book name=\"n\"><functions>") + std::string(3, '\0') + "</functions></book>"},
      {"unclosed", "<book name=\"u\"><functions><keyword name=\"x ()\" link=\"x.html\"/>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = tree_.file(std::string("broken/") + c.label + ".devhelp2", c.content);
    SymbolsDevhelp index;
    EXPECT_EQ(test_lines(read(path, index)), 1);
  }
  /* A gzip file that is not gzip inside. */
  std::string gz = tree_.file("broken/fake.devhelp2.gz", std::string("\x1f\x8b\x08garbage", 10));
  SymbolsDevhelp index;
  EXPECT_EQ(test_lines(read(gz, index)), 1);
  /* A gi-docgen index of the wrong shape. */
  for (const char *json : {"{\"symbols\": 5}", "[1, 2]", "{not json", ""}) {
    // The four texts are a member of the wrong type, a list at the top, broken syntax and an empty
    // file. All count as failures of the whole file: -1, one line and no records.
    SCOPED_TRACE(json);
    std::string path = tree_.file("broken/index.json", json);
    std::vector<SymbolsRecord> records;
    StderrCapture capture;
    EXPECT_EQ(symbols_read_docgen(path.c_str(), &records), -1);
    EXPECT_EQ(test_lines(capture.text()), 1);
    EXPECT_TRUE(records.empty());
  }
}

TEST_F(SymbolsHostile, NotUtf8) {
  /* Undeclared Latin-1, as old index files were written; and declared. */
  std::string undeclared = tree_.file(
      "latin/latin.devhelp2",
      "<book name=\"latin\" title=\"Caf\xe9\"><functions>\n"
      "<keyword type=\"function\" name=\"caf\xe9_new ()\" link=\"caf\xe9.html#new\"/>\n"
      "<keyword type=\"function\" name=\"plain ()\" link=\"plain.html\"/>\n</functions></book>\n");
  std::string declared = tree_.file(
      "declared/declared.devhelp2",
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<book name=\"declared\"><functions>\n"
      "<keyword type=\"function\" name=\"na\xefve ()\" link=\"n.html\"/>\n</functions></book>\n");
  SymbolsDevhelp latin, iso;
  EXPECT_EQ(read(undeclared, latin), "");
  EXPECT_EQ(names(latin), std::vector<std::string>({"caf\xc3\xa9_new", "plain"}));
  EXPECT_EQ(latin.title, "Caf\xc3\xa9");
  EXPECT_EQ(read(declared, iso), "");
  EXPECT_EQ(names(iso), std::vector<std::string>({"na\xc3\xafve"}));

  /* A declared UTF-8 that is not is a malformed file. */
  std::string lying = tree_.file("lying/lying.devhelp2",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<book><functions>\n"
                                 "<keyword name=\"ok ()\" link=\"ok.html\"/>\n"
                                 "<keyword name=\"caf\xe9 ()\" link=\"c.html\"/>\n"
                                 "</functions></book>\n");
  SymbolsDevhelp lie;
  EXPECT_EQ(test_lines(read(lying, lie)), 1);

  /* Names found through the index are valid UTF-8, and found without case. */
  SymbolsIndex *index = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      index);
  // The records read above are put in by hand under a named book, so the test can add a broken
  // record that no XML file could carry.
  symbols_sink_begin_book(sink, "latin", latin.title.c_str(), tree_.path("latin").c_str());
  for (const SymbolsRecord &record : latin.records)
    symbols_sink_add(sink, &record);
  // The byte FF is not valid in UTF-8 and 01 is a control character. The sink accepts the record
  // and mends the name; the checks below want valid UTF-8 and no 01 left in it.
  SymbolsRecord broken;
  broken.name = "bro\xffken\x01name";
  broken.link = "b.html";
  EXPECT_EQ(symbols_sink_add(sink, &broken), 1);
  symbols_sink_free(sink);
  // A capital makes the search keep to case, and no name holds "CAF" in capitals, so nothing is
  // found. In lower case the same word is found, also from the middle of the name by its accented
  // letter.
  EXPECT_EQ(test_search(index, "CAF\xc3\x89"), std::vector<std::string>());
  EXPECT_EQ(test_search(index, "caf\xc3\xa9"), std::vector<std::string>({"caf\xc3\xa9_new"}));
  EXPECT_EQ(test_search(index, "\xc3\xa9_n"), std::vector<std::string>({"caf\xc3\xa9_new"}));
  std::vector<std::string> mended = test_search(index, "bro");
  ASSERT_EQ(mended.size(), 1u);
  EXPECT_TRUE(g_utf8_validate(mended[0].c_str(), -1, nullptr));
  EXPECT_EQ(mended[0].find('\x01'), std::string::npos);
  int cafe = test_find(index, "caf\xc3\xa9_new");
  ASSERT_GE(cafe, 0);
  g_autofree char *uri = symbols_index_uri(index, uint32_t(cafe));
  // The link was converted from Latin-1 together with the name, so the address has the two UTF-8
  // bytes as %C3%A9, and the anchor stays apart from the file name.
  EXPECT_EQ(uri, "file://" + tree_.path("latin") + "/caf%C3%A9.html#new");
  symbols_index_free(index);
}

TEST_F(SymbolsHostile, LinksLeavingTheBookAreDropped) {
  std::string path = tree_.file("evil/evil.devhelp2", test_devhelp2("evil", "Evil", R"X(
<keyword type="function" name="passwd ()" link="../../../etc/passwd"/>
<keyword type="function" name="script ()" link="javascript:alert(1)"/>
<keyword type="function" name="web ()" link="http://example.com/x.html"/>
<keyword type="function" name="absolute ()" link="/etc/passwd"/>
<keyword type="function" name="encoded ()" link="%2e%2e/%2e%2e/etc/passwd"/>
<keyword type="function" name="climbing ()" link="sub/../../x.html"/>
<keyword type="function" name="anchor_only ()" link="#top"/>
<keyword type="function" name="nothing ()"/>
<keyword type="function" name="ok ()" link="ok.html#a"/>
)X"));
  SymbolsIndex *index = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      index);
  // Of nine keywords one is left. The others leave the book by climbing, by a scheme, by an
  // absolute path or by an encoded climb, or they name no file. The count that is returned covers
  // what was added, not what was read.
  EXPECT_EQ(symbols_read_book(sink, tree_.root().c_str(), "evil"), 1u);
  symbols_sink_free(sink);
  ASSERT_EQ(symbols_index_size(index), 1u);
  g_autofree char *uri = symbols_index_uri(index, 0);
  EXPECT_EQ(uri, "file://" + tree_.path("evil") + "/ok.html#a");
  symbols_index_free(index);
}

TEST_F(SymbolsHostile, HugeFileIsReadUpToTheCap) {
  /* 100 MB once decompressed: a keyword, long chapter entries, a keyword. */
  std::string path = tree_.path("huge/huge.devhelp2.gz");
  // One entry is a little over 1 MiB, so a hundred of them pass the limit of 64 MiB well before
  // the last keyword. The long run of one letter compresses to very little on disk.
  std::string padding = "<sub name=\"" + std::string(1 << 20, 'x') + "\" link=\"p.html\"/>\n";
  // The content is written through the compressor piece by piece and is not held in memory as a
  // whole. An ASSERT inside the lambda leaves the lambda and not the test; the checks after it
  // would then fail on a file that is too short.
  test_write_gzip(path, [&](GOutputStream *out) {
    std::string head =
        "<book name=\"huge\"><functions>\n<keyword name=\"huge_first ()\" link=\"a.html\"/>\n"
        "<chapters>\n";
    ASSERT_TRUE(
        g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr));
    for (int i = 0; i < 100; i++)
      ASSERT_TRUE(g_output_stream_write_all(out, padding.data(), padding.size(), nullptr, nullptr,
                                            nullptr));
    std::string tail = "</chapters>\n<keyword name=\"huge_last ()\" link=\"b.html\"/>\n"
                       "</functions></book>\n";
    ASSERT_TRUE(
        g_output_stream_write_all(out, tail.data(), tail.size(), nullptr, nullptr, nullptr));
  });
  SymbolsDevhelp index;
  std::string errors = read(path, index);
  // One line names the limit, and the keyword before it is kept. That huge_last is missing shows
  // that reading stopped at the cap and did not take in the rest.
  EXPECT_EQ(test_lines(errors), 1);
  EXPECT_NE(errors.find("64 MiB"), std::string::npos) << errors;
  EXPECT_EQ(names(index), std::vector<std::string>({"huge_first"}));
}

/* Indexes nested far deeper than any real one, as a hostile package could
 * install them: json-glib and libxml2 recurse per level, so they must never
 * see such a file. Each book holds a good index of the other kind too,
 * which still loads; the deep one costs one line. */
TEST(SymbolsDeep, DeepIndexesGiveOneLineAndTheBookStillLoads) {
  // Far beyond the 256 levels that the message speaks of, and deep enough that a parser which
  // calls itself for each level would be likely to use up its stack.
  const int levels = 100000;
  auto repeat = [](const std::string &text, int count) {
    std::string out;
    out.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; i++)
      out += text;
    return out;
  };
  const std::string good_json =
      R"X({"symbols": [{"type": "function", "name": "ok", "ident": "deep_json_ok"}]})X";
  const std::string good_devhelp = test_devhelp2(
      "deep", "Deep", "<keyword type=\"function\" name=\"deep_devhelp_ok ()\" link=\"a.html\"/>\n");
  // Each row sets a deep index of one kind beside a good one of the other kind, so the survivor
  // can come from nowhere but the good file. The third row hides the depth inside the list of
  // symbols, where the outer shape still looks right.
  const struct {
    const char *label;
    const char *file;     /* the deep index, in the book's directory */
    std::string content;  /* gzip-compressed when the file ends in .gz */
    const char *other;    /* the good index beside it */
    const char *survivor; /* the symbol that the good one gives */
    const char *says;     /* what the line says; NULL: libxml2's push parser keeps its
                           * own stack of open elements, and the index is read */
  } cases[] = {
      {"arrays", "index.json.gz", repeat("[", levels) + repeat("]", levels), "deep.devhelp2",
       "deep_devhelp_ok", "nested deeper than 256 levels"},
      {"objects", "index.json.gz", repeat("{\"a\":", levels) + "1" + repeat("}", levels),
       "deep.devhelp2", "deep_devhelp_ok", "nested deeper than 256 levels"},
      {"objects in the list of symbols", "index.json",
       "{\"symbols\": [" + repeat("{\"a\":", levels) + "1" + repeat("}", levels) + "]}",
       "deep.devhelp2", "deep_devhelp_ok", "nested deeper than 256 levels"},
      {"elements of a Devhelp index", "deep.devhelp2.gz",
       "<book name=\"deep\"><chapters>" + repeat("<sub name=\"s\" link=\"s.html\">", levels) +
           repeat("</sub>", levels) + "</chapters></book>\n",
       "index.json", "deep_json_ok", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TestTree tree;
    std::string deep = tree.path(std::string("books/deep/") + c.file);
    // The file's name decides how it is written, just as the reader goes by .gz files being
    // compressed. Each row has a tree of its own, so an index from the row before cannot be the
    // survivor.
    if (g_str_has_suffix(c.file, ".gz"))
      test_gzip(deep, c.content);
    else
      tree.file(std::string("books/deep/") + c.file, c.content);
    tree.file(std::string("books/deep/") + c.other,
              strcmp(c.other, "index.json") == 0 ? good_json : good_devhelp);
    TestLoad load;
    StderrCapture capture;
    test_load(load, {tree.path("books")}, {});
    std::string errors = capture.text();
    if (c.says != nullptr) {
      EXPECT_EQ(test_lines(errors), 1) << errors;
      EXPECT_EQ(errors.rfind("hintor: " + deep + ":", 0), 0u) << errors;
      EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
    EXPECT_GE(test_find(load.index, c.survivor), 0);
  }

  /* A manual page's rendering nested as deep: libxml2's HTML parser keeps
   * its own stack too, and the NAME line after it is found. */
  TestTree tree;
  tree.file("man/html1/deep.html", "<html><body>" + repeat("<div>", levels) +
                                       repeat("</div>", levels) +
                                       "<h2>NAME</h2><p>deep - nested far</p></body></html>");
  EXPECT_EQ(symbols_manpage_html_line(tree.path("man/html1/deep.html").c_str()),
            "deep - nested far");
}

/* gi-docgen's index as it writes it, with count functions. */
std::string test_docgen_index(int count, const char *prefix) {
  // The terms member after the list of symbols mirrors a real index and makes the reader find the
  // end of the list by itself. Identifiers are the prefix and a number from 0, so the tests can
  // tell which symbols were kept.
  std::string json = R"X({"meta": {"ns": "Big"}, "symbols": [)X";
  for (int i = 0; i < count; i++)
    json += std::string(i > 0 ? "," : "") + "{\"type\": \"function\", \"name\": \"f" +
            std::to_string(i) + "\", \"ident\": \"" + prefix + std::to_string(i) + "\"}";
  return json + R"X(], "terms": {"f": [0]}})X";
}

std::string test_devhelp_keywords(int count, const char *prefix) {
  // The number goes into the anchor as well as the name, which keeps the links distinct. The sink
  // drops a repeated pair of name and link, so equal links would still be told apart by name, but
  // distinct ones match real indexes.
  std::string keywords;
  for (int i = 0; i < count; i++)
    keywords += "<keyword type=\"function\" name=\"" + std::string(prefix) + std::to_string(i) +
                " ()\" link=\"k.html#" + std::to_string(i) + "\"/>\n";
  return test_devhelp2("big", "Big", keywords);
}

/* A book keeps so many symbols and no more, from its two indexes together,
 * gi-docgen's first; a cut is told in one line naming the book. */
TEST(SymbolsBookCap, SymbolsPastTheCapAreCutWithOneLine) {
  // The cap counts both indexes together. With two symbols in each and a cap of 3, the two from
  // gi-docgen and the first from Devhelp stay. Two and one make exactly 3, which is not over the
  // cap and gives no message.
  const struct {
    const char *label;
    int docgen, devhelp; /* symbols in each index; -1: no such index */
    size_t cap;
    std::vector<std::string> kept;
  } cases[] = {
      {"gi-docgen over", 5, -1, 3, {"doc_0", "doc_1", "doc_2"}},
      {"Devhelp over", -1, 5, 3, {"dh_0", "dh_1", "dh_2"}},
      {"both over together", 2, 2, 3, {"doc_0", "doc_1", "dh_0"}},
      {"gi-docgen fills it", 3, 1, 3, {"doc_0", "doc_1", "doc_2"}},
      {"at the cap", 2, 1, 3, {"doc_0", "doc_1", "dh_0"}},
      {"under it", 1, 1, 3, {"doc_0", "dh_0"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TestTree tree;
    if (c.docgen >= 0)
      tree.file("big/index.json", test_docgen_index(c.docgen, "doc_"));
    if (c.devhelp >= 0)
      tree.file("big/big.devhelp2", test_devhelp_keywords(c.devhelp, "dh_"));
    SymbolsIndex *index = symbols_index_new();
    SymbolsSink *sink = symbols_sink_new(
        [](SymbolsBatch *batch, void *data) {
          symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
        },
        index);
    StderrCapture capture;
    EXPECT_EQ(symbols_read_book(sink, tree.root().c_str(), "big", c.cap), c.kept.size());
    symbols_sink_free(sink);
    std::string errors = capture.text();
    // An index that is absent is marked -1, and the maximum with 0 keeps it from lowering the sum.
    // The message below has the figure 3 written out, so a row with another cap would need the
    // text built from it.
    bool over = size_t(std::max(c.docgen, 0) + std::max(c.devhelp, 0)) > c.cap;
    if (over) {
      EXPECT_EQ(errors, "hintor: " + tree.path("big") +
                            ": more than 3 symbols; only the first 3 "
                            "are kept\n");
    } else {
      EXPECT_EQ(errors, "");
    }
    std::set<std::string> names;
    for (uint32_t id = 0; id < symbols_index_size(index); id++) {
      SymbolsEntry entry;
      symbols_index_entry(index, id, &entry);
      names.insert(entry.name);
    }
    EXPECT_EQ(names, std::set<std::string>(c.kept.begin(), c.kept.end()));
    symbols_index_free(index);
  }
}

/* The program's own cap, through the loader: a book one symbol over it. */
TEST(SymbolsBookCap, LoaderKeepsTheCapOfABook) {
  TestTree tree;
  // Numbers run from 0, so an index of one more than the cap ends with big_ followed by the cap
  // itself. That symbol has to be missing, and the one numbered one less has to be the last one
  // kept.
  test_gzip(tree.path("books/big/index.json.gz"),
            test_docgen_index(int(SYMBOLS_BOOK_MAX_SYMBOLS) + 1, "big_"));
  TestLoad load;
  StderrCapture capture;
  test_load(load, {tree.path("books")}, {});
  EXPECT_EQ(capture.text(), "hintor: " + tree.path("books/big") + ": more than " +
                                std::to_string(SYMBOLS_BOOK_MAX_SYMBOLS) +
                                " symbols; only the first " +
                                std::to_string(SYMBOLS_BOOK_MAX_SYMBOLS) + " are kept\n");
  EXPECT_EQ(symbols_index_size(load.index), SYMBOLS_BOOK_MAX_SYMBOLS);
  EXPECT_GE(test_find(load.index, "big_" + std::to_string(SYMBOLS_BOOK_MAX_SYMBOLS - 1)), 0);
  EXPECT_LT(test_find(load.index, "big_" + std::to_string(SYMBOLS_BOOK_MAX_SYMBOLS)), 0);
}

/* The first pass over JSON, before json-glib: how deep, and whether it is
 * made of JSON's bytes at all. */
TEST(SymbolsJson, DepthAndShapeBeforeJsonGlib) {
  // The length is given because the string holds a NUL byte: bracket, quote, a, NUL, b, quote,
  // bracket make 7. Without it the text would end after the a.
  const std::string nul_string("[\"a\0b\"]", 7);
  // The depth is the deepest level reached before the scan ended. Brackets inside strings do not
  // count, and escaped quotes do not end a string. 256 levels are allowed; at 257 the scan stops,
  // so 100,000 open brackets report 257 and not "not JSON". Empty text passes with depth 0, as
  // this check judges nesting and bytes; the reader of the index is what refuses an empty file.
  // Comments, single quotes, bad escapes and a byte order mark are refused.
  const struct {
    std::string text;
    SymbolsJsonCheck verdict;
    int depth;
  } cases[] = {
      {"", SYMBOLS_JSON_OK, 0},
      {"1", SYMBOLS_JSON_OK, 0},
      {" [ ] ", SYMBOLS_JSON_OK, 1},
      {"[[], {\"a\": [true, null, -1.5e3]}]", SYMBOLS_JSON_OK, 3},
      {"[\"[[[{{{\"]", SYMBOLS_JSON_OK, 1},
      {"[\"\\\"[[\", \"\\\\\"]", SYMBOLS_JSON_OK, 1},
      {"[\"\\u005b\\n\\/\"]", SYMBOLS_JSON_OK, 1},
      {std::string(256, '[') + std::string(256, ']'), SYMBOLS_JSON_OK, 256},
      {std::string(257, '[') + std::string(257, ']'), SYMBOLS_JSON_TOO_DEEP, 257},
      {std::string(100000, '['), SYMBOLS_JSON_TOO_DEEP, 257},
      /* What json-glib would take and a count could not see through. */
      {"['\"', [[]]]", SYMBOLS_JSON_NOT_JSON, 1},
      {"[/* \" */ []]", SYMBOLS_JSON_NOT_JSON, 1},
      {"[\"\\u\" \"[\"]", SYMBOLS_JSON_NOT_JSON, 1},
      {"[\"\\u12\"]", SYMBOLS_JSON_NOT_JSON, 1},
      {"[\"\\q\"]", SYMBOLS_JSON_NOT_JSON, 1},
      {nul_string, SYMBOLS_JSON_NOT_JSON, 1},
      {"[\"open]", SYMBOLS_JSON_NOT_JSON, 1},
      {"[}", SYMBOLS_JSON_NOT_JSON, 1},
      {"[]]", SYMBOLS_JSON_NOT_JSON, 1},
      {"{\"a\": [1}", SYMBOLS_JSON_NOT_JSON, 2},
      {"[1", SYMBOLS_JSON_NOT_JSON, 1},
      {"\xef\xbb\xbf[]", SYMBOLS_JSON_NOT_JSON, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Starts at a value that no row expects, so a scan that forgot to set the depth would fail the
    // comparison.
    int depth = -1;
    EXPECT_EQ(symbols_json_check(c.text.data(), c.text.size(), SYMBOLS_JSON_MAX_DEPTH, &depth),
              c.verdict);
    EXPECT_EQ(depth, c.depth);
  }
}

TEST(SymbolsJson, ElementsOfAMembersArray) {
  // The member has to be in the outermost object: a symbols key further in, or the word as a
  // value, is passed over. The limit stops the collecting, and more tells whether anything was
  // left: three elements with a limit of 2 give true, two give false. When the list breaks off or
  // lacks a comma the answer is false, yet elements found before that are still in spans, so a
  // caller must look at the result first.
  const struct {
    const char *text;
    size_t max;
    bool found, more;
    std::vector<std::string> elements;
  } cases[] = {
      {R"({"symbols": [1, "a,]", {"b": [2, 3]}, [4], null]})",
       10,
       true,
       false,
       {"1", "\"a,]\"", "{\"b\": [2, 3]}", "[4]", "null"}},
      {R"({"meta": {"symbols": [9]}, "x": "symbols", "symbols": [ {} ] , "terms": {}})",
       10,
       true,
       false,
       {"{}"}},
      {R"({"symbols": [1, 2, 3]})", 2, true, true, {"1", "2"}},
      {R"({"symbols": [1, 2]})", 2, true, false, {"1", "2"}},
      {R"({"symbols": []})", 0, true, false, {}},
      {R"({"symbols": [1]})", 0, true, true, {}},
      {R"({"symbols": 5})", 10, false, false, {}},
      {R"({"other": [1]})", 10, false, false, {}},
      {R"([{"symbols": [1]}])", 10, false, false, {}},
      {R"({"a" 1, "symbols": [1]})", 10, false, false, {}},
      {R"({"symbols": [1 2]})", 10, false, false, {"1"}},
      {R"({"symbols": [1,)", 10, false, false, {"1"}},
      {"", 10, false, false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<SymbolsJsonSpan> spans;
    // Set to the opposite of what is expected, so the check fails if the function leaves it
    // untouched. It is compared only when the member was found.
    bool more = !c.more;
    EXPECT_EQ(symbols_json_member_elements(c.text, strlen(c.text), "symbols", c.max, &spans, &more),
              c.found);
    if (c.found) {
      EXPECT_EQ(more, c.more);
    }
    std::vector<std::string> elements;
    // A span is an offset and a length into the text that was searched, not a copy. The text has
    // to stay alive as long as the spans are used.
    for (const SymbolsJsonSpan &span : spans)
      elements.emplace_back(c.text + span.start, span.length);
    EXPECT_EQ(elements, c.elements);
  }
}

TEST(SymbolsManpage, NameLinesOfRoffSources) {
  // The line is made from the first section's text up to the next heading or paragraph, with names
  // and description parted by " - ". Font changes and comments vanish, macro definitions and
  // conditional blocks are skipped, and several .Nm lines are joined. A heading in another
  // language is accepted, whereas a page that begins with SYNOPSIS and has no dash gives an empty
  // line. So does a page that merely includes another.
  static const struct {
    const char *label, *source, *line;
  } cases[] = {
      {"man", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n.SH SYNOPSIS\n.B ls\n",
       "ls - list directory contents"},
      {"quoted_heading", ".SH \"NAME\"\nls \\- list\n", "ls - list"},
      {"fonts", ".SH NAME\n\\fBgrep\\fR, \\fIegrep\\fP \\- print lines that match patterns\n",
       "grep, egrep - print lines that match patterns"},
      {"font_macros", ".SH NAME\n.B tar\n\\- an archiving utility\n.SH DESCRIPTION\n",
       "tar - an archiving utility"},
      {"mdoc", ".Dd x\n.Sh NAME\n.Nm strcpy ,\n.Nm strncpy\n.Nd copy strings\n.Sh SYNOPSIS\n",
       "strcpy, strncpy - copy strings"},
      {"mdoc_callable_macros", ".Sh NAME\n.Nm ssh\n.Nd OpenSSH Ns ' remote login client\n",
       "ssh - OpenSSH ' remote login client"},
      {"other_language", ".TH LS 1\n.SH BEZEICHNUNG\nls \\- Verzeichnisinhalte auflisten\n",
       "ls - Verzeichnisinhalte auflisten"},
      {"special_characters", ".SH NAME\ncafe \\- caf\\[u00E9] \\(em the \\*(lqbest\\*(rq tool\n",
       "cafe - caf\xc3\xa9 \xe2\x80\x94 the \xe2\x80\x9c"
       "best\xe2\x80\x9d tool"},
      {"comments_and_definitions",
       ".SH NAME\n.\\\" a comment\n.de XX\nnot text\n..\n.if n \\{\\\nnot text either\n.\\}\n"
       "foo \\- bar \\\" trailing comment\n",
       "foo - bar"},
      {"paragraph_ends_it", ".SH NAME\nfoo \\- bar\n.PP\nmuch more text\n.SH SEE ALSO\n",
       "foo - bar"},
      {"latin1", ".SH NAME\ncaf\xe9 \\- a tool\n", "caf\xc3\xa9 - a tool"},
      {"crlf", ".SH NAME\r\nfoo \\- bar\r\n.SH SYNOPSIS\r\n", "foo - bar"},
      {"include", ".so man1/other.1\n", ""},
      {"no_name_section", ".TH X 1\n.SH SYNOPSIS\nx [options]\n.SH DESCRIPTION\ntext\n", ""},
      {"empty", "", ""},
  };
  TestTree tree;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The same source goes in three ways: as text, as a plain file and as a compressed one. All
    // must agree, so a difference points to the reading of files and not to the roff rules. The
    // label doubles as the file name.
    EXPECT_EQ(symbols_manpage_roff_text(c.source), c.line);
    std::string plain = tree.file(std::string(c.label) + ".1", c.source);
    EXPECT_EQ(symbols_manpage_roff_line(plain.c_str()), c.line);
    std::string gz = tree.path(std::string(c.label) + ".1.gz");
    test_gzip(gz, c.source);
    EXPECT_EQ(symbols_manpage_roff_line(gz.c_str()), c.line);
  }
  EXPECT_EQ(symbols_manpage_roff_line(tree.path("missing.1").c_str()), "");
}

TEST(SymbolsManpage, NameLinesOfHtmlRenderings) {
  // The tools mark the NAME section in different ways: a heading with a link in it, a heading with
  // an anchor, or bare text after the heading with no paragraph. The rows also want line breaks
  // folded into spaces, scripts left out and character references resolved. A page without a
  // section that reads like a name line gives an empty string, and so does a file that is not
  // HTML.
  static const struct {
    const char *label, *html, *line;
  } cases[] = {
      {"mandoc",
       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><title>LS(1)</title></head><body>"
       "<table class=\"head\"><tr><td>LS(1)</td></tr></table><section class=\"Sh\">"
       "<h1 class=\"Sh\" id=\"NAME\"><a class=\"permalink\" href=\"#NAME\">NAME</a></h1>"
       "<p class=\"Pp\"><code class=\"Nm\">ls</code> &#x2014; <span class=\"Nd\">list "
       "directory\ncontents</span></p></section><section><h1>SYNOPSIS</h1></section></body></html>",
       "ls - list directory contents"},
      {"groff",
       "<html><body><h1 align=\"center\">LS</h1><h2>NAME<a name=\"NAME\"></a></h2>"
       "<p style=\"margin-left:11%\">ls - list directory "
       "contents</p><h2>SYNOPSIS</h2></body></html>",
       "ls - list directory contents"},
      {"man2html",
       "<HTML><BODY><H1>LS</H1><A NAME=\"lbAB\">&nbsp;</A><H2>NAME</H2>\nls - list directory "
       "contents\n<A NAME=\"lbAC\">&nbsp;</A><H2>SYNOPSIS</H2></BODY></HTML>",
       "ls - list directory contents"},
      {"other_language",
       "<html><body><h1>NOM</h1><p>ls - lister le contenu des r&eacute;pertoires</p>"
       "<h1>SYNOPSIS</h1></body></html>",
       "ls - lister le contenu des r\xc3\xa9pertoires"},
      {"scripts_left_out",
       "<html><head><script>var NAME = 1;</script><style>h2{}</style></head><body><h2>NAME</h2>"
       "<p>x - y<script>no</script></p></body></html>",
       "x - y"},
      {"latin1_without_charset", "<html><body><h2>NAME</h2><p>caf\xe9 - a tool</p></body></html>",
       "caf\xc3\xa9 - a tool"},
      {"no_name", "<html><body><h1>Hello</h1><p>Just a page.</p><h2>More</h2></body></html>", ""},
      {"not_html", "\x01\x02\x03 binary", ""},
  };
  TestTree tree;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = tree.file(std::string(c.label) + ".html", c.html);
    EXPECT_EQ(symbols_manpage_html_line(path.c_str()), c.line);
  }
}

/* The loader's description cache, revalidated page by page. */
class SymbolsCache : public testing::Test {
protected:
  void SetUp() override {
    // Five sources and one rendering make the six pages that the tests below count. Each
    // description has the tool's number in it, so a line given to the wrong page would be noticed.
    for (int i = 0; i < 5; i++)
      tree_.file("man/man1/tool" + std::to_string(i) + ".1", ".SH NAME\ntool" + std::to_string(i) +
                                                                 " \\- does thing " +
                                                                 std::to_string(i) + "\n");
    tree_.file("man/html1/page.html",
               "<html><body><h2>NAME</h2><p>page - a page</p></body></html>");
    // The directory does not exist yet, so the first load has to make it when it writes the cache.
    // The file lies outside the manual tree and is not scanned as a page.
    cache_ = tree_.path("cache/hintor/manual-descriptions.cache");
  }
  std::set<std::string> lines(const TestLoad &load) {
    std::set<std::string> out;
    for (uint32_t id = 0; id < symbols_index_size(load.index); id++) {
      SymbolsEntry entry;
      symbols_index_entry(load.index, id, &entry);
      out.insert(entry.name);
    }
    return out;
  }
  std::set<std::string> all() {
    return {"tool0 - does thing 0", "tool1 - does thing 1", "tool2 - does thing 2",
            "tool3 - does thing 3", "tool4 - does thing 4", "page - a page"};
  }
  TestTree tree_;
  std::string cache_;
};

TEST_F(SymbolsCache, SecondLoadReadsNoPage) {
  TestLoad first;
  test_load(first, {}, {tree_.path("man")}, cache_);
  // With no cache yet, each of the six pages is read and the cache is written. The second load,
  // into a fresh index, must then get the same lines without opening a page.
  EXPECT_EQ(first.stats.pages_read, 6u);
  EXPECT_EQ(first.stats.cache_written, 1);
  EXPECT_EQ(lines(first), all());
  ASSERT_TRUE(g_file_test(cache_.c_str(), G_FILE_TEST_IS_REGULAR));

  TestLoad second;
  test_load(second, {}, {tree_.path("man")}, cache_);
  EXPECT_EQ(second.stats.cache_pages, 6u);
  EXPECT_EQ(second.stats.pages_read, 0u);
  EXPECT_EQ(second.stats.cache_written, 0) << "nothing changed, nothing written";
  EXPECT_EQ(lines(second), all());
}

TEST_F(SymbolsCache, ChangedPageIsReadAgain) {
  TestLoad first;
  test_load(first, {}, {tree_.path("man")}, cache_);
  /* A new description with an older time: a change of time, not an age. */
  std::string changed = tree_.file("man/man1/tool2.1", ".SH NAME\ntool2 \\- does another thing\n");
  // The time is set back well before the one in the cache. A check for "newer than the cache"
  // would miss this, so the page's time has to be compared for being different.
  struct utimbuf times = {1000000000, 1000000000};
  ASSERT_EQ(utime(changed.c_str(), &times), 0);
  // A page that is gone must lose its entry although the cache still knows it. It costs no read,
  // so the two pages read are tool2 and tool5.
  g_unlink(tree_.path("man/man1/tool4.1").c_str());
  tree_.file("man/man1/tool5.1", ".SH NAME\ntool5 \\- is new\n");

  TestLoad second;
  test_load(second, {}, {tree_.path("man")}, cache_);
  EXPECT_EQ(second.stats.pages_read, 2u) << "the changed page and the new one";
  EXPECT_EQ(second.stats.cache_written, 1);
  std::set<std::string> expected = all();
  expected.erase("tool2 - does thing 2");
  expected.erase("tool4 - does thing 4");
  expected.insert("tool2 - does another thing");
  expected.insert("tool5 - is new");
  EXPECT_EQ(lines(second), expected);

  // The third load shows that the second one wrote a full cache: the unchanged pages, the two that
  // were read, and not the one removed.
  TestLoad third;
  test_load(third, {}, {tree_.path("man")}, cache_);
  EXPECT_EQ(third.stats.pages_read, 0u);
  EXPECT_EQ(lines(third), expected);
}

/* Makes an empty file at path; answers path. */
std::string tree_path_created(const std::string &path) {
  // Opening for writing creates the file, which truncate in the caller needs, as it does not
  // create one. If this fails the path is returned all the same, and the caller's check on
  // truncate reports it.
  FILE *file = fopen(path.c_str(), "w");
  if (file != nullptr)
    fclose(file);
  return path;
}

/* FNV-1a, as the cache's header holds it, so that a file can be broken in
 * one place only while its checksum still holds. */
uint64_t test_fnv(const std::string &bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  // The bytes are taken as unsigned. As plain char a byte from 0x80 up could be negative and would
  // spread ones through the upper bits of the hash. XOR before the multiplication is what makes it
  // the 1a form.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Writes the value with its lowest byte first, whatever the machine's own order: 0x0102 becomes 02
// 01 and six zero bytes. The string must already reach to at + 8, as nothing is appended.
void test_put64(std::string &file, size_t at, uint64_t v) {
  for (int i = 0; i < 8; i++)
    file[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}

TEST_F(SymbolsCache, CorruptOrForeignCacheIsRebuilt) {
  TestLoad first;
  test_load(first, {}, {tree_.path("man")}, cache_);
  std::string good;
  {
    g_autofree char *contents = nullptr;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents(cache_.c_str(), &contents, &length, nullptr));
    good.assign(contents, length);
  }
  // The layout that the edits below depend on: a header of 32 bytes, then a record of 32 bytes for
  // each of the six pages, then the strings. If the format changes, the fixed offsets in this test
  // have to change with it.
  ASSERT_GT(good.size(), 32u + 6 * 32);
  // Puts a fresh checksum at bytes 24 to 31, taken over everything after the header. A damaged
  // file treated this way gets past the checksum, so the check meant for its one fault has to
  // catch it. The argument is a copy, which leaves the caller's string alone.
  auto resealed = [](std::string file) {
    test_put64(file, 24, test_fnv(file.substr(32)));
    return file;
  };
  std::string out_of_bounds = good;
  out_of_bounds[32] = char(0xff); /* the first record's path offset */
  out_of_bounds[33] = char(0xff);
  // The strings end with a NUL byte. Without the last one, reading the last string would run past
  // the end of the file.
  std::string not_terminated = good;
  not_terminated.back() = 'x';
  std::string huge_count = good;
  huge_count[12] = char(0xff);
  huge_count[13] = char(0xff);
  huge_count[14] = char(0xff);
  std::string bad_line = good;
  // The search text includes the dash, so it finds the description and not the page's path, which
  // also has tool0 in it. Replacing the first letter by FF leaves the lengths intact and the text
  // invalid.
  size_t tool = bad_line.find("tool0 - does");
  ASSERT_NE(tool, std::string::npos);
  bad_line[tool] = char(0xff);
  // XOR with 0x20 changes the byte whatever it was. This file is not resealed, since the checksum
  // itself is what should refuse it.
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  std::string other_version = good;
  other_version[8] = 2;
  const struct {
    const char *label;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 7)},
      {"header only", good.substr(0, 32)},
      {"foreign", "\x89PNG\r\n\x1a\n" + std::string(100, '\0')},
      {"other version", resealed(other_version)},
      {"flipped byte", flipped},
      {"offset out of bounds", resealed(out_of_bounds)},
      {"string table not ended", resealed(not_terminated)},
      {"count beyond the file", resealed(huge_count)},
      {"line not UTF-8", resealed(bad_line)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(
        g_file_set_contents(cache_.c_str(), c.content.data(), gssize(c.content.size()), nullptr));
    // The cache is first read directly, where a refused file must leave no page behind, not even
    // the good records before the fault. The loader then has to read the six pages, deliver the
    // full list and put a valid cache in place of the bad one.
    std::vector<SymbolsCachedPage> pages;
    EXPECT_EQ(symbols_cache_load(cache_.c_str(), &pages), -1);
    EXPECT_TRUE(pages.empty());
    TestLoad load;
    test_load(load, {}, {tree_.path("man")}, cache_);
    EXPECT_EQ(load.stats.cache_pages, 0u);
    EXPECT_EQ(load.stats.pages_read, 6u);
    EXPECT_EQ(load.stats.cache_written, 1);
    EXPECT_EQ(lines(load), all());
    EXPECT_EQ(symbols_cache_load(cache_.c_str(), &pages), 0) << "rebuilt";
    EXPECT_EQ(pages.size(), 6u);
  }
  /* A cache that is a directory, or cannot be written, costs the pages only. */
  g_unlink(cache_.c_str());
  // A directory now stands where the cache file should be. The load still has to deliver its
  // lines, and the trouble may cost one message.
  g_mkdir_with_parents(cache_.c_str(), 0700);
  TestLoad blocked;
  StderrCapture capture;
  test_load(blocked, {}, {tree_.path("man")}, cache_);
  EXPECT_EQ(test_lines(capture.text()), 1)
      << "the cache set aside, or the one that cannot be written";
  EXPECT_EQ(lines(blocked), all());
}

/* What stands where the cache should be and is no file the loader wrote:
 * set aside with one line, never waited on nor read without end, and a new
 * cache is written in its place. */
TEST_F(SymbolsCache, WhatIsNoFileOrTooLargeIsSetAside) {
  // Each row makes something at the cache's path that must be judged before it is read. Opening a
  // FIFO for reading waits until there is a writer, and /dev/zero has no end, so a loader that
  // just opened and read the path would hang and run into the time limit of test_load.
  const struct {
    const char *label;
    std::function<void(const std::string &)> make;
    const char *what;
  } cases[] = {
      {"a FIFO with no writer",
       [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to a device that never ends",
       [](const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
       "not a regular file"},
      {"a directory", [](const std::string &path) { ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0); },
       "not a regular file"},
      /* Sparse: larger than the limit without taking the room. */
      {"a file past the limit",
       [](const std::string &path) {
         // One byte more than the limit, which the message gives as 268435456 bytes, or 256 MiB.
         // truncate extends the empty file without writing data.
         ASSERT_EQ(truncate(tree_path_created(path).c_str(), off_t(SYMBOLS_CACHE_MAX_BYTES) + 1),
                   0);
       },
       "larger than 268435456 bytes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    g_autofree char *dir = g_path_get_dirname(cache_.c_str());
    // The cache's directory has to exist before something can be put in it; in a normal load the
    // loader would make it.
    g_mkdir_with_parents(dir, 0700);
    c.make(cache_);
    const std::string aside = cache_ + ".broken";
    TestLoad load;
    {
      StderrCapture capture;
      test_load(load, {}, {tree_.path("man")}, cache_);
      EXPECT_EQ(capture.text(),
                "hintor: " + cache_ + ": " + c.what + "; set aside as " + aside + "\n");
    }
    EXPECT_EQ(load.stats.pages_read, 6u);
    EXPECT_EQ(load.stats.cache_written, 1);
    EXPECT_EQ(lines(load), all());
    GStatBuf info;
    // lstat looks at the entry itself. With stat the link to /dev/zero would be followed, and the
    // test would learn about the device and not about the link that was moved.
    EXPECT_EQ(g_lstat(aside.c_str(), &info), 0) << "set aside";
    std::vector<SymbolsCachedPage> pages;
    EXPECT_EQ(symbols_cache_load(cache_.c_str(), &pages), 0) << "written in its place";
    EXPECT_EQ(pages.size(), 6u);
    // g_remove also takes an empty directory, which one of the rows leaves under this name. Both
    // names have to be free again before the next row makes its own.
    g_remove(aside.c_str());
    g_unlink(cache_.c_str());
  }
}

TEST(SymbolsCacheFile, RoundTrip) {
  TestTree tree;
  std::string path = tree.path("sub/dir/cache");
  // The values sit at the edges of the fields: a time before 1970, the largest count of
  // nanoseconds, the largest size, and paths and lines beyond ASCII. The empty line matters too,
  // as a page without a description can then be remembered like the others.
  std::vector<SymbolsCachedPage> pages = {
      {"/usr/share/man/man1/ls.1.gz", 1700000000, 123456789, 4096, "ls - list"},
      {"/usr/share/man/man1/none.1", -5, 0, 0, ""},
      {"/p/\xc3\xa9t\xc3\xa9.1", 1, 999999999, UINT64_MAX, "\xc3\xa9t\xc3\xa9 - summer"},
  };
  ASSERT_EQ(symbols_cache_save(path.c_str(), pages), 0);
  std::vector<SymbolsCachedPage> back;
  ASSERT_EQ(symbols_cache_load(path.c_str(), &back), 0);
  ASSERT_EQ(back.size(), pages.size());
  for (size_t i = 0; i < pages.size(); i++) {
    EXPECT_EQ(back[i].path, pages[i].path);
    EXPECT_EQ(back[i].mtime_sec, pages[i].mtime_sec);
    EXPECT_EQ(back[i].mtime_nsec, pages[i].mtime_nsec);
    EXPECT_EQ(back[i].size, pages[i].size);
    EXPECT_EQ(back[i].line, pages[i].line);
  }
  // The vector still holds the three pages from before. A failed load must empty it, or a caller
  // could take old pages for the result.
  EXPECT_EQ(symbols_cache_load(tree.path("missing").c_str(), &back), -1);
  EXPECT_TRUE(back.empty());
  g_autofree char *default_path = symbols_cache_default_path();
  g_autofree char *expected =
      g_build_filename(g_get_user_cache_dir(), "hintor", "manual-descriptions.cache", nullptr);
  EXPECT_STREQ(default_path, expected);
}

TEST(SymbolsLoader, BigBookArrivesInBoundedBatches) {
  TestTree tree;
  std::string keywords;
  for (int i = 0; i < 20000; i++)
    keywords += "<keyword type=\"function\" name=\"big_function_" + std::to_string(i) +
                " ()\" link=\"big.html#big-function-" + std::to_string(i) + "\"/>\n";
  tree.file("books/big/big.devhelp2", test_devhelp2("big", "Big", keywords));
  tree.file("books/small/small.devhelp2",
            test_devhelp2("small", "Small",
                          "<keyword type=\"function\" name=\"big_function_1 ()\" "
                          "link=\"s.html#x\"/>\n"));
  // A directory without an index and a hidden one stand beside the books. Neither may add an entry
  // to the total below.
  tree.file("books/notabook/readme.txt", "no index here");
  tree.file("books/.hidden/.hidden.devhelp2", test_devhelp2(".hidden", "Hidden", ""));
  TestLoad load;
  // The same root is given twice and two threads are asked for. The total of 20,001 is the 20,000
  // functions of the big book and the one of the small book, so neither the repeated root nor the
  // threads may double anything.
  test_load(load, {tree.path("books"), tree.path("books")}, {}, "", 2);
  EXPECT_EQ(symbols_index_size(load.index), 20001u) << "a root listed twice is read once";
  ASSERT_GE(load.sizes.size(), 3u) << "the big book comes in several batches";
  // The difference of neighbouring sizes is what one delivery added. Keeping it within
  // SYMBOLS_BATCH_ENTRIES bounds the work done in one turn of the main loop.
  for (size_t i = 1; i < load.sizes.size(); i++)
    EXPECT_LE(load.sizes[i] - load.sizes[i - 1], SYMBOLS_BATCH_ENTRIES);
  EXPECT_EQ(load.stats.books, 3u);
  /* Still one book: its entries rank as one, and it can be preferred. */
  std::string small = tree.path("books/small");
  std::vector<std::string> names =
      test_search(load.index, "big_function_1", SYMBOLS_CLASS_API, small.c_str(), 2);
  // big_function_1 is in both books with the same spelling. The names cannot show which came
  // first, so the hits are fetched again and the first one's book is compared.
  ASSERT_EQ(names.size(), 2u);
  SymbolsHit hits[2];
  symbols_index_search(load.index, "big_function_1", SYMBOLS_CLASS_API, small.c_str(), hits, 2);
  SymbolsEntry first;
  symbols_index_entry(load.index, hits[0].entry, &first);
  EXPECT_STREQ(first.book_name, "small");
  // The directory maps to one book number however many batches the book came in, and an unknown
  // directory gives -1.
  EXPECT_EQ(symbols_index_book(load.index, tree.path("books/big").c_str()),
            symbols_index_book(load.index, tree.path("books/big").c_str()));
  EXPECT_GE(symbols_index_book(load.index, tree.path("books/big").c_str()), 0);
  EXPECT_EQ(symbols_index_book(load.index, tree.path("books/none").c_str()), -1);
  EXPECT_EQ(test_search(load.index, "big_function_19999", SYMBOLS_CLASS_API, nullptr, 1),
            std::vector<std::string>({"big_function_19999"}));
}

TEST(SymbolsLoader, FreedWhileReadingStopsCleanly) {
  TestTree tree;
  // Forty books of 500 symbols each are 20,000 entries, meant to keep the two threads busy when
  // the first batch has arrived and the loader is freed.
  for (int b = 0; b < 40; b++) {
    std::string keywords;
    for (int i = 0; i < 500; i++)
      keywords += "<keyword type=\"function\" name=\"f" + std::to_string(b) + "_" +
                  std::to_string(i) + " ()\" link=\"p.html\"/>\n";
    std::string name = "b" + std::to_string(b);
    tree.file("books/" + name + "/" + name + ".devhelp2", test_devhelp2(name, name, keywords));
  }
  const char *roots[] = {nullptr, nullptr};
  std::string books = tree.path("books");
  roots[0] = books.c_str();
  SymbolsSources sources = {roots, nullptr, nullptr, 2};
  SymbolsIndex *index = symbols_index_new();
  SymbolsLoader *loader = symbols_loader_start(index, &sources, nullptr, nullptr);
  test_run_until([&] { return symbols_index_size(index) > 0; }, 10000);
  symbols_loader_free(loader);
  size_t size = symbols_index_size(index);
  // Running the loop once more gives a delivery that was already queued the chance to show itself.
  // The size must not change, and the index is freed after that, when nothing can write to it any
  // more.
  test_run_for(50);
  EXPECT_EQ(symbols_index_size(index), size) << "nothing arrives after the loader is gone";
  symbols_index_free(index);
}

// The callback needs the loader's pointer to free it, and finds it here. A null loader means that
// the callback has run, which the test waits for.
struct TestSelfFreeing {
  SymbolsLoader *loader = nullptr;
  int calls = 0;
};

TEST(SymbolsLoader, MayBeFreedFromItsCallback) {
  TestTree tree;
  tree.file("books/one/one.devhelp2",
            test_devhelp2("one", "One", "<keyword name=\"one ()\" link=\"one.html\"/>\n"));
  std::string books = tree.path("books");
  const char *roots[] = {books.c_str(), nullptr};
  SymbolsSources sources = {roots, nullptr, nullptr, 1};
  SymbolsIndex *index = symbols_index_new();
  TestSelfFreeing state;
  // The pointer is stored when the start function returns, so this relies on the callback coming
  // later, from the main loop. Called from inside the start function it would find a null loader,
  // and the assignment would then overwrite its mark.
  state.loader = symbols_loader_start(
      index, &sources,
      [](SymbolsIndex *, int, void *data) {
        auto *self = static_cast<TestSelfFreeing *>(data);
        self->calls++;
        symbols_loader_free(self->loader);
        self->loader = nullptr;
      },
      &state);
  EXPECT_TRUE(test_run_until([&] { return state.loader == nullptr; }));
  test_run_for(50);
  // After the loader has been freed from within its callback, no second call may follow. The one
  // entry is in the index because the batch is appended before the callback runs.
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(symbols_index_size(index), 1u);
  symbols_index_free(index);
}

TEST(SymbolsLoader, NoRootsIsDoneAtOnce) {
  TestLoad load;
  test_load(load, {"/nonexistent/books"}, {"/nonexistent/man"}, "");
  EXPECT_EQ(symbols_index_size(load.index), 0u);
  // Roots that do not exist still end in one call, with an empty index and done set. A caller
  // waiting for the end is thus not left waiting.
  EXPECT_EQ(load.sizes, std::vector<size_t>({0}));
}

/* A plain ranking of every entry, written from the rules rather than from
 * the index's code, to hold the search to. */
struct ReferenceEntry {
  uint32_t id;
  std::string name, key; /* key: the name, or the page name of a description */
  bool deprecated, manual;
  int book;
  size_t chars;
  std::string book_dir;
};

// Tells whether a word begins at position i. Starts are the first character, a letter or digit
// after a sign, a capital after a small letter, a change between digit and letter, and the last
// capital of a run when a small letter follows. In "HTMLtree" the small t is no start, but in
// "HTMLWindow" the W is. In "x11new" the starts are at 0, 1 and 3.
bool reference_is_start(const std::string &s, size_t i) {
  auto alnum = [](char c) { return g_ascii_isalnum(c); };
  if (i == 0)
    return true;
  char p = s[i - 1], c = s[i];
  if (!alnum(c))
    return false;
  if (!alnum(p))
    return true;
  if (g_ascii_islower(p) && g_ascii_isupper(c))
    return true;
  if (g_ascii_isdigit(p) != g_ascii_isdigit(c))
    return true;
  return g_ascii_isupper(p) && g_ascii_isupper(c) && i + 1 < s.size() && g_ascii_islower(s[i + 1]);
}

/* Whether q splits into pieces, each found at a word start of s after the
 * one before. */
bool reference_words(const std::string &orig, const std::string &s, const std::string &q,
                     size_t from_q, size_t from_s) {
  // Tries all ways to cut q into pieces and goes back when one fails. For "wshow" in
  // "gtk_widget_show", w matches at 4; the next letter there is i and not s, so the rest starts
  // anew and finds "show" at 11. The word starts are taken from orig, because s may have been put
  // in lower case and lost its capitals; both have the same length.
  if (from_q == q.size())
    return true;
  for (size_t start = from_s; start < s.size(); start++) {
    if (!reference_is_start(orig, start))
      continue;
    for (size_t len = 1; from_q + len <= q.size() && start + len <= s.size(); len++) {
      if (s[start + len - 1] != q[from_q + len - 1])
        break;
      if (reference_words(orig, s, q, from_q + len, start + len))
        return true;
    }
  }
  return false;
}

// Lowers ASCII letters only, byte by byte. Lengths and positions stay the same, so the name in
// lower case can be read side by side with the original.
std::string reference_lower(std::string s) {
  for (char &c : s)
    c = g_ascii_tolower(c);
  return s;
}

std::vector<uint32_t> reference_search(const std::vector<ReferenceEntry> &entries,
                                       const std::string &query, unsigned classes, int preferred,
                                       size_t limit, const std::vector<bool> *books = nullptr) {
  std::vector<std::string> words;
  std::string word;
  // The space added at the end closes the last word, so no extra step is needed after the loop.
  // Runs of spaces leave empty words, which are dropped.
  for (char c : query + " ") {
    if (c == ' ') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.empty())
    return {};
  // One capital anywhere in the query makes the whole search keep to case: "Window" does not match
  // window, while "window" matches both.
  bool with_case =
      std::any_of(query.begin(), query.end(), [](char c) { return g_ascii_isupper(c); });
  std::string whole;
  for (const std::string &w : words)
    whole += (whole.empty() ? "" : " ") + w;
  auto form = [&](const std::string &s) { return with_case ? s : reference_lower(s); };
  struct Ranked {
    int tier;
    bool deprecated;
    size_t chars;
    bool other_book;
    std::string key;
    std::string book_dir;
    uint32_t id;
  };
  std::vector<Ranked> ranked;
  for (const ReferenceEntry &e : entries) {
    if ((classes & (e.manual ? SYMBOLS_CLASS_MANUAL : SYMBOLS_CLASS_API)) == 0)
      continue;
    // No list means that all books are searched. With a list, a book whose number lies past its
    // end counts as not chosen, so the list need not be as long as the number of books.
    if (books != nullptr && (e.book < 0 || size_t(e.book) >= books->size() || !(*books)[e.book]))
      continue;
    std::string key = form(e.key), name = form(e.name);
    // Tiers are numbered from 0 for exact to 3 for substring, and 4 means no match. Exact and
    // prefix compare the whole query with the key; the other two take the words one by one against
    // the full name, in any order.
    int tier = 4;
    if (key == form(whole))
      tier = 0;
    else if (key.compare(0, whole.size(), form(whole)) == 0)
      tier = 1;
    else {
      tier = 2;
      for (const std::string &w : words) {
        if (reference_words(e.name, name, form(w), 0, 0))
          continue;
        // The worst word decides. Once one is found merely inside a word, the maximum keeps the
        // tier at 3 even if later words match at word starts. A word that is not found at all sets
        // 4 and ends the loop.
        tier = name.find(form(w)) != std::string::npos ? std::max(tier, 3) : 4;
        if (tier == 4)
          break;
      }
    }
    if (tier < 4)
      ranked.push_back({tier, e.deprecated, e.chars, e.book != preferred, reference_lower(e.key),
                        e.book_dir, e.id});
  }
  // The first difference decides. The id comes last and differs between entries, which makes the
  // order complete, so the sort has one possible result and can be compared position by position.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
    if (a.tier != b.tier)
      return a.tier < b.tier;
    if (a.deprecated != b.deprecated)
      return !a.deprecated;
    if (a.chars != b.chars)
      return a.chars < b.chars;
    if (a.other_book != b.other_book)
      return !a.other_book;
    if (a.key != b.key)
      return a.key < b.key;
    if (a.book_dir != b.book_dir)
      return a.book_dir < b.book_dir;
    return a.id < b.id;
  });
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < ranked.size() && i < limit; i++)
    ids.push_back(ranked[i].id);
  return ids;
}

TEST(SymbolsSearch, SameHitsAsAPlainRankingOfEveryEntry) {
  /* Many names made of few words, so that every tier has many hits and the
   * ranking's ties and early ends are all exercised. */
  static const char *const words[] = {"get",  "set", "show", "widget", "Window", "text",
                                      "list", "dir", "new",  "x11",    "HTML",   "tree"};
  // The seed is fixed, so each run makes the same names and a failure can be repeated.
  std::mt19937 random(7);
  TestTree tree;
  for (int b = 0; b < 3; b++) {
    std::string keywords;
    std::set<std::string> seen;
    for (int i = 0; i < 700; i++) {
      std::string name;
      int n = 1 + int(random() % 4);
      for (int w = 0; w < n; w++) {
        std::string part = words[random() % G_N_ELEMENTS(words)];
        // The first word gets no separator. After that one in three is joined directly, which
        // creates word starts by capitals and digits alone, and the others are parted by an
        // underscore or a hyphen in equal shares.
        name += (w == 0 || random() % 3 == 0 ? "" : random() % 2 ? "_" : "-") + part;
      }
      // Names are unique within a book, but the three books are drawn from the same words and may
      // share names. Such names give ties that the preferred book or the directory has to settle.
      if (!seen.insert(name).second)
        continue;
      keywords += "<keyword type=\"function\" name=\"" + name + "\" link=\"p.html#" +
                  std::to_string(i) + "\"" + (random() % 7 == 0 ? " deprecated=\"\"" : "") + "/>\n";
    }
    std::string book = "book" + std::to_string(b);
    tree.file("books/" + book + "/" + book + ".devhelp2", test_devhelp2(book, book, keywords));
  }
  for (int p = 0; p < 300; p++) {
    std::string page = std::string(words[random() % 6]) + std::to_string(p);
    std::string line;
    for (int w = 0; w < 4; w++)
      line += std::string(" ") + words[random() % G_N_ELEMENTS(words)];
    tree.file("man/man1/" + page + ".1", ".SH NAME\n" + page + " \\-" + line + "\n");
  }
  TestLoad load;
  test_load(load, {tree.path("books")}, {tree.path("man")}, "", 3);
  ASSERT_GT(symbols_index_size(load.index), 1500u);

  std::vector<ReferenceEntry> entries;
  for (uint32_t id = 0; id < symbols_index_size(load.index); id++) {
    SymbolsEntry e;
    symbols_index_entry(load.index, id, &e);
    bool manual = e.kind == SYMBOLS_KIND_MANUAL;
    // For manual pages the key is the page name, which is held in detail, and for symbols it is
    // the name itself. A wrong choice here would change which hits count as exact or prefix.
    entries.push_back({id, e.name, manual ? e.detail : e.name, e.deprecated != 0, manual,
                       symbols_index_book(load.index, e.book_dir), strlen(e.name), e.book_dir});
  }
  std::string preferred_dir = tree.path("books/book1");
  int preferred = symbols_index_book(load.index, preferred_dir.c_str());
  ASSERT_GE(preferred, 0);

  // Each text is searched at every length, as if typed letter by letter. The list mixes capitals,
  // several words, initials, matches in the middle of words and texts that soon find nothing.
  static const char *const typed[] = {
      "show_widget", "wshow",       "gsw",  "Window",     "winDOW",     "list dir",
      "HTMLtree",    "x11",         "et_t", "new widget", "dir-list x", "widgetwin",
      "tree HTML",   "show_x11new", "sw",   "htmlt",      "sdwt",       "tlnw",
      "e_t",         "i_w",         "dt",   "gx11",       "wtree",      "nhtml"};
  /* Each state keeps its trail from keystroke to keystroke; small limits end
   * walks early, in the middle of what the last keystroke kept. */
  const unsigned classes[] = {SYMBOLS_CLASS_ALL, SYMBOLS_CLASS_API,    SYMBOLS_CLASS_MANUAL,
                              SYMBOLS_CLASS_API, SYMBOLS_CLASS_ALL,    SYMBOLS_CLASS_ALL,
                              SYMBOLS_CLASS_ALL, SYMBOLS_CLASS_MANUAL, SYMBOLS_CLASS_API,
                              SYMBOLS_CLASS_ALL};
  // One column belongs to one search state across all these tables. A limit of 0 stands for a
  // state whose limit and classes change from key to key, to show that a kept trail is not used
  // for a search it does not fit.
  const size_t limits[] = {10, 60, 25, 2, 1, 0, 10, 3, 25, 0, 10, 40, 3, 10};
  /* Between keys, the last walk completed as the Search tab does it: rows
   * a call, and how many calls (0: until none are left). */
  const size_t slices[] = {0, 0, 0, 0, 0, 0, 64, 1, 5000, 100, 0, 64, 0, 1};
  const int calls[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
  /* The books searched, as a scope names them: bit i for the i-th book by
   * directory (book0, book1, book2, the manual section); 0 for all. */
  const unsigned scoped[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 1, 1 << 0 | 1 << 2, 1 << 3, 1 << 2};
  const unsigned classes_more[] = {SYMBOLS_CLASS_ALL, SYMBOLS_CLASS_API, SYMBOLS_CLASS_ALL,
                                   SYMBOLS_CLASS_ALL};
  constexpr int n_states = int(G_N_ELEMENTS(limits));
  static_assert(G_N_ELEMENTS(slices) == n_states && G_N_ELEMENTS(calls) == n_states &&
                    G_N_ELEMENTS(classes) + G_N_ELEMENTS(classes_more) == n_states &&
                    G_N_ELEMENTS(scoped) == n_states,
                "one column a state");
  // A map by directory gives the books in a fixed order, whatever numbers they received while
  // threads were loading. The bits of scoped refer to this order; the manual section is last,
  // since "books" sorts before "man".
  std::map<std::string, int> book_by_dir;
  for (const ReferenceEntry &e : entries)
    book_by_dir[e.book_dir] = e.book;
  std::vector<int> book_ids;
  for (const auto &[dir, book] : book_by_dir)
    book_ids.push_back(book);
  ASSERT_EQ(book_ids.size(), 4u) << "three books and one manual section";
  std::vector<std::vector<bool>> books_of(n_states);
  for (int s = 0; s < n_states; s++)
    for (size_t i = 0; i < book_ids.size(); i++)
      if ((scoped[s] >> i) & 1) {
        // The list is indexed by book number, so it grows just far enough for the highest number
        // chosen. States with 0 in scoped keep an empty list, which is not passed on: an empty
        // list would mean no book and a null pointer means all.
        if (books_of[s].size() <= size_t(book_ids[i]))
          books_of[s].resize(size_t(book_ids[i]) + 1, false);
        books_of[s][size_t(book_ids[i])] = true;
      }
  SymbolsSearch *states[n_states];
  for (SymbolsSearch *&state : states)
    state = symbols_search_new();
  for (const char *query : typed) {
    std::string q = query;
    for (size_t k = 1; k <= q.size(); k++) {
      std::string prefix = q.substr(0, k);
      for (int s = 0; s < n_states; s++) {
        /* The last state serves searches of every size and class in turn. */
        size_t limit = limits[s] != 0 ? limits[s] : k % 2 == 0 ? 2 : 40;
        unsigned base = size_t(s) < G_N_ELEMENTS(classes)
                            ? classes[s]
                            : classes_more[size_t(s) - G_N_ELEMENTS(classes)];
        unsigned cls = limits[s] != 0 ? base : k % 3 == 0 ? unsigned(SYMBOLS_CLASS_API) : base;
        const std::vector<bool> *books = scoped[s] != 0 ? &books_of[s] : nullptr;
        SCOPED_TRACE("\"" + prefix + "\" class " + std::to_string(cls) + " limit " +
                     std::to_string(limit) + " books " + std::to_string(scoped[s]));
        std::vector<uint32_t> expected =
            reference_search(entries, prefix, cls, preferred, limit, books);
        std::vector<SymbolsHit> hits(limit);
        size_t n = symbols_search_run_books(states[s], load.index, prefix.c_str(), cls, books,
                                            preferred_dir.c_str(), hits.data(), limit);
        // The ids are copied before the second search below, which writes into the same buffer.
        std::vector<uint32_t> got;
        for (size_t i = 0; i < n; i++)
          got.push_back(hits[i].entry);
        ASSERT_EQ(got, expected);
        size_t fresh = symbols_search_run_books(nullptr, load.index, prefix.c_str(), cls, books,
                                                preferred_dir.c_str(), hits.data(), limit);
        ASSERT_EQ(fresh, n) << "a state gives the hits a fresh search gives";
        // Between two keys the state may go on with the walk that the limit cut short, so many
        // rows a call. A return of 0 means that nothing is left. The next key then starts from a
        // trail that is complete or half done, and in both cases it must give the hits of the
        // reference.
        if (slices[s] != 0)
          for (int c = 0; calls[s] == 0 || c < calls[s]; c++)
            if (symbols_search_complete(states[s], load.index, slices[s]) == 0)
              break;
      }
    }
  }
  for (SymbolsSearch *state : states)
    symbols_search_free(state);
}

TEST(SymbolsSearch, StateFollowsTheIndexAsItGrows) {
  SymbolsIndex *index = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      index);
  symbols_sink_begin_book(sink, "a", "A", "/books/a");
  SymbolsRecord record;
  record.link = "a.html";
  record.name = "alpha_beta";
  symbols_sink_add(sink, &record);
  // Flushing hands over the batch at once while the sink stays open, so the index can grow in two
  // steps with a search in between.
  symbols_sink_flush(sink);
  SymbolsSearch *state = symbols_search_new();
  SymbolsHit hits[5];
  // The state now remembers the rows that match "bet". "beta" extends it, so a search that
  // narrowed those rows alone would miss gamma_beta, which arrives in between.
  EXPECT_EQ(symbols_search_run(state, index, "bet", SYMBOLS_CLASS_ALL, nullptr, hits, 5), 1u);
  record.name = "gamma_beta";
  symbols_sink_add(sink, &record);
  symbols_sink_flush(sink);
  EXPECT_EQ(symbols_search_run(state, index, "beta", SYMBOLS_CLASS_ALL, nullptr, hits, 5), 2u)
      << "what came in since the last keystroke is searched too";
  symbols_search_free(state);
  symbols_sink_free(sink);
  symbols_index_free(index);
}

TEST(SymbolsIndex, StringsStayPutAsTheIndexGrows) {
  SymbolsIndex *index = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      index);
  symbols_sink_begin_book(sink, "a", "", "/books/a");
  SymbolsRecord record;
  record.link = "a.html";
  record.name = "first_name";
  symbols_sink_add(sink, &record);
  symbols_sink_flush(sink);
  SymbolsEntry first;
  symbols_index_entry(index, 0, &first);
  // The pointer goes into the index's own memory. It is read again after 60,000 more entries to
  // show that growth does not move or free strings that were handed out.
  const char *name = first.name;
  EXPECT_STREQ(first.book_title, "a") << "a book without a title goes by its name";
  for (int i = 0; i < 60000; i++) {
    // The 60 extra letters make the names alone more than 3,600,000 bytes, so the index has to
    // enlarge its storage many times, and the lower bound on its memory follows from the same
    // figure.
    record.name = "name_" + std::to_string(i) + std::string(60, 'x');
    symbols_sink_add(sink, &record);
  }
  symbols_sink_free(sink);
  EXPECT_EQ(symbols_index_size(index), 60001u);
  EXPECT_STREQ(name, "first_name");
  EXPECT_GT(symbols_index_memory(index), 60000u * 60);
  // Trimming gives back spare memory, and the last name added must still be found afterwards.
  symbols_index_trim(index);
  EXPECT_EQ(test_search(index, "name_59999", SYMBOLS_CLASS_API, nullptr, 1).size(), 1u);
  symbols_index_free(index);
}

TEST(SymbolsSink, RecordsAreCleanedAndDeduplicated) {
  // The batches are collected here and not appended at once, so the test can look at one before an
  // index gets it.
  std::vector<SymbolsBatch *> batches;
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        static_cast<std::vector<SymbolsBatch *> *>(data)->push_back(batch);
      },
      &batches);
  SymbolsRecord record;
  record.name = "orphan";
  record.link = "a.html";
  // The result says whether the record was taken: 1 for added and 0 for refused. A record needs a
  // book, a name that is more than white space, and a link of at most SYMBOLS_LINK_MAX characters.
  // Repeats are judged by name and link together, so the same name with another link counts as
  // new.
  EXPECT_EQ(symbols_sink_add(sink, &record), 0) << "no book begun";
  symbols_sink_begin_book(sink, "b", "B", "/books/b");
  EXPECT_EQ(symbols_sink_add(sink, &record), 1);
  EXPECT_EQ(symbols_sink_add(sink, &record), 0) << "the same name and link again";
  record.link = "b.html";
  EXPECT_EQ(symbols_sink_add(sink, &record), 1) << "the same name elsewhere";
  record.name = "  \t\n ";
  EXPECT_EQ(symbols_sink_add(sink, &record), 0) << "no name";
  record.name = "long";
  record.link = std::string(SYMBOLS_LINK_MAX + 1, 'a');
  EXPECT_EQ(symbols_sink_add(sink, &record), 0) << "an overlong link";
  symbols_sink_free(sink);
  // Two records do not fill a batch, so nothing is delivered before the sink is freed, and then
  // they come together.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(symbols_batch_size(batches[0]), 2u);
  SymbolsIndex *index = symbols_index_new();
  // The batch passes to the index, and the test does not free it. A null batch is ignored, as the
  // unchanged size shows.
  symbols_index_append(index, batches[0]);
  symbols_index_append(index, nullptr);
  EXPECT_EQ(symbols_index_size(index), 2u);
  symbols_index_free(index);
}

} // namespace

namespace {

/* Books of two kinds and manual pages of one name in several sections, for
 * the notations developers type. */
class SymbolsNotation : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // GtkWidget and gtk_widget_show are in a gtk-doc book and in a gi-docgen book, which lets the
    // dotted notations show a preference for the book that maps them. printf and passwd stand in
    // several manual sections, among them 1ssl, a subsection of 1.
    tree_ = new TestTree();
    tree_->file("books/gtk3/gtk3.devhelp2", test_devhelp2("gtk3", "GTK 3 Reference Manual", R"X(
<keyword type="function" name="gtk_widget_show ()" link="GtkWidget.html#gtk-widget-show"/>
<keyword type="function" name="gtk_widget_show_all ()" link="GtkWidget.html#gtk-widget-show-all"/>
<keyword type="function" name="gtk_list_box_new ()" link="GtkListBox.html#gtk-list-box-new"/>
<keyword type="struct" name="struct GtkWidget" link="GtkWidget.html#GtkWidget-struct"/>
)X"));
    tree_->file("books/glib/index.json", R"X({
 "meta": {"ns": "GLib", "version": "2.76", "generator": "gi-docgen"},
 "symbols": [
  {"type": "record", "name": "HashTable", "ctype": "GHashTable"},
  {"type": "type_func", "name": "insert", "type_name": "HashTable", "ident": "g_hash_table_insert"},
  {"type": "function", "name": "malloc", "ident": "g_malloc"}
 ]
})X");
    tree_->file("books/gtk4/index.json", R"X({
 "meta": {"ns": "Gtk", "version": "4.8", "generator": "gi-docgen"},
 "symbols": [
  {"type": "class", "name": "Widget", "ctype": "GtkWidget"},
  {"type": "method", "name": "show", "type_name": "Widget", "ident": "gtk_widget_show"},
  {"type": "property", "name": "visible", "type_name": "Widget"}
 ]
})X");
    tree_->file("man/man3/printf.3",
                ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output conversion\n");
    tree_->file("man/man1/printf.1", ".TH PRINTF 1\n.SH NAME\nprintf \\- format and print data\n");
    tree_->file("man/man1/passwd.1", ".TH PASSWD 1\n.SH NAME\npasswd \\- change user password\n");
    tree_->file("man/man5/passwd.5", ".TH PASSWD 5\n.SH NAME\npasswd \\- the password file\n");
    tree_->file("man/man1ssl/passwd.1ssl",
                ".TH PASSWD 1SSL\n.SH NAME\nopenssl-passwd, passwd \\- compute password hashes\n");
    tree_->file("man/man1/ls.1", ".TH LS 1\n.SH NAME\nls \\- list directory contents\n");
    tree_->file("man/man2/open.2",
                ".TH OPEN 2\n.SH NAME\nopen \\- open and possibly create a file\n");
    tree_->file("man/man3/std::vector.3cxx",
                ".TH std::vector 3cxx\n.SH NAME\nstd::vector \\- A standard container\n");
    load_ = new TestLoad();
    test_load(*load_, {tree_->path("books")}, {tree_->path("man")});
  }
  static void TearDownTestSuite() {
    delete load_;
    delete tree_;
  }
  /* The hits as "name [book]". */
  static std::vector<std::string> hits(const char *typed, size_t limit = 10) {
    // A new state for each query keeps the cases independent of their order. The book's name is
    // added to the hit because many expected names are in two books or sections and would look the
    // same without it.
    std::vector<SymbolsHit> found(limit);
    SymbolsSearch *state = symbols_search_new();
    size_t n = symbols_query_run(state, load_->index, typed, SYMBOLS_CLASS_ALL, nullptr,
                                 found.data(), limit);
    symbols_search_free(state);
    std::vector<std::string> out;
    for (size_t i = 0; i < n; i++) {
      SymbolsEntry entry;
      EXPECT_EQ(symbols_index_entry(load_->index, found[i].entry, &entry), 0);
      out.push_back(std::string(entry.name) + " [" + entry.book_name + "]");
    }
    return out;
  }
  static TestTree *tree_;
  static TestLoad *load_;
};

TestTree *SymbolsNotation::tree_ = nullptr;
TestLoad *SymbolsNotation::load_ = nullptr;

TEST_F(SymbolsNotation, WhatDevelopersTypeFindsItsPageFirst) {
  // When total is 0 the meaning depends on first: with names in it more hits may follow, and with
  // none the search must find nothing. The checks after the search follow this rule.
  struct Case {
    const char *typed;
    std::vector<std::string> first; /* the first hits, in order */
    size_t total;                   /* every hit, or 0 for at least the first */
  };
  // A section in parentheses is binding, so "printf(9)" finds nothing. After a space the number is
  // a section only if the index holds it: "printf 3" gives one page, while "printf 9" is searched
  // as two words. Dotted names come first from the book whose gi-docgen index maps them, then by
  // the C name that they spell, which is why gtk4 precedes gtk3 for "Gtk.Widget.show".
  const Case cases[] = {
      /* Manual pages by name and section. */
      {"printf(3)", {"printf - formatted output conversion [3]"}, 1},
      {"printf(1)", {"printf - format and print data [1]"}, 1},
      {"printf 3", {"printf - formatted output conversion [3]"}, 1},
      {"man:printf",
       {"printf - format and print data [1]", "printf - formatted output conversion [3]"},
       2},
      {"man:printf(3)", {"printf - formatted output conversion [3]"}, 1},
      {"MAN: ls", {"ls - list directory contents [1]"}, 1},
      {"ls(1)", {"ls - list directory contents [1]"}, 1},
      {"open(2)", {"open - open and possibly create a file [2]"}, 1},
      {"passwd(5)", {"passwd - the password file [5]"}, 1},
      /* A section takes in its subsections, as man does. */
      {"passwd(1)",
       {"passwd - change user password [1]",
        "openssl-passwd, passwd - compute password hashes [1ssl]"},
       2},
      {"passwd 1ssl", {"openssl-passwd, passwd - compute password hashes [1ssl]"}, 1},
      /* A section the index does not hold finds nothing in parentheses ... */
      {"printf(9)", {}, 0},
      /* ... and is ordinary text after a space. */
      {"printf 9", {}, 0},
      /* gi-docgen's names, as the book maps them, and by GObject's naming. */
      {"Gtk.Widget.show",
       {"gtk_widget_show [gtk4]", "gtk_widget_show [gtk3]", "gtk_widget_show_all [gtk3]"},
       3},
      {"Widget.show", {"gtk_widget_show [gtk4]"}, 0},
      {"GLib.HashTable.insert", {"g_hash_table_insert [glib]"}, 1},
      {"HashTable.insert", {"g_hash_table_insert [glib]"}, 1},
      {"GLib.malloc", {"g_malloc [glib]"}, 1},
      {"Gtk.ListBox.new", {"gtk_list_box_new [gtk3]"}, 1},
      {"Gtk.Widget:visible", {"GtkWidget:visible [gtk4]"}, 1},
      {"Gtk.Widget", {"GtkWidget [gtk4]", "GtkWidget [gtk3]"}, 0},
      {"Gtk.Widget.sh", {"gtk_widget_show [gtk3]", "gtk_widget_show [gtk4]"}, 0},
      /* C's own notation. */
      {"gtk_widget_show()", {"gtk_widget_show [gtk3]", "gtk_widget_show [gtk4]"}, 0},
      {"gtk_widget_show ()", {"gtk_widget_show [gtk3]", "gtk_widget_show [gtk4]"}, 0},
      {"struct GtkWidget", {"GtkWidget [gtk3]", "GtkWidget [gtk4]"}, 0},
      /* C++ names stand as they are. */
      {"std::vector", {"std::vector - A standard container [3]"}, 1},
      {"printf.h", {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> got = hits(c.typed);
    // Makes sure that there are enough hits before the next line takes that many from the front;
    // with fewer, the range would run past the end.
    ASSERT_GE(got.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(c.first.size())), c.first);
    if (c.total != 0 || c.first.empty()) {
      EXPECT_EQ(got.size(), c.total);
    }
  }
}

TEST_F(SymbolsNotation, DottedNamesAsCNames) {
  // A dotted name that ends in a small-letter part becomes a C function: each capital word is
  // parted by an underscore, so ListBox gives list_box and GLContext gives gl_context. Ending in a
  // type, the parts are joined as they stand, and a property or signal keeps its colons. A
  // trailing dot, as in a name still being typed, is ignored. An empty answer means that the text
  // is not such a name, as with printf.h, a single word or an empty part.
  const std::pair<const char *, const char *> cases[] = {
      {"Gtk.Widget.show", "gtk_widget_show"},
      {"Widget.show", "widget_show"},
      {"Gtk.ListBox.new", "gtk_list_box_new"},
      {"Gdk.GLContext.make_current", "gdk_gl_context_make_current"},
      {"Gtk.Widget", "GtkWidget"},
      {"Gtk.Widget.", "GtkWidget"},
      {"Gtk.Widget:visible", "GtkWidget:visible"},
      {"Gtk.Widget::destroy", "GtkWidget::destroy"},
      {"printf.h", ""},
      {"Gtk", ""},
      {"Gtk..show", ""},
      {"Gtk.Widget:", ""},
      {"Ä.b", ""},
      {"", ""},
  };
  for (const auto &[dotted, c_name] : cases)
    EXPECT_EQ(symbols_query_c_name(dotted), c_name) << dotted;
}

} // namespace

namespace {

/* An index of 10,000 books of two symbols each, all of release 1.0 but
 * b7 and b8 of 2.0, and a manual section "3". */
SymbolsIndex *test_many_books() {
  SymbolsIndex *index = symbols_index_new();
  SymbolsSink *sink = symbols_sink_new(
      [](SymbolsBatch *batch, void *data) {
        symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
      },
      index);
  // Ten thousand books of two symbols and one manual page give 20,001 entries. The names share
  // their first letter, so the query "b" matches all of them by prefix, and a scope has to pick a
  // few rows out of very many.
  for (int b = 0; b < 10000; b++) {
    std::string name = "b" + std::to_string(b);
    symbols_sink_begin_book(sink, name.c_str(), name.c_str(), ("/books/" + name).c_str(),
                            b == 7 || b == 8 ? "2.0" : "1.0");
    for (const char *symbol : {"_widget_show", "_init"}) {
      SymbolsRecord record;
      record.name = name + symbol;
      record.link = "index.html";
      // Both symbols of b8 are deprecated. Version 2.0 names b7 and b8, so their order within that
      // scope is settled by this flag.
      record.deprecated = b == 8;
      symbols_sink_add(sink, &record);
    }
  }
  // The manual section is entered as a book named 3 whose entry has the manual kind. The scope
  // tests use it to show that "man3:" reaches it, while "3:" is not taken for a book.
  symbols_sink_begin_book(sink, "3", "3", "/man/man3");
  SymbolsRecord page;
  page.kind = SYMBOLS_KIND_MANUAL;
  page.name = "b7 - a page";
  page.detail = "b7";
  page.link = "b7.3";
  symbols_sink_add(sink, &page);
  symbols_sink_free(sink);
  return index;
}

} // namespace

TEST(SymbolsScopes, PrefixesNarrowTheSearchOrAreText) {
  SymbolsIndex *index = test_many_books();
  struct Case {
    const char *typed;
    SymbolsScopeKind kind;
    const char *rest;
    std::vector<std::string> hits; /* the first hits, all of them when fewer than 4 */
  };
  // A prefix is a scope when it is one of the fixed words or names a book or a version in the
  // index, without regard to case. Otherwise the whole text is searched as typed. For "2.0: b" the
  // order is b7_init, b7_widget_show, b8_init, b8_widget_show: shorter names come first among
  // those in use, and the deprecated book follows. A scope with nothing after it finds nothing.
  const Case cases[] = {
      {"b7: show", SYMBOLS_SCOPE_BOOKS, "show", {"b7_widget_show"}},
      {"B7:show", SYMBOLS_SCOPE_BOOKS, "show", {"b7_widget_show"}},
      /* A version naming two books: both, the deprecated one last. */
      {"2.0: widget", SYMBOLS_SCOPE_BOOKS, "widget", {"b7_widget_show", "b8_widget_show"}},
      /* A version naming nearly every book. */
      {"1.0: b9999_init", SYMBOLS_SCOPE_BOOKS, "b9999_init", {"b9999_init"}},
      {"b7:", SYMBOLS_SCOPE_BOOKS, "", {}},
      /* A first letter: the prefix tier of every run, whose rows are of
       * other books but in the run of the one named. */
      {"b7: b", SYMBOLS_SCOPE_BOOKS, "b", {"b7_init", "b7_widget_show"}},
      {"b9999: b", SYMBOLS_SCOPE_BOOKS, "b", {"b9999_init", "b9999_widget_show"}},
      {"2.0: b",
       SYMBOLS_SCOPE_BOOKS,
       "b",
       {"b7_init", "b7_widget_show", "b8_init", "b8_widget_show"}},
      {"man3: b", SYMBOLS_SCOPE_MANUAL, "b", {"b7 - a page"}},
      {"desc: b", SYMBOLS_SCOPE_DESCRIPTIONS, "b", {"b7 - a page"}},
      {"man3: b7", SYMBOLS_SCOPE_MANUAL, "b7", {"b7 - a page"}},
      {"man: b7", SYMBOLS_SCOPE_MANUAL, "b7", {"b7 - a page"}},
      {"desc: b7", SYMBOLS_SCOPE_DESCRIPTIONS, "b7", {"b7 - a page"}},
      {"sym: b7_init", SYMBOLS_SCOPE_SYMBOLS, "b7_init", {"b7_init"}},
      {"text: b7", SYMBOLS_SCOPE_TEXT, "b7", {}},
      {"info: b7", SYMBOLS_SCOPE_INFO, "b7", {}},
      /* Only the first prefix is one. */
      {"b7: b8: init", SYMBOLS_SCOPE_BOOKS, "b8: init", {}},
      /* A manual section is no book. */
      {"3: b7", SYMBOLS_SCOPE_NONE, "3: b7", {}},
      /* Colons inside a name, and words naming no scope, are text. */
      {"b7::init", SYMBOLS_SCOPE_NONE, "b7::init", {}},
      {"std::string", SYMBOLS_SCOPE_NONE, "std::string", {}},
      {"nobook: b7_init", SYMBOLS_SCOPE_NONE, "nobook: b7_init", {}},
      {"b7_init", SYMBOLS_SCOPE_NONE, "b7_init", {"b7_init"}},
  };
  // One state serves all the cases, so scope and text change from one search to the next. Rows
  // remembered under one scope must not show up or be missing under another.
  SymbolsSearch *state = symbols_search_new();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    SymbolsScope scope = symbols_scope_read(index, c.typed);
    EXPECT_EQ(scope.kind, c.kind);
    EXPECT_EQ(scope.rest, c.rest);
    // Four places are enough for the largest expected list. A case that expects fewer names
    // thereby also says that there are no others.
    SymbolsHit hits[4], again[4];
    size_t n = symbols_query_run(nullptr, index, c.typed, SYMBOLS_CLASS_ALL, nullptr, hits, 4);
    std::vector<std::string> names;
    for (size_t i = 0; i < n; i++) {
      SymbolsEntry entry;
      ASSERT_EQ(symbols_index_entry(index, hits[i].entry, &entry), 0);
      names.push_back(entry.name);
    }
    EXPECT_EQ(names, c.hits);
    /* Through a search state, as the popup runs it, the same. */
    size_t m = symbols_query_run(state, index, c.typed, SYMBOLS_CLASS_ALL, nullptr, again, 4);
    // The counts must agree before the entries are compared one by one, as again is filled only as
    // far as its own count.
    ASSERT_EQ(m, n);
    for (size_t i = 0; i < n; i++)
      EXPECT_EQ(again[i].entry, hits[i].entry);
  }
  symbols_search_free(state);
  symbols_index_free(index);
}
