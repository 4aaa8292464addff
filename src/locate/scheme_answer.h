/* The answer of the program's own schemes (man:, info:) to WebKit: a page of
 * HTML made in memory. */
#ifndef HINTOR_LOCATE_SCHEME_ANSWER_H
#define HINTOR_LOCATE_SCHEME_ANSWER_H

#include <webkit2/webkit2.h>

/* Finishes request with document as its text/html page. */
void scheme_answer(WebKitURISchemeRequest *request, GBytes *document);

#endif
