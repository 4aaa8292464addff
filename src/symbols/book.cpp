/* A book directory: which of its files are indexes, in which order they are
 * read, and the book they fill. */
#include "book.h"

#include <algorithm>
#include <string>

#include <glib.h>
#include <glib/gi18n-lib.h>

#include "books.h"
#include "devhelp.h"
#include "docgen.h"
#include "report.h"

size_t symbols_read_book(SymbolsSink *sink, const char *root, const char *name,
                         size_t max_symbols) {
  std::string dir = std::string(root) + "/" + name;
  g_autofree char *devhelp_file = books_find_devhelp(root, name);
  g_autofree char *docgen_file = books_find_docgen(root, name);
  std::string devhelp = devhelp_file != nullptr ? devhelp_file : "";
  std::string docgen = docgen_file != nullptr ? docgen_file : "";
  if (devhelp.empty() && docgen.empty())
    return 0;
  /* The two indexes share the book's allowance, gi-docgen's first. */
  std::vector<SymbolsRecord> symbols;
  bool cut = false;
  SymbolsDocgenMeta meta;
  if (!docgen.empty())
    symbols_read_docgen(docgen.c_str(), &symbols, max_symbols, &cut, &meta);
  SymbolsDevhelp index;
  index.max_records = max_symbols - std::min(symbols.size(), max_symbols);
  if (!devhelp.empty())
    symbols_read_devhelp(devhelp.c_str(), &index);
  if (cut || index.cut)
    /* TRANSLATORS: %s is a book's directory, %u a number of symbols. */
    symbols_report(_("%s: more than %u symbols; only the first %u are kept"), dir.c_str(),
                   unsigned(max_symbols), unsigned(max_symbols));
  g_autofree char *version =
      books_version(meta.version.c_str(), index.version.c_str(), index.online.c_str(), name);
  /* A gi-docgen book without a Devhelp index is known by its namespace. */
  const std::string &title = !index.title.empty() ? index.title : meta.ns;
  symbols_sink_begin_book(sink, name, title.c_str(), dir.c_str(), version);
  size_t added = 0;
  for (const SymbolsRecord &record : symbols)
    added += size_t(symbols_sink_add(sink, &record));
  for (const SymbolsRecord &record : index.records)
    added += size_t(symbols_sink_add(sink, &record));
  return added;
}
