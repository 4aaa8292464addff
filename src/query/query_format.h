/* A hit as one line of output: tab-separated fields, or a JSON object. */
#ifndef HINTOR_QUERY_FORMAT_H
#define HINTOR_QUERY_FORMAT_H

#include <string>

#include "query.h"

/* Backslash, tab, newline and carriage return as "\\", "\t", "\n" and "\r",
 * so that a field never holds a separator. */
std::string query_format_escape(const std::string &field);

/* "kind\tname\twhere\taddress\n", each field escaped. */
std::string query_format_tsv(const QueryHit &hit);

/* {"kind":...,"name":...,"where":...,"address":...,"detail":...} and a
 * newline: one line, valid JSON whatever the strings hold. */
std::string query_format_json(const QueryHit &hit);

#endif
