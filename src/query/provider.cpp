/* The search provider's service: it reads the indexes once, answers result
 * sets and metas from them, and hands activations to the window. Calls that
 * come before the indexes are read wait for them. */
#include "provider.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <gio/gio.h>

#include "query_bus.h"

// Answers the desktop shell's searches over D-Bus from one query engine and one main loop.
// query_provider_main registers the object, takes the bus name and starts the load;
// provider_on_call restarts the idle timer, then parks the call until provider_on_ready or passes
// it to provider_answer. A search records each result's name and description in the shared
// Provider, where a later request for metas finds them. Activations go through provider_open to a
// running window, with provider_launch as the fallback. The loop ends on idleness or loss of the
// name.
const char QUERY_PROVIDER_XML[] = "<node>"
                                  "  <interface name='" QUERY_PROVIDER_INTERFACE "'>"
                                  "    <method name='GetInitialResultSet'>"
                                  "      <arg type='as' name='terms' direction='in'/>"
                                  "      <arg type='as' name='results' direction='out'/>"
                                  "    </method>"
                                  "    <method name='GetSubsearchResultSet'>"
                                  "      <arg type='as' name='previous_results' direction='in'/>"
                                  "      <arg type='as' name='terms' direction='in'/>"
                                  "      <arg type='as' name='results' direction='out'/>"
                                  "    </method>"
                                  "    <method name='GetResultMetas'>"
                                  "      <arg type='as' name='identifiers' direction='in'/>"
                                  "      <arg type='aa{sv}' name='metas' direction='out'/>"
                                  "    </method>"
                                  "    <method name='ActivateResult'>"
                                  "      <arg type='s' name='identifier' direction='in'/>"
                                  "      <arg type='as' name='terms' direction='in'/>"
                                  "      <arg type='u' name='timestamp' direction='in'/>"
                                  "    </method>"
                                  "    <method name='LaunchSearch'>"
                                  "      <arg type='as' name='terms' direction='in'/>"
                                  "      <arg type='u' name='timestamp' direction='in'/>"
                                  "    </method>"
                                  "  </interface>"
                                  "</node>";

namespace {

/* What a result's meta shows. */
struct ProviderMeta {
  std::string name, description;
};

// Lives on the stack of query_provider_main, which gives its address to the D-Bus, timer and
// engine callbacks; the object, the name and the timer must therefore be gone before that function
// returns.
struct Provider {
  QueryEngine *engine = nullptr;
  GDBusConnection *bus = nullptr;
  GMainLoop *loop = nullptr;
  std::vector<std::string> launcher;
  guint idle_seconds = 0;
  // Source id of the pending idle timeout, 0 when none is pending.
  guint idle = 0;
  /* Calls that came before the indexes were read, in order. */
  std::vector<GDBusMethodInvocation *> waiting;
  /* Every result handed out, by identifier (its address). */
  std::unordered_map<std::string, ProviderMeta> metas;
};

/* The terms as one query; "" when they are too long to be one. */
std::string provider_text(GVariant *terms) {
  std::string text;
  GVariantIter iter;
  const char *term = nullptr;
  g_variant_iter_init(&iter, terms);
  while (g_variant_iter_next(&iter, "&s", &term)) {
    if (!text.empty())
      text += ' ';
    text += term;
    // The joining spaces count too: terms of 4000 and 96 bytes make 4097, one over
    // QUERY_MAX_BYTES, and the whole query becomes "" rather than being cut.
    if (text.size() > QUERY_MAX_BYTES)
      return "";
  }
  return text;
}

// Asks the engine for 40 hits to fill 20 places, because hits that share an address collapse into
// the first, best ranked one. Passing false leaves page text out of the search.
GVariant *provider_results(Provider *provider, GVariant *terms) {
  std::string text = provider_text(terms);
  std::vector<QueryHit> hits =
      query_engine_search(provider->engine, text.c_str(), QUERY_PROVIDER_MAX_RESULTS * 2, false);
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("as"));
  size_t n = 0;
  std::unordered_map<std::string, bool> seen;
  for (const QueryHit &hit : hits) {
    /* One result per page: a name and its description open the same one. */
    if (n == QUERY_PROVIDER_MAX_RESULTS || !seen.emplace(hit.address, true).second)
      continue;
    // A symbol found in "GTK" with the summary "Creates a window" reads "API symbol · GTK —
    // Creates a window". For the other kinds the detail is dropped.
    std::string description = std::string(query_kind_name(hit.kind)) + " · " + hit.where;
    if (!hit.detail.empty() && hit.kind == QUERY_KIND_SYMBOL)
      description += " — " + hit.detail;
    // Entries stay for the life of the service, so metas can still be asked for after a newer
    // search; the same address found again overwrites its entry.
    provider->metas[hit.address] = {hit.name, description};
    g_variant_builder_add(&results, "s", hit.address.c_str());
    n++;
  }
  return g_variant_new("(as)", &results);
}

