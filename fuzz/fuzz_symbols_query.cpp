/* Any query against a small index of symbols and descriptions: no more hits
 * than asked for, tiers from best to worst, and the same hits through a
 * search state as without, for the query and for it with more typed. */
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "notation.h"
#include "scope.h"
#include "search.h"

namespace {

// The sink hands each batch here; data is the index that was given to symbols_sink_new.
void fuzz_append(SymbolsBatch *batch, void *data) {
  symbols_index_append(static_cast<SymbolsIndex *>(data), batch);
}

// The lambda fills the index on the first call only, and later calls return the same pointer. It
// is kept for the whole run, so the checks must leave it unchanged, or one input's result would
// depend on those before it.
SymbolsIndex *fuzz_index() {
  static SymbolsIndex *index = [] {
    SymbolsIndex *made = symbols_index_new();
    SymbolsSink *sink = symbols_sink_new(fuzz_append, made);
    static const char *const names[] = {"gtk_widget_show",
                                        "gtk_widget_show_all",
                                        "GtkWidget",
                                        "GtkWidget:visible",
                                        "GtkWidget::draw",
                                        "GTK_WIDGET_VISIBLE",
                                        "g_hash_table_insert",
                                        "HTMLParser",
                                        "x11_init",
                                        "caf\xc3\xa9_new",
                                        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                                        "a",
                                        "%s_printf",
                                        "gtk-widget-show",
                                        "Stra\u00dfe",
                                        "\xc3\x89t\xc3\xa9_get"};
    symbols_sink_begin_book(sink, "book", "Book", "/books/book");
    for (size_t i = 0; i < G_N_ELEMENTS(names); i++) {
      SymbolsRecord record;
      record.name = names[i];
      record.link = "page.html#" + std::to_string(i);
      // Marks entries 4, 9 and 14 of the 16, so deprecated names are mixed with current ones.
      record.deprecated = i % 5 == 4;
      symbols_sink_add(sink, &record);
    }
    // The second book begun. The book filter in the entry point selects position 1, so putting
    // another book before this one would turn the comparison there off.
    symbols_sink_begin_book(sink, "Gtk", "Gtk", "/books/Gtk");
    for (const char *alias : {"Gtk.Widget.show", "Gtk.Widget:visible", "Gtk.init"}) {
      SymbolsRecord record;
      // The name differs from the alias, as in "c_Gtk.init" for "Gtk.init", so the two can be told
      // apart in a search.
      record.name = std::string("c_") + alias;
      record.alias = alias;
      record.link = "page.html";
      symbols_sink_add(sink, &record);
    }
    symbols_sink_begin_book(sink, "1", "1", "/man/man1");
    static const char *const lines[][2] = {{"ls - list directory contents", "ls"},
                                           {"cp - copy files and directories", "cp"},
                                           {"GNU tar - an archiving utility", "tar"}};
    for (const auto &line : lines) {
      SymbolsRecord record;
      record.kind = SYMBOLS_KIND_MANUAL;
      record.name = line[0];
      record.detail = line[1];
      record.link = std::string(line[1]) + ".1";
      symbols_sink_add(sink, &record);
    }
    // The sink goes before the index is handed out, so nothing is appended once searches begin.
    symbols_sink_free(sink);
    return made;
  }();
  return index;
}

// Reduces hits to their entry numbers; comparing two such vectors checks both the count and the
// order, but not the tiers.
std::vector<uint32_t> fuzz_ids(const SymbolsHit *hits, size_t n) {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < n; i++)
    ids.push_back(hits[i].entry);
  return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStrings input(data, size, 2);
  const char *query = input.get(0);
  // The second string is optional. The result begins with query, so the state, which has just run
  // query, meets it as more typing.
  std::string longer = std::string(query) + (input.get(1) != nullptr ? input.get(1) : "");
  SymbolsIndex *index = fuzz_index();
  const size_t limit = 6;
  SymbolsHit hits[limit], again[limit];
  size_t n = symbols_index_search(index, query, SYMBOLS_CLASS_ALL, "/books/book", hits, limit);
  FUZZ_CHECK(n <= limit);
  for (size_t i = 1; i < n; i++)
    FUZZ_CHECK(hits[i - 1].tier <= hits[i].tier);

