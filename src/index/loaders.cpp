/* The idle loaders that fill the index store from the documentation directories. */
#include "hintor.h"

extern "C" gboolean hintor_idle_gtkdoc(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  hintor->source = g_idle_add(hintor_idle_contents, hintor);
  return G_SOURCE_REMOVE;
}

extern "C" gboolean hintor_idle_contents(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  hintor->source = g_idle_add(hintor_idle_manual, hintor);
  return G_SOURCE_REMOVE;
}

extern "C" gboolean hintor_idle_manual(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  hintor->source = 0;
  return G_SOURCE_REMOVE;
}
