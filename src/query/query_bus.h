/* The program's names on the session bus: the window that takes lookups
 * (one per display) and the desktop's search provider. */
#ifndef HINTOR_QUERY_BUS_H
#define HINTOR_QUERY_BUS_H

#include <gio/gio.h>

#define QUERY_WINDOW_PATH "/org/norvane/Hintor/Window"
#define QUERY_WINDOW_INTERFACE "org.norvane.Hintor.Window"
/* Lookup(address, text, timestamp): opens address, a file:// or man: URL of
 * the documentation, or with an empty address shows the Search tab holding
 * text; then raises the window. */
extern const char QUERY_WINDOW_XML[];

/* Address and text longer than this are refused. */
#define QUERY_BUS_MAX_ADDRESS 65536u

/* The window's bus name for the display of the environment (DISPLAY, or
 * WAYLAND_DISPLAY for a Wayland session): "org.norvane.Hintor.Window.d_0"
 * for ":0". g_free. */
char *query_window_bus_name(void);

/* 1 when address is one a window may be asked to open: file: or man:,
 * ASCII with no control character, and not too long. */
int query_bus_address_ok(const char *address);

/* 1 when the environment names a session bus (DBUS_SESSION_BUS_ADDRESS, or
 * the user's runtime directory holds one): the program never starts a bus
 * of its own, as GLib would through dbus-launch. */
int query_bus_session_known(void);

/* The session bus, or NULL (with no error) when the environment names
 * none. A new reference. */
GDBusConnection *query_bus_session(GError **error);

#endif
