/* The files of the bookmarks and the history: key files a person can read
 * and a program can merge, one group to an entry, in the list's order. Every
 * change is a read, merge and write under an advisory lock, so that two
 * windows or two processes writing at once lose nothing: the second applies
 * its changes to what the first wrote. A write goes to a new file in the
 * same directory, synced, then renamed over the old one: a crash or a full
 * disk leaves the old file whole. */
#ifndef HINTOR_MARK_FILE_H
#define HINTOR_MARK_FILE_H

#include <string>
#include <vector>

#include "marks.h"

/* The format's version, in the group MARK_FILE_GROUP; a file of another is
 * set aside rather than misread. */
constexpr int MARK_FILE_VERSION = 1;
#define MARK_FILE_GROUP "hintor"
#define MARK_FILE_KEY_VERSION "version"
/* Where a write starts: the file's name and this, and six characters. */
#define MARK_FILE_TEMP_INFIX ".new-"
/* The lock file beside the file: its name and this. */
#define MARK_FILE_LOCK_SUFFIX ".lock"

/* The file of a kind: g_get_user_data_dir()/hintor/<name>; g_free. */
char *mark_file_path(MarkKind kind);

/* Parses a file's text. Entries that cannot be read are skipped, and
 * counted in *bad with the first reason in *reason (NULL when none needed);
 * a file of another version gives no entries and one bad. */
MarkList mark_file_parse(MarkKind kind, const char *text, size_t length, size_t *bad,
                         std::string *reason);
/* The file's text for a list. */
std::string mark_file_format(MarkKind kind, const MarkList &list);

/* What mark_file_update is handed beside the list: the test seam, called on
 * the writing thread with the new file's path once it is written and
 * synced, before it is renamed over the old one; NULL for none. */
typedef struct {
  void (*before_rename)(const char *temp_path);
} MarkFileSettings;

/* Locks the file, reads it (a file that is no regular file, too large or
 * unreadable in part is set aside as <file>.broken with one line on
 * standard error, and what could be read is written back), applies ops in
 * order, writes the file when anything changed, and unlocks. *list is the
 * list as it stands afterwards (as read, when the write failed). Answers 0,
 * or -1 when the changes could not be written, with the reason in *error;
 * the file then is as it was. Any thread. */
int mark_file_update(const char *path, MarkKind kind, const std::vector<MarkOp> &ops,
                     MarkList *list, std::string *error,
                     const MarkFileSettings *settings = nullptr);

#endif
