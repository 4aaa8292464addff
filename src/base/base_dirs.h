/* The program's own directories under the user's XDG directories: the only
 * places it writes to at run time. */
#ifndef HINTOR_BASE_DIRS_H
#define HINTOR_BASE_DIRS_H

#include <glib.h>

G_BEGIN_DECLS

/* The program's directory under each: "hintor" below it. */
#define BASE_DIR_NAME "hintor"

/* $XDG_CACHE_HOME/hintor[/name]: caches, rebuilt when lost. name may be
 * NULL. g_free. */
char *base_cache_path(const char *name);
/* $XDG_DATA_HOME/hintor[/name]: what the user made (bookmarks, history). */
char *base_data_path(const char *name);
/* $XDG_CONFIG_HOME/hintor[/name]: the remembered window state. */
char *base_config_path(const char *name);

G_END_DECLS

#endif
