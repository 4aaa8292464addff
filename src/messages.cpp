/* Error, warning and web-console messages: a dialog over the help window, or
 * standard error under the fixed program name. */
#include "hintor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glib/gi18n-lib.h>
#include "base_report.h"

// Failures become either a dialog or a line through base_report. tarvel_error chooses between
// them: without a Hintor it calls hintor_perror, which adds the system's text for errno, and
// otherwise hintor_error_over, with or without a parent window. It hands back the code it was
// given, so a caller can report and return in one statement. Warnings and console messages go
// straight to base_report.
extern "C" void hintor_perror(const char *what) {
  // Taken before another call can change errno, and put back at the end so the caller can still
  // test it.
  int saved = errno;
  if (what != nullptr && *what != '\0')
    base_report("%s: %s", what, strerror(saved));
  else
    base_report("%s", strerror(saved));
  errno = saved;
}

extern "C" void hintor_error_over(GtkWindow *parent, const char *message) {
  GtkWidget *dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_CLOSE, "%s", _("Error"));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           message != nullptr ? message : _("Unknown error"));
  gtk_window_set_title(GTK_WINDOW(dialog), _("Error"));
  // Runs a nested main loop and returns only once the dialog is answered or closed.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

extern "C" int tarvel_error(Hintor *hintor, const char *message, int code) {
  if (hintor == nullptr) {
    hintor_perror(message);
    return code;
  }
  hintor_error_over(hintor->window != nullptr ? GTK_WINDOW(hintor->window) : nullptr, message);
  return code;
}

extern "C" int hintor_error(Hintor *hintor, const char *message, int code) {
  return tarvel_error(hintor, message, code);
}

extern "C" void tarvel_warning(Hintor *, const char *message) {
  base_report("%s", message);
}

extern "C" void tarvel_console_message(Hintor *, const char *message, const char *source,
                                       long line) {
  base_report("%s:%ld: %s", source, line, message);
}
