/* The bookmarks: pages kept by the user, in the order added, which the user
 * may change; each address once. */
#ifndef HINTOR_BOOKMARKS_H
#define HINTOR_BOOKMARKS_H

#include "marks.h"

/* The bookmarks file below g_get_user_data_dir()/hintor. */
#define BOOKMARKS_FILE_NAME "bookmarks"
/* What is read of it at most: far beyond what the program writes, which
 * refuses to grow the file past it. */
constexpr size_t BOOKMARKS_MAX_BYTES = 128 * 1024 * 1024;

/* Applies an add, remove, rename or move; other changes do nothing.
 * Answers whether the list changed. */
bool bookmarks_apply(MarkList &list, const MarkOp &op);

#endif
