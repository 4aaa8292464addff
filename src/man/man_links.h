/* Web and mail addresses written as plain text in a manual page, made links
 * in mandoc's HTML. */
#ifndef HINTOR_MAN_LINKS_H
#define HINTOR_MAN_LINKS_H

#include <string>

/* mandoc's HTML with every http, https, ftp and mailto address of its text
 * made a link, and every Info reference as GNU pages write it ("info
 * '(coreutils) ls invocation'") a link to its info: node; text already
 * inside a link, and tags and their attributes, are left as they are. The
 * addresses are read as mandoc escaped them. */
std::string man_links_add(const std::string &html);

#endif
