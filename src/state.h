/* The window's remembered state: its size and maximised state, the side
 * panel's divider and the zoom level, kept in a key file under the user's
 * configuration directory from one run to the next. */
#ifndef HINTOR_STATE_H
#define HINTOR_STATE_H

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The state file in the program's configuration directory (base_dirs.h). */
#define STATE_FILE_NAME "window-state"
/* Bumped when the file's meaning changes; a file of another version is ignored. */
#define STATE_VERSION 1

struct _HintorState {
  int width, height; /* the window's size when neither maximised nor full screen */
  gboolean maximised;
  int pane_position; /* the divider, in pixels from the window's left edge */
  double zoom;       /* the page view's zoom level */
  GtkPaned *paned;   /* borrowed: the paned whose divider is kept, or NULL */
};
typedef struct _HintorState HintorState;

/* The state the last run left, or the first start's defaults when there is
 * none. A file that cannot be read or holds a value out of bounds is ignored
 * as a whole, with one "hintor: ..." line on standard error. The caller
 * frees the record with state_free. */
HintorState *state_load(void);
void state_free(HintorState *state);

/* Gives a window its remembered size and maximised state, before it is
 * shown, and follows the changes that the user makes to it from then on. */
void state_apply_window(HintorState *state, GtkWindow *window);
/* Writes the state, with the divider of state->paned and the given zoom
 * level, over the file; a failure is told in one line on standard error.
 * Answers 0, or -1 when the file could not be written. */
int state_save(HintorState *state, double zoom);

/* The file's path: a new string that the caller frees with g_free. */
char *state_file_path(void);

#ifdef __cplusplus
}
#endif

#endif
