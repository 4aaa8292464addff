/* The window's object on the session bus and the name it is known by. */
#include "remote.h"

#include <cstring>
#include <string>
#include <vector>

#include "query.h"
#include "query_bus.h"

namespace {

// Puts the window's object on the session bus and carries each lookup that arrives there to the
// window. The record starts in one of two ways: remote_claim takes the name at once, before a
// window exists, or remote_window_start connects in the background and waits in turn for the name.
// Both register the object before asking for the name, so whoever finds the name finds the object
// too. Lookups that come before the window are queued and replayed by remote_window_start.
// remote_window_stop ends either way through remote_free.
struct RemoteLookup {
  std::string address, text;
  guint32 timestamp;
};

/* The one record of the process: a window at a time takes lookups. */
struct RemoteWindow {
  // An owned reference, dropped by remote_free; NULL while the background connection is not there.
  GDBusConnection *bus = nullptr;
  guint object = 0;     /* the registered object, 0 when none */
  guint owner = 0;      /* the name asked for in turn, 0 when claimed or none */
  bool claimed = false; /* remote_claim took the name */
  // Set only while g_bus_get is under way, so remote_free knows whether there is something to
  // cancel.
  GCancellable *connecting = nullptr;
  Hintor *hintor = nullptr; /* NULL until the window is there */
  // Filled only between remote_claim and remote_window_start, in order of arrival.
  std::vector<RemoteLookup> pending;
};

// Set once a claim succeeds or a background start begins; remote_window_stop clears it.
RemoteWindow *remote_current = nullptr;

// Runs for each method call on the object. Every path answers the invocation exactly once, with an
// error or an empty reply.
void remote_on_call(GDBusConnection *, const char *, const char *, const char *, const char *method,
                    GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
  auto *remote = static_cast<RemoteWindow *>(data);
  if (strcmp(method, "Lookup") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
    return;
  }
  const char *address = nullptr, *text = nullptr;
  guint32 timestamp = 0;
  // The & in the format lends pointers into parameters instead of copying, so a lookup that has to
  // wait is stored as std::string copies.
  g_variant_get(parameters, "(&s&su)", &address, &text, &timestamp);
  // A non-empty address decides alone and the text is then not checked. With an empty address,
  // "printf" passes, while an empty text or one over QUERY_MAX_BYTES is refused.
  bool ok = address[0] != '\0' ? query_bus_address_ok(address) != 0
                               : text[0] != '\0' && strlen(text) <= QUERY_MAX_BYTES;
  if (!ok) {
    g_dbus_method_invocation_return_error(
        invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
        "a lookup needs a file: or man: address, or a text of at most %zu bytes", QUERY_MAX_BYTES);
    return;
  }
  if (remote->hintor != nullptr)
    remote_window_lookup(remote->hintor, address, text, timestamp);
  else
    remote->pending.push_back({address, text, timestamp});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable REMOTE_VTABLE = {remote_on_call, nullptr, nullptr, {}};

/* Registers the window's object on the record's bus; false on failure. */
bool remote_register(RemoteWindow *remote) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(QUERY_WINDOW_XML, &error);
  if (node != nullptr)
    remote->object =
        g_dbus_connection_register_object(remote->bus, QUERY_WINDOW_PATH, node->interfaces[0],
                                          &REMOTE_VTABLE, remote, nullptr, &error);
  // Covers both failures, as object stays 0 when the XML does not parse and when the registration
  // is refused.
  if (remote->object == 0) {
    g_printerr("hintor: %s\n", error != nullptr ? error->message : "the bus refused the window");
    return false;
  }
  return true;
}

// Copes with a half-built record: each step is guarded by its own field. At most one of owner and
// claimed is set, since they belong to the two different ways of starting.
void remote_free(RemoteWindow *remote) {
  if (remote->connecting != nullptr) {
    g_cancellable_cancel(remote->connecting);
    g_object_unref(remote->connecting);
  }
  if (remote->owner != 0)
    g_bus_unown_name(remote->owner);
  if (remote->bus != nullptr) {
    if (remote->object != 0)
      g_dbus_connection_unregister_object(remote->bus, remote->object);
    // This name was requested by a plain bus call, so no owner id exists to give up and it is
    // released by hand.
    if (remote->claimed) {
      g_autofree char *name = query_window_bus_name();
      g_dbus_connection_call(remote->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name),
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      // The call above only queues its message; the flush sends it out before the process may end.
      g_dbus_connection_flush_sync(remote->bus, nullptr, nullptr);
    }
    g_object_unref(remote->bus);
  }
  delete remote;
}

void remote_on_bus(GObject *, GAsyncResult *result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection *bus = g_bus_get_finish(result, &error);
  // Cancelling comes from remote_free, which has deleted the record by now, so data must not be
  // touched before this test.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return;
  auto *remote = static_cast<RemoteWindow *>(data);
  // The connection attempt is over; cleared so that remote_free does not cancel it later.
  g_clear_object(&remote->connecting);
  if (bus == nullptr)
    return;
  remote->bus = bus;
  if (!remote_register(remote))
    return;
  g_autofree char *name = query_window_bus_name();
  // Without flags the request queues behind the present holder, and the bus passes the name on
  // when that one goes.
  remote->owner = g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                               nullptr, nullptr, nullptr);
}

