/* The window's side of the session bus: a window takes lookups that other
 * invocations (hintor --search, the desktop's search provider) hand to it,
 * under one bus name per display, which the first window holds and the
 * others wait for in turn. */
#ifndef HINTOR_REMOTE_H
#define HINTOR_REMOTE_H

#include <gio/gio.h>

#include "hintor.h"

/* Takes the window's bus name for this process on bus at once, with the
 * window's object in place, before any window exists (lookups that come
 * meanwhile wait for it): 1 when this process holds the name now, 0 when
 * another does, -1 on failure (a "hintor: " line on standard error). */
int remote_claim(GDBusConnection *bus);

/* The window takes lookups from now on: under the name remote_claim took,
 * or else under the name once the windows before it have gone, when the
 * environment names a session bus. Asks nothing of the main loop's time. */
void remote_window_start(Hintor *hintor);
/* Gives the name back; before hintor_delete. NULL is allowed. */
void remote_window_stop(Hintor *hintor);

/* What a lookup does in the window: opens address (a file:// or man: URL),
 * or with an empty address shows the Search tab holding text; then raises
 * the window (timestamp 0 for none). */
void remote_window_lookup(Hintor *hintor, const char *address, const char *text, guint32 timestamp);

#endif
