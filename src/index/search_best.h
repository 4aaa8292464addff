/* The Search tab's "Best matches": the best hits of every kind (the index's
 * page rows, API symbols, manual page descriptions) in one ranked group
 * above the name rows, each page once. */
#ifndef HINTOR_INDEX_SEARCH_BEST_H
#define HINTOR_INDEX_SEARCH_BEST_H

#include <string>

#include "search_groups.h"

/* The ranking classes of the group, best first. */
typedef enum {
  SEARCH_BEST_EXACT_NAME,   /* a page row's name is the query */
  SEARCH_BEST_EXACT_SYMBOL, /* a symbol's name, or a description's page, is the query */
  SEARCH_BEST_PREFIX,
  SEARCH_BEST_WORD, /* at word starts */
  SEARCH_BEST_SUBSTRING,
  SEARCH_BEST_NONE,
} SearchBestClass;

/* How a page row's name holds text, compared without regard to case. */
SearchBestClass search_best_classify(const char *name, const std::string &text);

/* The file a path opens, told apart from the others: its real path, and for
 * a manual page its root, section and name, so that a rendering and a
 * source of one page, or a page under two names, are one page. */
std::string search_best_page_key(const char *path);

/* Makes the group's view in the Search page, above the name rows. */
void search_best_new(SearchGroups *groups, GtkWidget *page);
/* Fills the group for the query (NULL or empty: empties it). */
void search_best_run(SearchGroups *groups, const char *query);
/* Opens the store row that a SEARCH_HIT_ROW row names; false for none. */
bool search_best_open_row(SearchGroups *groups, const char *row_path);

#endif