  // One state serves all three stateful runs below, so anything wrongly kept from an earlier
  // query, class or limit shows as a difference from the stateless result.
  SymbolsSearch *state = symbols_search_new();
  size_t m =
      symbols_search_run(state, index, query, SYMBOLS_CLASS_ALL, "/books/book", again, limit);
  FUZZ_CHECK(fuzz_ids(again, m) == fuzz_ids(hits, n));
  // Class, book and limit change along with the text, so the state must not reuse hits gathered
  // for the earlier settings.
  n = symbols_index_search(index, longer.c_str(), SYMBOLS_CLASS_API, nullptr, hits, 2);
  m = symbols_search_run(state, index, longer.c_str(), SYMBOLS_CLASS_API, nullptr, again, 2);
  FUZZ_CHECK(fuzz_ids(again, m) == fuzz_ids(hits, n));

  /* The notation's reading: each entry once, no more than asked for, the
   * same through the state as without, and a dotted name's C name short. */
  n = symbols_query_run(nullptr, index, query, SYMBOLS_CLASS_ALL, nullptr, hits, limit);
  FUZZ_CHECK(n <= limit);
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < i; j++)
      FUZZ_CHECK(hits[i].entry != hits[j].entry);
  // Goes back from the longer text to the shorter query, the reverse of typing on.
  m = symbols_query_run(state, index, query, SYMBOLS_CLASS_ALL, nullptr, again, limit);
  FUZZ_CHECK(fuzz_ids(again, m) == fuzz_ids(hits, n));
  // For an empty query the bound is zero, so the C name must be empty too.
  FUZZ_CHECK(symbols_query_c_name(query).size() <= strlen(query) * 2);

  /* A scope: its hits are of its books or kind only, and a search of some
   * books (walked through their own rows) gives the hits of the whole
   * search that are theirs, in the same order. */
  SymbolsScope scope = symbols_scope_read(index, query);
  FUZZ_CHECK(scope.rest.size() <= strlen(query));
  // These are still the hits of the stateless symbols_query_run, so the scope read separately here
  // must agree with the one that run applied.
  for (size_t i = 0; i < n; i++) {
    SymbolsEntry entry;
    FUZZ_CHECK(symbols_index_entry(index, hits[i].entry, &entry) == 0);
    bool manual = entry.kind == SYMBOLS_KIND_MANUAL;
    // Standing inside the loop, this fails on the first hit: a query with either of these scopes
    // must give none.
    FUZZ_CHECK(scope.kind != SYMBOLS_SCOPE_INFO && scope.kind != SYMBOLS_SCOPE_TEXT);
    if (scope.kind == SYMBOLS_SCOPE_MANUAL || scope.kind == SYMBOLS_SCOPE_DESCRIPTIONS)
      FUZZ_CHECK(manual);
    if (scope.kind == SYMBOLS_SCOPE_SYMBOLS || scope.kind == SYMBOLS_SCOPE_BOOKS)
      FUZZ_CHECK(!manual);
    if (scope.kind == SYMBOLS_SCOPE_BOOKS) {
      // One matching name is enough; a book scope that names no book must therefore have no hits.
      bool named = false;
      for (const std::string &name : scope.book_names)
        named = named || name == entry.book_name;
      FUZZ_CHECK(named);
    }
  }
  // The index is given at most 16 + 3 + 3 = 22 entries, so 64 leaves room for them all. A limit
  // that cut the whole search short could drop hits that the book search still finds.
  constexpr size_t all = 64;
  SymbolsHit every[all], some[all];
  // The position is the book's number: this selects number 1 alone and has no element for the
  // third book.
  std::vector<bool> books = {false, true};
  size_t whole =
      symbols_index_search(index, scope.rest.c_str(), SYMBOLS_CLASS_API, nullptr, every, all);
  size_t part = symbols_search_run_books(nullptr, index, scope.rest.c_str(), SYMBOLS_CLASS_API,
                                         &books, nullptr, some, all);
  // Filters the whole search's hits in their ranked order, which is the order the book search has
  // to match.
  std::vector<uint32_t> theirs;
  int gtk = symbols_index_book(index, "/books/Gtk");
  for (size_t i = 0; i < whole; i++) {
    SymbolsEntry entry;
    symbols_index_entry(index, every[i].entry, &entry);
    if (symbols_index_book(index, entry.book_dir) == gtk)
      theirs.push_back(every[i].entry);
  }
  // The filter above is fixed to number 1, so the comparison counts only when the Gtk book has
  // that number.
  FUZZ_CHECK(gtk != 1 || fuzz_ids(some, part) == theirs);
  symbols_search_free(state);
  return 0;
}
