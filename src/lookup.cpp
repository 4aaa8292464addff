/* --query and --search: both read the indexes through the query engine, before
 * GTK starts. */
#include "lookup.h"

#include <cstdlib>
#include <cstring>

#include "paths.h"
#include "query_bus.h"
#include "query_command.h"
#include "remote.h"

namespace {

constexpr const char *LOOKUP_SEARCH_USAGE = "Usage: hintor --search TEXT\n";
/* A window that is building its first frame may take a while to answer. */
constexpr int LOOKUP_CALL_TIMEOUT_MS = 120000;
/* Owners that vanish between the look and the call: tries before a window
 * of this process's own. */
constexpr int LOOKUP_TRIES = 3;

int lookup_bad_use(const char *format, const char *what) {
  fputs("hintor: ", stderr);
  fprintf(stderr, format, what);
  fputc('\n', stderr);
  fputs(LOOKUP_SEARCH_USAGE, stderr);
  return QUERY_COMMAND_BAD_USE;
}

/* The text of --search TEXT or --search=TEXT, or NULL (*bad set when the
 * first argument is --search but the line is wrong). */
const char *lookup_search_text(int argc, char **argv, int *bad) {
  *bad = -1;
  if (argc < 2 || argv[1] == nullptr)
    return nullptr;
  const char *text = nullptr;
  int next = 2;
  if (strncmp(argv[1], "--search=", 9) == 0)
    text = argv[1] + 9;
  else if (strcmp(argv[1], "--search") != 0)
    return nullptr;
  else if (argc < 3)
    *bad = lookup_bad_use("option '%s' requires an argument", "--search");
  else
    text = argv[next++];
  if (text != nullptr && next < argc)
    *bad = lookup_bad_use("unrecognized argument '%s'", argv[next]);
  else if (text != nullptr && text[0] == '\0')
    *bad = lookup_bad_use("%s needs a text that is not empty", "--search");
  else if (text != nullptr && strlen(text) > QUERY_MAX_BYTES)
    *bad = lookup_bad_use("the text of %s is longer than 4096 bytes", "--search");
  return *bad < 0 ? text : nullptr;
}

/* The best hit's address for text, or "": the text itself when it is an
 * address of the documentation. */
std::string lookup_resolve(const char *text) {
  if (query_bus_address_ok(text))
    return text;
  QueryRoots roots = lookup_roots();
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  QueryEngine *engine = query_engine_new(&roots);
  query_engine_load_sync(engine);
  std::vector<QueryHit> hits =
      query_engine_search(engine, text, QUERY_COMMAND_DEFAULT_LIMIT, false);
  query_engine_free(engine);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  QueryHit best;
  return query_best_hit(hits, &best) ? best.address : "";
}

/* The launcher's time of the user's action, from its start-up id
 * ("..._TIME1234"), so that the window may be raised; 0 when none. */
guint32 lookup_user_time() {
  const char *id = g_getenv("DESKTOP_STARTUP_ID");
  const char *time = id != nullptr ? strstr(id, "_TIME") : nullptr;
  return time != nullptr ? guint32(strtoul(time + 5, nullptr, 10)) : 0;
}

/* Hands the lookup to the window that holds the name: 0 when it took it,
 * 1 when there is none (any more), -1 when it failed otherwise. */
int lookup_hand_over(GDBusConnection *bus, const HintorLookup *lookup) {
  g_autofree char *name = query_window_bus_name();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, name, QUERY_WINDOW_PATH, QUERY_WINDOW_INTERFACE, "Lookup",
      g_variant_new("(ssu)", lookup->address.c_str(), lookup->text.c_str(), lookup_user_time()),
      G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, LOOKUP_CALL_TIMEOUT_MS, nullptr,
      &error);
  if (reply != nullptr)
    return 0;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return 1;
  g_printerr("hintor: the running window did not take the lookup: %s\n", error->message);
  return -1;
}

} // namespace

QueryRoots lookup_roots(void) {
  const HintorPaths *paths = paths_get();
  return QueryRoots{paths->gtkdoc_roots, paths->manual_roots,    paths->doc_root,
                    paths->docbase_dirs, paths->debian_doc_root, paths_roots()};
}

int lookup_main(int argc, char **argv, HintorLookup *lookup) {
  if (query_command_wanted(argc, argv)) {
    QueryRoots roots = lookup_roots();
    return query_command_main(argc, argv, &roots);
  }
  int bad = -1;
  const char *text = lookup_search_text(argc, argv, &bad);
  if (bad >= 0)
    return bad;
  if (text == nullptr)
    return -1;
  /* Bus names and messages hold UTF-8 only. */
  g_autofree char *valid = g_utf8_make_valid(text, -1);
  lookup->search = true;
  lookup->text = valid;
  lookup->address = lookup_resolve(valid);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = query_bus_session(&error);
  if (bus == nullptr && error != nullptr)
    g_printerr("hintor: the session bus: %s\n", error->message);
  for (int i = 0; bus != nullptr && i < LOOKUP_TRIES; i++) {
    int claimed = remote_claim(bus);
    if (claimed != 0)
      break;
    int handed = lookup_hand_over(bus, lookup);
    if (handed == 0)
      return 0;
    if (handed < 0)
      break;
  }
  return LOOKUP_OPEN_WINDOW;
}

void lookup_open(Hintor *hintor, const HintorLookup *lookup) {
  if (!lookup->address.empty())
    hintor_open(hintor, lookup->address.c_str());
  else
    remote_window_lookup(hintor, "", lookup->text.c_str(), 0);
}
