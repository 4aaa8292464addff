/* The naming rules of the index: which files are pages, which directories are
 * manual sections, and which names a search pattern finds. */
#ifndef HINTOR_INDEX_RULES_H
#define HINTOR_INDEX_RULES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The suffix of a page file, a string literal so that it can be joined to
 * others where it is written. */
#define INDEX_PAGE_SUFFIX ".html"

/* 1 when a directory entry is a page: no leading ".", longer than five bytes,
 * ending in INDEX_PAGE_SUFFIX exactly. */
int index_is_page_file(const char *name);

/* The section key of a manual directory name ("html1" and "HTML1" give "1"):
 * a pointer into dir_name, or NULL when the name is no section directory. */
const char *index_section_key(const char *dir_name);

/* 1 when the pattern occurs in the name, letters compared without regard to
 * case; a null or empty name never matches. */
int index_name_matches(const char *name, const char *pattern);

#ifdef __cplusplus
}
#endif

#endif
