/* Which links of a book index may be followed: relative file links that stay
 * inside the book's directory. */
#ifndef HINTOR_SYMBOLS_LINKS_H
#define HINTOR_SYMBOLS_LINKS_H

/* 1 when link is a relative reference to a file of the book: not empty, no
 * scheme (http:, javascript:, file:), not absolute, no ".." path segment
 * (also when percent-encoded, as URL parsers decode it), no backslash or
 * control character, and a file part before any '?' or '#'. 0 otherwise,
 * also for NULL. */
int symbols_link_is_safe(const char *link);

#endif
