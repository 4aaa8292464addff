/* The index entries of the GNU Info manuals ("* ls: ls invocation. (line
 * 6)" in coreutils' "Concept index"), read in a worker thread once the
 * manuals are listed, and found by the Search tab as a group of its own. */
#ifndef HINTOR_INDEX_INFO_ENTRIES_H
#define HINTOR_INDEX_INFO_ENTRIES_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the entries are all read. */
gboolean index_info_entries_ready(Hintor *hintor);

/* Appends to store (in the Search tab's group columns) a group of the
 * entries whose text holds query, without regard to case, those that begin
 * with it first, at most INDEX_INFO_ENTRIES_MAX_HITS; nothing when none
 * does. Each row opens its node at the entry's line. */
void index_info_entries_add_group(Hintor *hintor, GtkTreeStore *store, const char *query);

#define INDEX_INFO_ENTRIES_MAX_HITS 100

#ifdef __cplusplus
}

#include <string>
#include <utility>
#include <vector>

/* Starts reading the entries of the manuals listed, each a name and its
 * first file; a second call does nothing. They are kept with the window. */
void index_info_entries_start(Hintor *hintor,
                              std::vector<std::pair<std::string, std::string>> manuals);
#endif

#endif
