/* Key presses and wheel turns through the X server, as a user makes them:
 * xdotool sends them with the XTest extension to the window that has the
 * input focus, and GTK reads them like any other input. */
#ifndef HINTOR_TEST_XKEYS_H
#define HINTOR_TEST_XKEYS_H

#include <algorithm>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "support.h"

namespace xkeys {

/* Waits for GTK to see an event: the release of a key after its press, told
 * by the key's code since Shift changes its value ("Tab" comes as
 * "ISO_Left_Tab", "+" goes up as "=" once Shift is released), or a scroll. */
struct Watch {
  std::vector<guint> keycodes; /* empty for a scroll */
  guint16 keycode = 0;
  bool pressed = false;
  bool seen = false;
};

inline std::vector<guint> keycodes_of(guint keyval) {
  std::vector<guint> codes;
  GdkKeymapKey *keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &n))
    for (gint i = 0; i < n; i++)
      codes.push_back(keys[i].keycode);
  g_free(keys);
  return codes;
}

/* Sees every event before GTK does: the release may reach another window
 * when the press opened one. */
inline void on_event(GdkEvent *event, gpointer data) {
  auto *watch = static_cast<Watch *>(data);
  if (watch->keycodes.empty()) {
    watch->seen = watch->seen || event->type == GDK_SCROLL;
  } else if (event->type == GDK_KEY_PRESS &&
             std::find(watch->keycodes.begin(), watch->keycodes.end(),
                       event->key.hardware_keycode) != watch->keycodes.end()) {
    watch->pressed = true;
    watch->keycode = event->key.hardware_keycode;
  } else if (event->type == GDK_KEY_RELEASE && watch->pressed &&
             event->key.hardware_keycode == watch->keycode) {
    watch->seen = true;
  }
  gtk_main_do_event(event);
}

inline bool run(const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>("xdotool")};
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

/* Sends with xdotool and runs the main loop until GTK has seen what the
 * watch waits for. */
inline bool send(const std::vector<std::string> &args, std::vector<guint> keycodes,
                 int timeout_ms) {
  Watch watch{std::move(keycodes)};
  gdk_event_handler_set(on_event, &watch, nullptr);
  bool ok = run(args) && test_run_until([&] { return watch.seen; }, timeout_ms);
  gdk_event_handler_set(
      +[](GdkEvent *event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  return ok;
}

} // namespace xkeys

/* Gives the widget's window the keyboard focus of the X server and waits
 * until GTK knows it. */
inline bool xkeys_focus(GtkWidget *widget) {
  GtkWindow *window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  if (!test_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) == TRUE; }))
    return false;
  if (!gtk_window_is_active(window))
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
  return test_run_until([&] { return gtk_window_is_active(window) == TRUE; }, 5000);
}

/* Presses and releases a chord in xdotool's names ("ctrl+a", "shift+F3",
 * "Escape") on the widget's window; answers once GTK has seen the release
 * of its last key. */
inline bool xkeys_press(GtkWidget *widget, const std::string &chord, int timeout_ms = 5000) {
  size_t plus = chord.rfind('+', chord.size() - 2);
  std::string last = plus == std::string::npos ? chord : chord.substr(plus + 1);
  std::vector<guint> keycodes = xkeys::keycodes_of(gdk_keyval_from_name(last.c_str()));
  return !keycodes.empty() && xkeys_focus(widget) &&
         xkeys::send({"key", "--clearmodifiers", chord}, keycodes, timeout_ms);
}

/* Types letters, digits and spaces into the focused widget. */
inline bool xkeys_type(GtkWidget *widget, const std::string &text) {
  for (char c : text) {
    std::string key = c == ' ' ? "space" : std::string(1, c);
    if (!xkeys_press(widget, key))
      return false;
  }
  return true;
}

/* Turns the wheel one notch up or down over the middle of the widget, with
 * the given modifier key held ("ctrl"), or none (""). */
inline bool xkeys_wheel(GtkWidget *widget, bool up, const std::string &modifier) {
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, left = 0, top = 0;
  if (!xkeys_focus(widget) || !gtk_widget_translate_coordinates(
                                  widget, toplevel, gtk_widget_get_allocated_width(widget) / 2,
                                  gtk_widget_get_allocated_height(widget) / 2, &x, &y))
    return false;
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &left, &top);
  /* The X server takes the requests in order: the pointer is there before
   * the click. */
  std::vector<std::string> args{"mousemove", std::to_string(left + x), std::to_string(top + y)};
  if (!modifier.empty())
    args.insert(args.end(), {"keydown", modifier});
  args.insert(args.end(), {"click", up ? "4" : "5"});
  if (!modifier.empty())
    args.insert(args.end(), {"keyup", modifier});
  return xkeys::send(args, {}, 5000);
}

#endif
