/* The lines the full-text library writes on standard error, under the fixed
 * program name. */
#ifndef HINTOR_FULLTEXT_TEXT_REPORT_H
#define HINTOR_FULLTEXT_TEXT_REPORT_H

#include <string>

/* Says that page text search is unavailable, with why; only the first call
 * of the process writes, so that a user is told once. */
void text_report_unavailable(const std::string &reason);

/* Says that the database in dir was damaged and moved aside to be rebuilt. */
void text_report_rebuilt(const std::string &dir, const std::string &reason,
                         const std::string &moved_to);

#endif
