/* The window with a screen reader listening on the accessibility bus: once
 * its accessible tree has been read, closing it prints nothing. Runs on a
 * session bus of its own, with GTK's accessibility bridge on. */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <atspi/atspi.h>

#include "capture.h"
#include "fixture_paths.h"
#include "support.h"
#include "xkeys.h"

namespace {

/* Reads the tree as a screen reader does, asking every object its name;
 * answers the names seen. */
void accessibility_read(AtkObject *object, std::set<std::string> &names, int depth = 0) {
  if (const char *name = atk_object_get_name(object))
    names.insert(name);
  if (depth > 40)
    return;
  for (int i = 0; i < atk_object_get_n_accessible_children(object); i++) {
    AtkObject *child = atk_object_ref_accessible_child(object, i);
    if (child != nullptr) {
      accessibility_read(child, names, depth + 1);
      g_object_unref(child);
    }
  }
}

/* Regression: closing with Control+W printed "Gtk-CRITICAL:
 * gtk_notebook_get_tab_label: assertion 'list != NULL' failed" once for
 * each tab. */
TEST(Accessibility, CloseAfterTheTreeWasReadPrintsNothing) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a session bus of its own";
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(xkeys_focus(hintor->window));

  /* A client that listens for the objects' events, as a screen reader does:
   * only then does the bridge pass them on, asking each object about
   * itself. */
  ASSERT_EQ(atspi_init(), 0);
  int events = 0;
  AtspiEventListener *listener = atspi_event_listener_new(
      +[](AtspiEvent *event, void *count) {
        (*static_cast<int *>(count))++;
        g_boxed_free(ATSPI_TYPE_EVENT, event);
      },
      &events, nullptr);
  GError *error = nullptr;
  ASSERT_TRUE(atspi_event_listener_register(listener, "object:", &error))
      << (error != nullptr ? error->message : "");

  std::set<std::string> names;
  accessibility_read(gtk_widget_get_accessible(hintor->window), names);
  for (const char *tab : {"API reference", "Contents", "Manual", "Search"})
    EXPECT_EQ(names.count(tab), 1u) << tab;
  /* The bridge passes events on once it has heard of the listener: a change
   * of the window's description, made again until one is heard, tells. */
  AtkObject *window = gtk_widget_get_accessible(hintor->window);
  const char *description = atk_object_get_description(window);
  std::string kept = description != nullptr ? description : "";
  int round = 0;
  EXPECT_TRUE(test_run_until([&] {
    if (events == 0)
      atk_object_set_description(window, ("probe " + std::to_string(round++)).c_str());
    test_run_for(50);
    return events > 0;
  })) << "awaited: an event heard by the listener";
  atk_object_set_description(window, kept.c_str());

  {
    StderrCapture capture;
    g_idle_add(
        +[](gpointer data) -> gboolean {
          EXPECT_TRUE(xkeys_press(static_cast<Hintor *>(data)->window, "ctrl+w"));
          return G_SOURCE_REMOVE;
        },
        hintor);
    gtk_main();
    hintor_delete(hintor);
    test_run_for(500);
    std::string printed = capture.text();
    EXPECT_EQ(printed, "");
  }
  EXPECT_GT(events, 0) << "the listener heard nothing: the bridge is off";

  atspi_event_listener_deregister(listener, "object:", nullptr);
  g_object_unref(listener);
  atspi_exit();
}

} // namespace
