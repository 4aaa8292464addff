/* hintor --query TEXT [--limit N] [--json] [--full-text]: the best hits on
 * standard output, with no window and no display. */
#ifndef HINTOR_QUERY_COMMAND_H
#define HINTOR_QUERY_COMMAND_H

#include "query.h"

/* Hits printed when no --limit is given. */
constexpr size_t QUERY_COMMAND_DEFAULT_LIMIT = 20;

/* Exit statuses. */
enum {
  QUERY_COMMAND_HITS = 0,
  QUERY_COMMAND_NO_HITS = 1,
  QUERY_COMMAND_BAD_USE = 2,
};

/* What the command line asks for. */
struct QueryRequest {
  const char *text = nullptr;
  size_t limit = QUERY_COMMAND_DEFAULT_LIMIT;
  bool json = false;
  bool full_text = false;
};

/* 1 when the first argument asks for a query (--query or --query=TEXT). */
int query_command_wanted(int argc, char **argv);

/* Reads the arguments after the program name; false with one "hintor: "
 * line and the usage on standard error when they are no query. */
bool query_command_parse(int argc, char **argv, QueryRequest *request);

/* The whole command: parses, loads the engine over roots, prints the hits
 * and answers the exit status. */
int query_command_main(int argc, char **argv, const QueryRoots *roots);

#endif
