/* Key presses through the X server, as a user's keyboard makes them: xdotool
 * sends them with the XTest extension to the window that has the input
 * focus, and GTK reads them like any other key event. */
#ifndef HINTOR_TEST_XKEYS_H
#define HINTOR_TEST_XKEYS_H

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "support.h"

namespace xkeys {

struct Watch {
  guint keyval;
  bool released = false;
};

/* Sees every event before GTK does: the release may reach another window
 * when the press opened one. */
inline void on_event(GdkEvent *event, gpointer data) {
  auto *watch = static_cast<Watch *>(data);
  if (event->type == GDK_KEY_RELEASE && gdk_keyval_to_lower(event->key.keyval) == watch->keyval)
    watch->released = true;
  gtk_main_do_event(event);
}

inline bool run_xdotool(const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>("xdotool")};
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

/* The last key of a chord such as "ctrl+shift+g", as GTK names it. */
inline guint main_keyval(const std::string &chord) {
  std::string last = chord.substr(
      chord.rfind('+') == std::string::npos || chord.back() == '+' ? 0 : chord.rfind('+') + 1);
  if (chord.back() == '+')
    last = "plus";
  return gdk_keyval_to_lower(gdk_keyval_from_name(last.c_str()));
}

} // namespace xkeys

/* Gives the window the keyboard focus of the X server and waits until GTK
 * knows it. */
inline bool xkeys_focus(GtkWidget *widget) {
  GtkWindow *window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  if (!test_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }))
    return false;
  if (!gtk_window_is_active(window))
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
  return test_run_until([&] { return gtk_window_is_active(window) == TRUE; }, 5000);
}

/* Presses and releases a chord ("ctrl+a", "shift+F3", "Escape") on the
 * widget's window through the X server; answers once GTK has seen the
 * release of its last key. */
inline bool xkeys_press(GtkWidget *widget, const std::string &chord, int timeout_ms = 5000) {
  if (!xkeys_focus(widget))
    return false;
  xkeys::Watch watch{xkeys::main_keyval(chord)};
  gdk_event_handler_set(xkeys::on_event, &watch, nullptr);
  bool ok = xkeys::run_xdotool({"key", "--clearmodifiers", chord}) &&
            test_run_until([&] { return watch.released; }, timeout_ms);
  gdk_event_handler_set(
      +[](GdkEvent *event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  return ok;
}

/* Types plain text into the focused widget, a key at a time. */
inline bool xkeys_type(GtkWidget *widget, const std::string &text) {
  for (char c : text) {
    const char name[2] = {c, '\0'};
    g_autofree char *chord =
        g_strdup(c == ' ' ? "space" : gdk_keyval_name(gdk_unicode_to_keyval(c)));
    if (chord == nullptr || !xkeys_press(widget, chord))
      return false;
    (void)name;
  }
  return true;
}

#endif
