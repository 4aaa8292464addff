/* A page to index that holds its own strings, for the C++ callers that make
 * lists of pages (the indexer keeps its own copy in a page table). */
#ifndef HINTOR_FULLTEXT_PAGE_H
#define HINTOR_FULLTEXT_PAGE_H

#include <string>
#include <vector>

#include "text_indexer.h"

struct FulltextOwnedPage {
  std::string path, url, title, kind, book, section;
  FulltextFormat format = FULLTEXT_FORMAT_HTML;
};

/* The pages as the records fulltext_indexer_start reads, an empty optional
 * field as NULL; the records point into the pages, which must outlive them. */
std::vector<FulltextPage> fulltext_page_list(const std::vector<FulltextOwnedPage> &pages);
/* A copy of the record's strings, NULL as empty. */
FulltextOwnedPage fulltext_page_copy(const FulltextPage &page);

/* As fulltext_indexer_start, for a list of pages that each have a path and
 * an address. They are copied into the indexer's page table on the
 * caller's thread: a long list is better made into a table on a worker and
 * handed over (fulltext_indexer_start_table). */
FulltextIndexer *fulltext_indexer_start_owned(const char *dir, std::vector<FulltextOwnedPage> pages,
                                              const FulltextOptions *options,
                                              FulltextProgressFunc progress, gpointer user_data);

#endif
