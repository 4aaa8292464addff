/* Bookmarks and history: the pages a user keeps and the pages a user read,
 * each an address, a title and a time. The records, the changes made to a
 * list and the cleaning of what a page gives as its title. GLib only. */
#ifndef HINTOR_MARKS_H
#define HINTOR_MARKS_H

#include <cstddef>
#include <string>
#include <vector>

#include <glib.h>

/* A page kept or read. */
struct MarkEntry {
  std::string address; /* as the web view had it: valid UTF-8, one line */
  std::string title;   /* cleaned by marks_clean_title */
  gint64 time = 0;     /* seconds since the epoch: when added, or last read */
  std::string key;     /* title and address folded for searching (marks_key) */
};
using MarkList = std::vector<MarkEntry>;

/* The two lists, each a file of its own. */
enum MarkKind { MARK_BOOKMARKS, MARK_HISTORY };

/* A change to a list. Each is applied to the list as it stands on disk when
 * it is written, so that what another process wrote meanwhile stays. */
enum MarkOpType {
  MARK_OP_ADD,    /* bookmarks: append address, unless it is there */
  MARK_OP_REMOVE, /* remove address */
  MARK_OP_RENAME, /* bookmarks: give address the title */
  MARK_OP_MOVE,   /* bookmarks: move address to index (clamped) */
  MARK_OP_VISIT,  /* history: address read at time, newest first, once */
  MARK_OP_CLEAR,  /* history: forget every entry read at time or before */
};
struct MarkOp {
  MarkOpType type;
  std::string address;
  std::string title;
  gint64 time = 0;
  size_t index = 0;
};

/* Longest title kept, in bytes; a longer one is cut on a character. */
constexpr size_t MARKS_TITLE_MAX_BYTES = 1024;
/* Longest address recorded; a longer one is not recorded at all, since a
 * cut address names another page. */
constexpr size_t MARKS_ADDRESS_MAX_BYTES = 4096;

/* A title fit to show and keep: valid UTF-8, control characters and bidi
 * overrides turned into spaces or dropped, on one line, white space at
 * either end trimmed, at most MARKS_TITLE_MAX_BYTES. NULL gives "". */
std::string marks_clean_title(const char *title);
/* Whether the address may be kept: not empty, valid UTF-8, no control
 * character, at most MARKS_ADDRESS_MAX_BYTES. */
bool marks_address_ok(const char *address);
/* What a search compares with: title and address, case folded. */
std::string marks_key(const std::string &title, const std::string &address);
/* An entry with its search key; the title is cleaned. */
MarkEntry marks_entry(const std::string &address, const char *title, gint64 time);
/* The index of address in list, or -1. */
long marks_find(const MarkList &list, const std::string &address);
/* Whether the entry's key holds the folded query (marks_fold). */
bool marks_match(const MarkEntry &entry, const std::string &folded_query);
std::string marks_fold(const char *text);

#endif
