/* Answers modal dialogs from the main loop while the code under test runs them. */
#ifndef HINTOR_TEST_DIALOGS_H
#define HINTOR_TEST_DIALOGS_H

#include <functional>
#include <string>

#include <gtk/gtk.h>

/* What a message dialog showed before it was answered. */
struct SeenDialog {
  bool seen = false;
  std::string title;
  std::string text;
  std::string secondary;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  GtkWindow *transient_for = nullptr;
  bool destroy_with_parent = false;
};

/* From the main loop, waits for a visible dialog and hands it to act(), which
 * answers it (gtk_dialog_response, or a delete event). Gives up after timeout_ms. */
void dialog_answer_next(std::function<void(GtkDialog *)> act, int timeout_ms = 10000);
/* Records the next message dialog into seen and answers it with response. */
void dialog_answer_message(SeenDialog *seen, int response, int timeout_ms = 10000);
/* Closes a dialog the way the window manager does. */
void dialog_close_by_window_manager(GtkDialog *dialog);

#endif
