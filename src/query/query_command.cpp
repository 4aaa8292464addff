/* The query command: its options, its output and its exit status. */
#include "query_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "query_format.h"

namespace {

// Runs one query from the command line and answers with lines on standard output and an exit
// status. The arguments become a QueryRequest, an engine is loaded and searched on a main context
// of its own, and the hits are printed after the engine is gone, since they hold their own
// strings. Bad arguments end the run before any engine is made. The request's text points into
// argv and is not copied.
constexpr const char *QUERY_COMMAND_USAGE =
    "Usage: hintor --query TEXT [--limit N] [--json] [--full-text]\n";

/* The value of --name=VALUE or of --name VALUE; NULL when arg is no such
 * option. *i moves past what was taken; *missing is set when the value is. */
const char *command_value(const char *name, int argc, char **argv, int *i, bool *missing) {
  const char *arg = argv[*i];
  size_t len = strlen(name);
  if (strncmp(arg, name, len) != 0)
    return nullptr;
  // "--query=" gives an empty string, not NULL, so it counts as given and query_command_parse
  // refuses it later for being empty.
  if (arg[len] == '=')
    return arg + len + 1;
  // A longer word that only begins with the name, such as "--limits", is no match.
  if (arg[len] != '\0')
    return nullptr;
  if (*i + 1 >= argc) {
    *missing = true;
    return nullptr;
  }
  // The next argument is taken whatever it looks like: "--query --json" searches for "--json".
  return argv[++*i];
}

// Returns false so that a caller can report and fail in one statement; format must hold exactly
// one %s.
bool command_fail(const char *format, const char *what) {
  fprintf(stderr, "hintor: ");
  fprintf(stderr, format, what);
  fputc('\n', stderr);
  fputs(QUERY_COMMAND_USAGE, stderr);
  return false;
}

bool command_limit(const char *text, size_t *limit) {
  // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so the
  // first byte must be a digit.
  if (text[0] < '0' || text[0] > '9')
    return false;
  errno = 0;
  char *end = nullptr;
  unsigned long long value = strtoull(text, &end, 10);
  // errno catches overflow and *end catches trailing text such as "12x"; *limit is written only
  // once all checks pass.
  if (errno != 0 || *end != '\0' || value == 0 || value > QUERY_MAX_HITS)
    return false;
  *limit = size_t(value);
  return true;
}

} // namespace

int query_command_wanted(int argc, char **argv) {
  if (argc < 2 || argv[1] == nullptr)
    return 0;
  return strcmp(argv[1], "--query") == 0 || strncmp(argv[1], "--query=", 8) == 0;
}

bool query_command_parse(int argc, char **argv, QueryRequest *request) {
  for (int i = 1; i < argc; i++) {
    bool missing = false;
    const char *arg = argv[i];
    if (const char *text = command_value("--query", argc, argv, &i, &missing)) {
      // NULL marks a text not yet given, so the request must come in fresh; a repeated --limit
      // just replaces the earlier one.
      if (request->text != nullptr)
        return command_fail("%s given twice", "--query");
      request->text = text;
    } else if (const char *limit = command_value("--limit", argc, argv, &i, &missing)) {
      if (!command_limit(limit, &request->limit))
        return command_fail("--limit needs a number from 1 to 10000, not '%s'", limit);
    } else if (missing) {
      return command_fail("option '%s' requires an argument", arg);
    } else if (strcmp(arg, "--json") == 0) {
      request->json = true;
    } else if (strcmp(arg, "--full-text") == 0) {
      request->full_text = true;
    } else {
      return command_fail("unrecognized argument '%s'", arg);
    }
  }
  if (request->text == nullptr)
    return command_fail("%s needs a text", "--query");
  if (request->text[0] == '\0')
    return command_fail("%s needs a text that is not empty", "--query");
  if (strlen(request->text) > QUERY_MAX_BYTES)
    return command_fail("the text of --query is longer than %s bytes", "4096");
  return true;
}

int query_command_main(int argc, char **argv, const QueryRoots *roots) {
  QueryRequest request;
  if (!query_command_parse(argc, argv, &request))
    return QUERY_COMMAND_BAD_USE;
  /* The loader's batches come to this thread's own context. */
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  QueryEngine *engine = query_engine_new(roots);
  query_engine_load_sync(engine);
  std::vector<QueryHit> hits =
      query_engine_search(engine, request.text, request.limit, request.full_text);
  query_engine_free(engine);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  for (const QueryHit &hit : hits) {
    std::string line = request.json ? query_format_json(hit) : query_format_tsv(hit);
    fwrite(line.data(), 1, line.size(), stdout);
  }
  // Output is buffered, so a full disk may show only at the flush; ferror also catches an earlier
  // failed write.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "hintor: standard output: %s\n", g_strerror(errno));
    return QUERY_COMMAND_BAD_USE;
  }
  return hits.empty() ? QUERY_COMMAND_NO_HITS : QUERY_COMMAND_HITS;
}
