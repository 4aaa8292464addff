/* Changes to the bookmarks, applied to the list as it stands. */
#include "bookmarks.h"

#include <algorithm>

bool bookmarks_apply(MarkList &list, const MarkOp &op) {
  long at = marks_find(list, op.address);
  switch (op.type) {
  case MARK_OP_ADD:
    if (at >= 0)
      return false;
    list.push_back(marks_entry(op.address, op.title.c_str(), op.time));
    return true;
  case MARK_OP_REMOVE:
    if (at < 0)
      return false;
    list.erase(list.begin() + at);
    return true;
  case MARK_OP_RENAME: {
    if (at < 0)
      return false;
    // Cleaned before the comparison, so a title that differs only in what cleaning removes counts
    // as no change.
    std::string title = marks_clean_title(op.title.c_str());
    if (list[size_t(at)].title == title)
      return false;
    list[size_t(at)].title = title;
    // The key is derived from the title and must be renewed with it.
    list[size_t(at)].key = marks_key(title, op.address);
    return true;
  }
  case MARK_OP_MOVE: {
    if (at < 0)
      return false;
    // The list holds at least the found entry, so size() - 1 cannot wrap.
    size_t to = std::min(op.index, list.size() - 1);
    if (to == size_t(at))
      return false;
    MarkEntry entry = std::move(list[size_t(at)]);
    list.erase(list.begin() + at);
    // The index counts positions after the removal: moving A to 2 in A, B, C leaves B, C and gives
    // B, C, A.
    list.insert(list.begin() + long(to), std::move(entry));
    return true;
  }
  default:
    return false;
  }
}
