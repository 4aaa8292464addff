/* The session bus as the program uses it. */
#include "query_bus.h"

#include <cstring>
#include <string>

// Describes the window's one D-Bus method and works out the bus name, the addresses and the
// connection that go with it. The bus name comes from the environment alone, so processes that see
// the same display settings arrive at the same name without talking to each other.
const char QUERY_WINDOW_XML[] = "<node>"
                                "  <interface name='" QUERY_WINDOW_INTERFACE "'>"
                                "    <method name='Lookup'>"
                                "      <arg type='s' name='address' direction='in'/>"
                                "      <arg type='s' name='text' direction='in'/>"
                                "      <arg type='u' name='timestamp' direction='in'/>"
                                "    </method>"
                                "  </interface>"
                                "</node>";

char *query_window_bus_name(void) {
  const char *backend = g_getenv("GDK_BACKEND");
  const char *wayland = g_getenv("WAYLAND_DISPLAY");
  const char *display = g_getenv("DISPLAY");
  bool x11 = backend != nullptr && g_str_has_prefix(backend, "x11");
  // A WAYLAND_DISPLAY that is set and not empty wins unless GDK_BACKEND starts with "x11":
  // "wayland-0" ends the name as "dwayland_0". With neither display set the element is just "d".
  const char *name = wayland != nullptr && wayland[0] != '\0' && !x11 ? wayland : display;
  /* Each byte that a bus name may not hold becomes "_", and "d" keeps the
   * element from starting with a digit. */
  std::string element = "d";
  for (const char *p = name != nullptr ? name : ""; *p != '\0'; p++)
    element += g_ascii_isalnum(*p) ? *p : '_';
  // D-Bus allows a bus name 255 bytes; the 26 of the prefix and these 128 stay below that.
  if (element.size() > 128)
    element.resize(128);
  return g_strconcat("org.norvane.Hintor.Window.", element.c_str(), nullptr);
}

int query_bus_address_ok(const char *address) {
  if (address == nullptr || strlen(address) > QUERY_BUS_MAX_ADDRESS)
    return 0;
  if (g_ascii_strncasecmp(address, "file:", 5) != 0 && g_ascii_strncasecmp(address, "man:", 4) != 0)
    return 0;
  for (const char *p = address; *p != '\0'; p++)
    if ((unsigned char)*p <= ' ' || (unsigned char)*p >= 0x7f)
      return 0;
  return 1;
}

int query_bus_session_known(void) {
  /* GLib would otherwise run dbus-launch, which starts a bus that outlives us. */
  const char *address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || address[0] == '\0') {
    const char *runtime = g_get_user_runtime_dir();
    g_autofree char *socket = g_build_filename(runtime, "bus", nullptr);
    // A socket is no regular file, so the test is for something that exists and is not a
    // directory.
    if (!g_file_test(socket, G_FILE_TEST_EXISTS) || g_file_test(socket, G_FILE_TEST_IS_DIR))
      return 0;
  }
  return 1;
}

GDBusConnection *query_bus_session(GError **error) {
  return query_bus_session_known() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error) : nullptr;
}
