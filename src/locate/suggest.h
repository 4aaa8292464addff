/* The names of the index closest to a name that found no page: what the
 * page shown for a missing page offers instead. */
#ifndef HINTOR_LOCATE_SUGGEST_H
#define HINTOR_LOCATE_SUGGEST_H

#include <string>
#include <vector>

#include "store_rows.h"

/* Suggestions never name more pages than this. */
constexpr size_t LOCATE_SUGGEST_MAX = 8;

struct LocateSuggestion {
  IndexRowId page;    /* the page row to open */
  bool by_group;      /* its group's name, not its own, was the close one */
  unsigned closeness; /* 0 for the same name but for case; the lower, the closer */
};

/* Page rows of every kind whose names, or whose groups' names, come close
 * to one of the terms: the same but for case, then one the start of the
 * other, then a few letters off. A close group offers its "index" page, or
 * its first page by name; a manual section's title is no page's name and
 * offers nothing. Rows of the given kind (G_MAXUINT for none) come first
 * among equally close ones. At most limit rows, closest first; each page
 * once. */
std::vector<LocateSuggestion> locate_suggest(IndexStore *store,
                                             const std::vector<std::string> &terms, guint kind,
                                             size_t limit = LOCATE_SUGGEST_MAX);

#endif