/* The Search page of the notebook: the page that holds the entry. */
void remote_show_search(Hintor *hintor, const char *text) {
  // Climbs from the entry to the widget whose parent is the notebook, as only a direct child has a
  // page number. It ends as NULL if the entry is not inside the notebook, and the tab then stays
  // as it is.
  GtkWidget *page = hintor->search_entry;
  while (page != nullptr && gtk_widget_get_parent(page) != hintor->notebook)
    page = gtk_widget_get_parent(page);
  GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);
  if (page != nullptr)
    gtk_notebook_set_current_page(notebook, gtk_notebook_page_num(notebook, page));
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), text);
  hintor_on_search(hintor);
}

} // namespace

int remote_claim(GDBusConnection *bus) {
  g_return_val_if_fail(remote_current == nullptr, -1);
  auto *remote = new RemoteWindow{};
  remote->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  if (!remote_register(remote)) {
    remote_free(remote);
    return -1;
  }
  g_autofree char *name = query_window_bus_name();
  g_autoptr(GError) error = nullptr;
  // Waits for the answer, because the caller must know now who holds the name. DO_NOT_QUEUE makes
  // a taken name an immediate refusal instead of a place in the queue.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, guint32(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE)),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 answer = 0;
  if (reply != nullptr)
    g_variant_get(reply, "(u)", &answer);
  /* 1: the primary owner now; 4: already it. */
  if (answer == 1 || answer == 4) {
    remote->claimed = true;
    remote_current = remote;
    return 1;
  }
  if (reply == nullptr)
    g_printerr("hintor: %s: %s\n", name, error->message);
  // claimed is still false here, so this does not try to release a name that another process
  // holds.
  remote_free(remote);
  return reply != nullptr ? 0 : -1;
}

void remote_window_start(Hintor *hintor) {
  if (remote_current != nullptr) {
    remote_current->hintor = hintor;
    // Moved out first, so the loop walks a list of its own and the record keeps none of these
    // lookups.
    std::vector<RemoteLookup> pending = std::move(remote_current->pending);
    for (const RemoteLookup &lookup : pending)
      remote_window_lookup(hintor, lookup.address.c_str(), lookup.text.c_str(), lookup.timestamp);
    return;
  }
  if (!query_bus_session_known())
    return;
  auto *remote = new RemoteWindow{};
  remote->hintor = hintor;
  remote->connecting = g_cancellable_new();
  // Set before the connection is there, so that remote_window_stop can cancel it in the meantime.
  remote_current = remote;
  g_bus_get(G_BUS_TYPE_SESSION, remote->connecting, remote_on_bus, remote);
}

void remote_window_stop(Hintor *hintor) {
  // A NULL window stops whichever record there is; any other must be the one the record serves.
  if (remote_current == nullptr || (hintor != nullptr && remote_current->hintor != hintor))
    return;
  RemoteWindow *remote = remote_current;
  remote_current = nullptr;
  remote_free(remote);
}

// The address wins when both are given; with neither, the window is only raised.
void remote_window_lookup(Hintor *hintor, const char *address, const char *text,
                          guint32 timestamp) {
  if (address != nullptr && address[0] != '\0')
    hintor_open(hintor, address);
  else if (text != nullptr && text[0] != '\0')
    remote_show_search(hintor, text);
  gtk_window_present_with_time(GTK_WINDOW(hintor->window),
                               timestamp != 0 ? timestamp : guint32(GDK_CURRENT_TIME));
}
