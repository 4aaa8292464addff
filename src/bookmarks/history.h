/* The history: pages read, newest first, each address once with the time it
 * was last read; kept HISTORY_MAX_DAYS days or HISTORY_MAX_ENTRIES entries,
 * whichever is fewer. */
#ifndef HINTOR_HISTORY_H
#define HINTOR_HISTORY_H

#include "marks.h"

/* The history file below g_get_user_data_dir()/hintor. */
#define HISTORY_FILE_NAME "history"
constexpr size_t HISTORY_MAX_ENTRIES = 2000;
constexpr gint64 HISTORY_MAX_DAYS = 90;
/* Two thousand entries of the longest address and title, and more. */
constexpr size_t HISTORY_MAX_BYTES = 32 * 1024 * 1024;

/* Whether a page at this address is one to record: documentation, from a
 * file or a manual page, never a page of the program's own (about:,
 * view-source:, hintor:, data:). */
bool history_records(const char *address);
/* Applies a visit, a removal or a clear; answers whether the list changed. */
bool history_apply(MarkList &list, const MarkOp &op);
/* Drops what is older than HISTORY_MAX_DAYS before now and what is past
 * HISTORY_MAX_ENTRIES; answers whether anything went. */
bool history_prune(MarkList &list, gint64 now);

#endif
