/* Row activation in the index tabs. */
#include "hintor.h"

extern "C" void hintor_on_gtkdoc_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                                           Hintor *) {}
extern "C" void hintor_on_contents_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                                             Hintor *) {}
extern "C" void hintor_on_manual_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                                           Hintor *) {}
extern "C" void hintor_on_search_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *,
                                           Hintor *) {}
