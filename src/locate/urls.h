/* The page files and their file:// URLs, as pure functions: the locators
 * probe the paths and load the URLs. */
#ifndef HINTOR_LOCATE_URLS_H
#define HINTOR_LOCATE_URLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The file of a manual page, unescaped, as a probe tests it: a new string the
 * caller frees with g_free; NULL when an argument is NULL. The section joins
 * "html" with no separator. */
char *locate_manual_path(const char *root, const char *section, const char *page);

/* The start page of an API book, unescaped, as a probe tests it: a new string
 * from string_new_append that the caller releases with string_delete (or
 * holds in a StringOwner); NULL when an argument is NULL or joining fails. */
char *locate_gtkdoc_path(const char *root, const char *book);

/* The escaped file:// URL of a package page, a manual page or an API book's
 * start page: a new string the caller frees with g_free; NULL when an argument
 * is NULL or the file name is not absolute. */
char *locate_contents_url(const char *doc_root, const char *package, const char *command);
char *locate_manual_url(const char *root, const char *section, const char *page);
char *locate_gtkdoc_url(const char *root, const char *book);
/* The escaped file:// URL of any absolute file name, as above. */
char *locate_file_url(const char *path);

#ifdef __cplusplus
}
#endif

#endif
