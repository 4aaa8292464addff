/* Path helpers of the doc-base reader: lexical normalisation, the real path
 * of a file, and the test that a path lies inside a tree. */
#ifndef HINTOR_DOCBASE_PATH_H
#define HINTOR_DOCBASE_PATH_H

#include <string>

/* The absolute path with "//", "." and ".." taken out as text, without
 * looking at the file system (".." of "/" is "/"); false for a relative
 * path. */
bool docbase_path_normalise(const std::string &path, std::string *out);

/* The path with every symbolic link resolved (realpath); false when some
 * part of it does not exist or cannot be searched. */
bool docbase_path_real(const std::string &path, std::string *out);

/* True when path is root or lies below it, compared as text. */
bool docbase_path_within(const std::string &path, const std::string &root);

/* The directory part of a path ("/a/b" gives "/a", "/a" gives "/"). */
std::string docbase_path_dir(const std::string &path);

/* dir and name with one "/" between them, also when dir is "/". */
std::string docbase_path_join(const std::string &dir, const std::string &name);

/* The last part of a path. */
std::string docbase_path_base(const std::string &path);

/* The index's page-file rule: a name that does not begin with ".", is
 * longer than five bytes and ends in ".html" exactly. */
bool docbase_is_page_file(const std::string &name);

#endif
