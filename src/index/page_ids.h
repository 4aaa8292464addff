/* The pages a manual root has listed so far, by id (kind, section key or
 * extension, name), with the place that listed each: a table of its own
 * bytes, so that keeping tens of thousands of ids costs no allocation per
 * id and dropping them at the end of the root costs none either. */
#ifndef HINTOR_INDEX_PAGE_IDS_H
#define HINTOR_INDEX_PAGE_IDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct IndexPageIds {
  /* An id is never empty: a slot of length 0 is free. */
  struct Slot {
    uint32_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t place = 0;
  };
  std::vector<Slot> slots; /* open addressing, a power of two long */
  size_t count = 0;
  std::string bytes; /* every id kept, one after another */
};

constexpr size_t INDEX_PAGE_IDS_NONE = size_t(-1);

/* The place that listed id, or INDEX_PAGE_IDS_NONE. */
size_t index_page_ids_find(const IndexPageIds &ids, std::string_view id);
/* Keeps id with its place; false (and nothing changed) when it is kept. */
bool index_page_ids_add(IndexPageIds &ids, std::string_view id, size_t place);
void index_page_ids_clear(IndexPageIds &ids);

#endif
