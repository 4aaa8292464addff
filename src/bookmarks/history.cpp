/* Changes to the history, applied to the list as it stands: newest first. */
#include "history.h"

bool history_records(const char *address) {
  if (!marks_address_ok(address))
    return false;
  return g_str_has_prefix(address, "file:") || g_str_has_prefix(address, "man:");
}

bool history_apply(MarkList &list, const MarkOp &op) {
  switch (op.type) {
  case MARK_OP_VISIT: {
    long at = marks_find(list, op.address);
    /* Another process may have read it later: the later time stays. */
    if (at >= 0 && list[size_t(at)].time > op.time)
      return false;
    // The old entry goes before the new position is sought, which keeps each address once and the
    // position valid.
    if (at >= 0)
      list.erase(list.begin() + at);
    size_t to = 0;
    // Stops at the first entry that is not newer, so equal times put the new visit first: 20 into
    // 30, 20, 10 lands at index 1.
    while (to < list.size() && list[to].time > op.time)
      to++;
    list.insert(list.begin() + long(to), marks_entry(op.address, op.title.c_str(), op.time));
    return true;
  }
  case MARK_OP_REMOVE: {
    long at = marks_find(list, op.address);
    if (at < 0)
      return false;
    list.erase(list.begin() + at);
    return true;
  }
  case MARK_OP_CLEAR: {
    size_t before = list.size();
    MarkList kept;
    // Only entries up to the time of the clear go; a visit recorded after it stays.
    for (MarkEntry &entry : list)
      if (entry.time > op.time)
        kept.push_back(std::move(entry));
    list = std::move(kept);
    return list.size() != before;
  }
  default:
    return false;
  }
}

bool history_prune(MarkList &list, gint64 now) {
  gint64 oldest = now - HISTORY_MAX_DAYS * 24 * 60 * 60;
  // Counts the leading entries to keep and stops at the first one too old, so the list must
  // already be newest first. An entry exactly 90 days old stays.
  size_t keep = 0;
  while (keep < list.size() && keep < HISTORY_MAX_ENTRIES && list[keep].time >= oldest)
    keep++;
  if (keep == list.size())
    return false;
  list.resize(keep);
  return true;
}
