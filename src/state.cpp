/* The window's remembered state in a key file: read at start-up, followed
 * while the window lives, written when it goes. Nothing here needs a schema
 * or a service, so a run from the build tree keeps its state as well. */
#include "state.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>

#include "hintor.h"
#include "own_file.h"
#include "base_report.h"
#include "base_dirs.h"

namespace {

/* The first start's window, as the program has always opened it. */
constexpr int STATE_DEFAULT_WIDTH = 800;
constexpr int STATE_DEFAULT_HEIGHT = 600;
constexpr int STATE_DEFAULT_PANE = 200;
constexpr double STATE_DEFAULT_ZOOM = 1.0;

/* The file the program writes is a hundred bytes or so. */
constexpr size_t STATE_MAX_BYTES = 64 * 1024;

/* X cannot make a window larger than this. */
constexpr int STATE_SIZE_MAX = 32767;
/* The page view zooms out no further than this; far in is unreadable. */
constexpr double STATE_ZOOM_MIN = 0.1;
constexpr double STATE_ZOOM_MAX = 100.0;

constexpr const char *STATE_GROUP = "window";
constexpr const char *STATE_KEY_VERSION = "version";
constexpr const char *STATE_KEY_WIDTH = "width";
constexpr const char *STATE_KEY_HEIGHT = "height";
constexpr const char *STATE_KEY_MAXIMISED = "maximised";
constexpr const char *STATE_KEY_PANE = "pane-position";
constexpr const char *STATE_KEY_ZOOM = "zoom";

/* Window states in which the size is not the user's own choice. */
constexpr GdkWindowState STATE_NOT_NORMAL =
    GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                   GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_ICONIFIED);

void state_defaults(HintorState *state) {
  state->width = STATE_DEFAULT_WIDTH;
  state->height = STATE_DEFAULT_HEIGHT;
  state->maximised = FALSE;
  state->pane_position = STATE_DEFAULT_PANE;
  state->zoom = STATE_DEFAULT_ZOOM;
  state->paned = nullptr;
}

void state_report(const char *format, const char *path, const char *reason) {
  g_autofree char *line = g_strdup_printf(format, path, reason);
  base_report("%s", line);
}

/* An integer key within bounds; a reason on failure. */
bool state_read_int(GKeyFile *file, const char *key, int low, int high, int *value,
                    GError **error) {
  int read = g_key_file_get_integer(file, STATE_GROUP, key, error);
  if (*error != nullptr)
    return false;
  if (read < low || read > high) {
    g_set_error(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE,
                _("the value of %s is out of bounds"), key);
    return false;
  }
  *value = read;
  return true;
}

/* Reads every value into a scratch record, so that a file with one bad
 * value changes nothing. */
bool state_read(GKeyFile *file, HintorState *state, GError **error) {
  int version = 0;
  if (!state_read_int(file, STATE_KEY_VERSION, 0, G_MAXINT, &version, error))
    return false;
  if (version != STATE_VERSION) {
    g_set_error(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE,
                _("the file is of version %d"), version);
    return false;
  }
  HintorState read;
  state_defaults(&read);
  if (!state_read_int(file, STATE_KEY_WIDTH, 1, STATE_SIZE_MAX, &read.width, error) ||
      !state_read_int(file, STATE_KEY_HEIGHT, 1, STATE_SIZE_MAX, &read.height, error) ||
      !state_read_int(file, STATE_KEY_PANE, 0, STATE_SIZE_MAX, &read.pane_position, error))
    return false;
  read.maximised = g_key_file_get_boolean(file, STATE_GROUP, STATE_KEY_MAXIMISED, error);
  if (*error != nullptr)
    return false;
  read.zoom = g_key_file_get_double(file, STATE_GROUP, STATE_KEY_ZOOM, error);
  if (*error != nullptr)
    return false;
  if (!std::isfinite(read.zoom) || read.zoom < STATE_ZOOM_MIN || read.zoom > STATE_ZOOM_MAX) {
    g_set_error(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE,
                _("the value of %s is out of bounds"), STATE_KEY_ZOOM);
    return false;
  }
  *state = read;
  return true;
}

/* The normal size follows the window while the user sizes it; a maximised
 * or full-screen window keeps the size it will go back to. */
gboolean state_on_configure(GtkWindow *window, GdkEventConfigure *, HintorState *state) {
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && (gdk_window_get_state(gdk_window) & STATE_NOT_NORMAL) == 0)
    gtk_window_get_size(window, &state->width, &state->height);
  return FALSE;
}

gboolean state_on_window_state(GtkWindow *, GdkEventWindowState *event, HintorState *state) {
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    state->maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

} // namespace

extern "C" char *state_file_path(void) {
  return base_config_path(STATE_FILE_NAME);
}

extern "C" HintorState *state_load(void) {
  auto *state = g_new0(HintorState, 1);
  state_defaults(state);
  g_autofree char *path = state_file_path();
  g_autoptr(GError) error = nullptr;
  g_autofree char *text = nullptr;
  size_t length = 0;
  /* The first start has no file; one that is no regular file or too large
   * is set aside with its own line, and the window starts as at first. */
  OwnFileResult result = own_file_read(path, STATE_MAX_BYTES, &text, &length, &error);
  if (result == OWN_FILE_FAILED)
    state_report(_("ignoring the window state in %s: %s"), path, error->message);
  if (result != OWN_FILE_READ)
    return state;
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_data(file, text, length, G_KEY_FILE_NONE, &error) ||
      !state_read(file, state, &error))
    state_report(_("ignoring the window state in %s: %s"), path, error->message);
  return state;
}

extern "C" void state_free(HintorState *state) {
  g_free(state);
}

extern "C" void state_apply_window(HintorState *state, GtkWindow *window) {
  gtk_window_set_default_size(window, state->width, state->height);
  if (state->maximised)
    gtk_window_maximize(window);
  g_signal_connect(window, "configure-event", G_CALLBACK(state_on_configure), state);
  g_signal_connect(window, "window-state-event", G_CALLBACK(state_on_window_state), state);
}

extern "C" int state_save(HintorState *state, double zoom) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_integer(file, STATE_GROUP, STATE_KEY_VERSION, STATE_VERSION);
  g_key_file_set_integer(file, STATE_GROUP, STATE_KEY_WIDTH, state->width);
  g_key_file_set_integer(file, STATE_GROUP, STATE_KEY_HEIGHT, state->height);
  g_key_file_set_boolean(file, STATE_GROUP, STATE_KEY_MAXIMISED, state->maximised);
  int pane = state->paned != nullptr ? gtk_paned_get_position(state->paned) : state->pane_position;
  g_key_file_set_integer(file, STATE_GROUP, STATE_KEY_PANE, pane);
  g_key_file_set_double(file, STATE_GROUP, STATE_KEY_ZOOM, zoom);

  g_autofree char *path = state_file_path();
  g_autofree char *dir = g_path_get_dirname(path);
  g_autoptr(GError) error = nullptr;
  if (g_mkdir_with_parents(dir, 0700) != 0) {
    state_report(_("cannot write the window state in %s: %s"), path, g_strerror(errno));
    return -1;
  }
  /* Written to a new file and renamed over the old one: never half a file. */
  if (!g_key_file_save_to_file(file, path, &error)) {
    state_report(_("cannot write the window state in %s: %s"), path, error->message);
    return -1;
  }
  return 0;
}
