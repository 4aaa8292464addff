/* A book directory: which of its files are indexes, in which order they are
 * read, and the book they fill. */
#include "book.h"

#include <algorithm>
#include <string>

#include <glib.h>
#include <glib/gi18n-lib.h>

#include "devhelp.h"
#include "docgen.h"
#include "report.h"

namespace {

/* The first of the names that is a file of dir, or "". */
std::string book_first_file(const std::string &dir, std::initializer_list<std::string> names) {
  for (const std::string &name : names) {
    std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
      return path;
  }
  return "";
}

} // namespace

size_t symbols_read_book(SymbolsSink *sink, const char *root, const char *name,
                         size_t max_symbols) {
  std::string dir = std::string(root) + "/" + name;
  std::string base = name;
  std::string devhelp = book_first_file(
      dir, {base + ".devhelp2", base + ".devhelp2.gz", base + ".devhelp", base + ".devhelp.gz"});
  std::string docgen = book_first_file(dir, {"index.json.gz", "index.json"});
  if (devhelp.empty() && docgen.empty())
    return 0;
  /* The two indexes share the book's allowance, gi-docgen's first. */
  std::vector<SymbolsRecord> symbols;
  bool cut = false;
  if (!docgen.empty())
    symbols_read_docgen(docgen.c_str(), &symbols, max_symbols, &cut);
  SymbolsDevhelp index;
  index.max_records = max_symbols - std::min(symbols.size(), max_symbols);
  if (!devhelp.empty())
    symbols_read_devhelp(devhelp.c_str(), &index);
  if (cut || index.cut)
    /* TRANSLATORS: %s is a book's directory, %u a number of symbols. */
    symbols_report(_("%s: more than %u symbols; only the first %u are kept"), dir.c_str(),
                   unsigned(max_symbols), unsigned(max_symbols));
  symbols_sink_begin_book(sink, name, index.title.c_str(), dir.c_str());
  size_t added = 0;
  for (const SymbolsRecord &record : symbols)
    added += size_t(symbols_sink_add(sink, &record));
  for (const SymbolsRecord &record : index.records)
    added += size_t(symbols_sink_add(sink, &record));
  return added;
}
