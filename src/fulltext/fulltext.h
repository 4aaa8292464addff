/* The full-text search engine over every page the index lists: text
 * extraction, the background indexer and the searcher, for the window. */
#ifndef HINTOR_FULLTEXT_H
#define HINTOR_FULLTEXT_H

#include "page_text.h"
#include "text_indexer.h"
#include "text_searcher.h"

#endif
