/* The manual loaders' table of listed page ids. */
#include "index/page_ids.h"

#include <functional>

#include <glib.h>

namespace {

/* Slots for the first ids; the table doubles when it is half full. */
constexpr size_t PAGE_IDS_FIRST_SLOTS = 1024;

std::string_view page_ids_key(const IndexPageIds &ids, const IndexPageIds::Slot &slot) {
  return std::string_view(ids.bytes).substr(slot.offset, slot.length);
}

/* The slot that holds id, or the empty one where it would go. */
size_t page_ids_probe(const IndexPageIds &ids, std::string_view id, uint32_t hash) {
  size_t mask = ids.slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const IndexPageIds::Slot &slot = ids.slots[i];
    if (slot.length == 0 || (slot.hash == hash && page_ids_key(ids, slot) == id))
      return i;
  }
}

uint32_t page_ids_hash(std::string_view id) {
  size_t hash = std::hash<std::string_view>()(id);
  return uint32_t(hash ^ (hash >> 32));
}

void page_ids_grow(IndexPageIds &ids) {
  std::vector<IndexPageIds::Slot> old;
  old.swap(ids.slots);
  ids.slots.resize(old.empty() ? PAGE_IDS_FIRST_SLOTS : old.size() * 2);
  size_t mask = ids.slots.size() - 1;
  for (const IndexPageIds::Slot &slot : old) {
    if (slot.length == 0)
      continue;
    size_t i = slot.hash & mask;
    while (ids.slots[i].length != 0)
      i = (i + 1) & mask;
    ids.slots[i] = slot;
  }
}

} // namespace

size_t index_page_ids_find(const IndexPageIds &ids, std::string_view id) {
  if (ids.count == 0)
    return INDEX_PAGE_IDS_NONE;
  const IndexPageIds::Slot &slot = ids.slots[page_ids_probe(ids, id, page_ids_hash(id))];
  return slot.length != 0 ? slot.place : INDEX_PAGE_IDS_NONE;
}

bool index_page_ids_add(IndexPageIds &ids, std::string_view id, size_t place) {
  /* Ids and places past 32 bits do not occur: a root holds no such number
   * of places, nor gigabytes of names. */
  g_return_val_if_fail(!id.empty() && ids.bytes.size() + id.size() < G_MAXUINT32, false);
  if ((ids.count + 1) * 2 > ids.slots.size())
    page_ids_grow(ids);
  uint32_t hash = page_ids_hash(id);
  IndexPageIds::Slot &slot = ids.slots[page_ids_probe(ids, id, hash)];
  if (slot.length != 0)
    return false;
  slot.hash = hash;
  slot.offset = uint32_t(ids.bytes.size());
  slot.length = uint32_t(id.size());
  slot.place = uint32_t(place);
  ids.bytes.append(id);
  ids.count++;
  return true;
}

void index_page_ids_clear(IndexPageIds &ids) {
  ids = IndexPageIds();
}