// Builds one dictionary per known identifier, in the order asked. The reply can be shorter than
// the request, so a caller has to match entries by "id" and not by position.
GVariant *provider_metas(Provider *provider, GVariant *identifiers) {
  GVariantBuilder metas;
  g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
  GVariantIter iter;
  const char *id = nullptr;
  g_variant_iter_init(&iter, identifiers);
  while (g_variant_iter_next(&iter, "&s", &id)) {
    auto found = provider->metas.find(id);
    /* An identifier never handed out has no meta. */
    if (found == provider->metas.end())
      continue;
    GVariantBuilder meta;
    g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(id));
    g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(found->second.name.c_str()));
    g_variant_builder_add(&meta, "{sv}", "description",
                          g_variant_new_string(found->second.description.c_str()));
    g_variant_builder_add(&meta, "{sv}", "gicon", g_variant_new_string("help-browser"));
    // Ending the inner builder turns it into a value and clears it, which is why each round can
    // start with a fresh init.
    g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
  }
  return g_variant_new("(aa{sv})", &metas);
}

/* Opens a new window for the lookup: the launcher with --search. */
void provider_launch(Provider *provider, const std::string &what) {
  // The pointers borrow from the launcher strings and from what, both of which outlive the spawn
  // call; the array must end in a null pointer.
  std::vector<char *> argv;
  for (const std::string &arg : provider->launcher)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(const_cast<char *>("--search"));
  argv.push_back(const_cast<char *>(what.c_str()));
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error))
    g_printerr("hintor: %s: %s\n", argv[0], error->message);
}

// Carries one pending Lookup call to its callback, which deletes it.
struct ProviderOpen {
  Provider *provider;
  std::string what; /* the address, or the text with no address */
};

// No owner for the window's name, a timeout, an error reply or a reply of the wrong type all give
// a null reply, and each leads to the launcher.
void provider_on_looked_up(GObject *bus, GAsyncResult *result, gpointer data) {
  auto *open = static_cast<ProviderOpen *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr)
    provider_launch(open->provider, open->what);
  delete open;
}

/* Hands the lookup to the display's window, or opens one. */
void provider_open(Provider *provider, const char *address, const char *text, guint32 timestamp) {
  g_autofree char *name = query_window_bus_name();
  // Copied, since the strings passed in may belong to an invocation that is gone by the time the
  // reply arrives.
  auto *open = new ProviderOpen{provider, address[0] != '\0' ? address : text};
  // With NO_AUTO_START the bus does not try to start an owner for the name; the call fails instead
  // and the callback opens the window itself. One of address and text is "" in each call made
  // here.
  g_dbus_connection_call(provider->bus, name, QUERY_WINDOW_PATH, QUERY_WINDOW_INTERFACE, "Lookup",
                         g_variant_new("(ssu)", address, text, timestamp), G_VARIANT_TYPE_UNIT,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, provider_on_looked_up, open);
}

