/* The files of Info manuals: found by name in the Info directories, read
 * without blocking and only from inside them, decompressed through the
 * manual-page layer's decoders, and decoded to UTF-8 by their coding. */
#ifndef HINTOR_INFO_FILE_H
#define HINTOR_INFO_FILE_H

#include <glib.h>
#include <string>

#include "roots.h"

/* No file of a manual is read past this size, compressed or not. */
constexpr gsize INFO_FILE_MAX_BYTES = gsize(64) << 20;

/* The compression suffixes a manual's files may carry, "" first. */
extern const char *const INFO_FILE_SUFFIXES[5];

/* The path of a manual's first file (g_free): in the directories in order,
 * "<name>.info" then "<name>", each as it is or compressed; the first that
 * is a regular file inside roots wins. NULL when there is none. */
char *info_file_find(const Roots *roots, const char *const *dirs, const char *name);

/* A subfile named in an indirect table, beside the first file: a plain
 * file name (no "/", not "." or ".."), as it is or compressed. NULL with
 * INFO_ERROR_OUTSIDE for a name that leaves the directory, and
 * INFO_ERROR_NOT_FOUND when there is no such file inside roots. */
char *info_file_subfile(const Roots *roots, const char *dir, const char *name, GError **error);

/* Reads the whole of a file, decompressed by its suffix: the file's real
 * path must lie inside roots and name a regular file (it is opened without
 * blocking), and neither it nor its decompressed text may pass
 * INFO_FILE_MAX_BYTES. False with an INFO_ERROR otherwise. */
bool info_file_read(const Roots *roots, const char *path, std::string *data, GError **error);

/* The text in UTF-8: by coding when one is given and known; otherwise, or
 * when it does not convert, as UTF-8 when it is valid and as Latin-1 when
 * it is not. */
std::string info_file_decode(const std::string &data, const std::string &coding);

/* Whether data is UTF-8, NUL bytes allowed. */
bool info_file_valid_utf8(const std::string &data);

/* The manual's name of a first file's name ("coreutils.info.gz" gives
 * "coreutils"), or empty for a name that is no first file of a manual:
 * only "<name>.info" with an optional compression suffix, never a subfile
 * ("find.info-1.gz"). */
std::string info_file_manual_name(const char *file_name);

/* A path as the user reads it, valid UTF-8. */
std::string info_file_display(const char *path);

#endif
