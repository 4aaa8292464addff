/* The names of the index as the window's loaders list them, read without GTK:
 * the API books, the package pages (the package root's and Debian's
 * manuals) and the manual pages (HTML renderings and sources). */
#ifndef HINTOR_QUERY_NAMES_H
#define HINTOR_QUERY_NAMES_H

#include <string>
#include <vector>

#include "batch.h"
#include "query.h"

/* What a name opens, beside its entry in the search index. */
struct QueryName {
  QueryKind kind;
  std::string where;
  std::string address;
};

/* Adds every name under the roots to the sink, each as a record of its own
 * group, and appends to *names what each record that the sink took opens,
 * in the order taken. */
void query_names_read(const QueryRoots *roots, SymbolsSink *sink, std::vector<QueryName> *names);

#endif