// Each path answers the invocation exactly once, and answering gives up the reference that came
// with it. Nothing borrowed from its parameters should be used after that.
void provider_answer(Provider *provider, GDBusMethodInvocation *invocation) {
  const char *method = g_dbus_method_invocation_get_method_name(invocation);
  GVariant *parameters = g_dbus_method_invocation_get_parameters(invocation);
  if (strcmp(method, "GetInitialResultSet") == 0) {
    g_autoptr(GVariant) terms = g_variant_get_child_value(parameters, 0);
    g_dbus_method_invocation_return_value(invocation, provider_results(provider, terms));
  } else if (strcmp(method, "GetSubsearchResultSet") == 0) {
    /* The search is quick enough to run again on the new terms. */
    g_autoptr(GVariant) terms = g_variant_get_child_value(parameters, 1);
    // The terms are the second argument here; the previous results, the first, are not read.
    g_dbus_method_invocation_return_value(invocation, provider_results(provider, terms));
  } else if (strcmp(method, "GetResultMetas") == 0) {
    g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
    g_dbus_method_invocation_return_value(invocation, provider_metas(provider, ids));
  } else if (strcmp(method, "ActivateResult") == 0) {
    const char *id = nullptr;
    guint32 timestamp = 0;
    g_autoptr(GVariant) terms = nullptr;
    g_variant_get(parameters, "(&s@asu)", &id, &terms, &timestamp);
    // The identifier is checked as an address and not looked up in metas, so a result handed out
    // before the service last ended can still be opened.
    if (!query_bus_address_ok(id)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no such result");
      return;
    }
    // Comes before the reply because id points into the invocation's parameters, which the reply
    // may release.
    provider_open(provider, id, "", timestamp);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (strcmp(method, "LaunchSearch") == 0) {
    g_autoptr(GVariant) terms = nullptr;
    guint32 timestamp = 0;
    g_variant_get(parameters, "(@asu)", &terms, &timestamp);
    std::string text = provider_text(terms);
    // Covers both an empty list of terms and one that provider_text found too long.
    if (text.empty()) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no terms to search for");
      return;
    }
    provider_open(provider, "", text.c_str(), timestamp);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

gboolean provider_on_idle_end(gpointer data) {
  auto *provider = static_cast<Provider *>(data);
  // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared first; otherwise the
  // cleanup in query_provider_main would remove a source that no longer exists.
  provider->idle = 0;
  g_main_loop_quit(provider->loop);
  return G_SOURCE_REMOVE;
}

/* The service ends once nobody has asked anything for a while. */
void provider_touch(Provider *provider) {
  // The old timeout has to go before a new one is set, or it would still fire and end the service
  // in spite of the recent call.
  if (provider->idle != 0)
    g_source_remove(provider->idle);
  provider->idle = g_timeout_add_seconds(provider->idle_seconds, provider_on_idle_end, provider);
}

// The timer is restarted before the readiness test, so calls that are only parked also count as
// activity.
void provider_on_call(GDBusConnection *, const char *, const char *, const char *, const char *,
                      GVariant *, GDBusMethodInvocation *invocation, gpointer data) {
  auto *provider = static_cast<Provider *>(data);
  provider_touch(provider);
  if (!query_engine_ready(provider->engine)) {
    // This extra reference keeps the invocation alive while it is parked; it is dropped after the
    // answer, in provider_on_ready or at shutdown.
    provider->waiting.push_back(static_cast<GDBusMethodInvocation *>(g_object_ref(invocation)));
    return;
  }
  provider_answer(provider, invocation);
}

void provider_on_ready(QueryEngine *, void *data) {
  auto *provider = static_cast<Provider *>(data);
  // Moving the list out leaves the shared one empty, so the shutdown loop cannot answer these
  // calls a second time.
  std::vector<GDBusMethodInvocation *> waiting = std::move(provider->waiting);
  for (GDBusMethodInvocation *invocation : waiting) {
    provider_answer(provider, invocation);
    g_object_unref(invocation);
  }
}

void provider_on_name_lost(GDBusConnection *, const char *, gpointer data) {
  g_main_loop_quit(static_cast<Provider *>(data)->loop);
}

// The interface declares no properties, hence no getter or setter.
const GDBusInterfaceVTable PROVIDER_VTABLE = {provider_on_call, nullptr, nullptr, {}};

} // namespace

int query_provider_main(const QueryRoots *roots, const char *const *launcher, guint idle_seconds) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = query_bus_session(&error);
  if (bus == nullptr) {
    g_printerr("hintor: no session bus%s%s\n", error != nullptr ? ": " : "",
               error != nullptr ? error->message : "");
    return 1;
  }
  Provider provider;
  provider.bus = bus;
  // Zero is raised to one second.
  provider.idle_seconds = idle_seconds != 0 ? idle_seconds : 1;
  for (; launcher != nullptr && *launcher != nullptr; launcher++)
    provider.launcher.emplace_back(*launcher);
  provider.engine = query_engine_new(roots);
  provider.loop = g_main_loop_new(nullptr, FALSE);
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(QUERY_PROVIDER_XML, &error);
  // Parsing and registration share the error variable, and either failure gives 0, so the single
  // test below can print the message for both.
  guint object =
      node == nullptr
          ? 0
          : g_dbus_connection_register_object(bus, QUERY_PROVIDER_PATH, node->interfaces[0],
                                              &PROVIDER_VTABLE, &provider, nullptr, &error);
  int status = 1;
  if (object == 0) {
    g_printerr("hintor: %s\n", error->message);
  } else {
    // The object is registered before the name is requested, so a call sent as soon as the name
    // appears finds it. DO_NOT_QUEUE means that a name already owned elsewhere is reported as
    // lost, which quits the loop, instead of being waited for.
    guint owner = g_bus_own_name_on_connection(bus, QUERY_PROVIDER_BUS_NAME,
                                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                               provider_on_name_lost, &provider, nullptr);
    provider_touch(&provider);
    /* Calls that come meanwhile wait in the bus's queue, then in ours. */
    query_engine_load(provider.engine, provider_on_ready, &provider);
    g_main_loop_run(provider.loop);
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    // Replies are queued and written by GDBus's own thread; this blocks until those queued so far
    // are out, as the process may exit next.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    status = 0;
  }
  // Holds calls only if the loop ended before the indexes were read. The error reply uses up the
  // original reference and the unref drops the one added when the call was parked.
  for (GDBusMethodInvocation *invocation : provider.waiting) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                          "the provider is ending");
    g_object_unref(invocation);
  }
  // Still set when the loop ended through loss of the name and not through the timeout.
  if (provider.idle != 0)
    g_source_remove(provider.idle);
  query_engine_free(provider.engine);
  g_main_loop_unref(provider.loop);
  return status;
}
