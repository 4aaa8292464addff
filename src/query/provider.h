/* The desktop shell's search provider: org.gnome.Shell.SearchProvider2 on
 * the session bus, answering from the names, symbols and descriptions with no
 * window; an activated result opens in the display's window, or in a new one. */
#ifndef HINTOR_QUERY_PROVIDER_H
#define HINTOR_QUERY_PROVIDER_H

#include <glib.h>

#include "query.h"

#define QUERY_PROVIDER_BUS_NAME "org.norvane.Hintor.SearchProvider"
#define QUERY_PROVIDER_PATH "/org/norvane/Hintor/SearchProvider"
#define QUERY_PROVIDER_INTERFACE "org.gnome.Shell.SearchProvider2"
extern const char QUERY_PROVIDER_XML[];

/* Results a result set holds at most. */
constexpr size_t QUERY_PROVIDER_MAX_RESULTS = 20;

/* Serves on the session bus until idle_seconds pass with no call or the name
 * is lost: 0, or 1 with a "hintor: " line when there is no bus or the name
 * is taken. launcher is the program (and its first arguments) that opens a
 * window with "--search ADDRESS" when none runs. */
int query_provider_main(const QueryRoots *roots, const char *const *launcher, guint idle_seconds);

#endif
