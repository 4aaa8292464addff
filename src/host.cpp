/* The help window's side of the browser host interface. Most requests have
 * no effect here: the window has no location bar, status bar, tabs,
 * downloads or second windows. */
#include "hintor.h"

#include <cstdlib>
#include <cstring>
#include <glib/gi18n-lib.h>

#include "corvane/corvane.h"
#include "ghtml/ghtml.h"

extern "C" Hintor *tarvel_new(const char *) {
  auto *hintor = static_cast<Hintor *>(object_new(sizeof(Hintor)));
  if (hintor != nullptr)
    memset(hintor, 0, sizeof(Hintor));
  return hintor;
}

extern "C" void tarvel_delete(Hintor *hintor) { object_delete(hintor); }

extern "C" GtkWidget *tarvel_get_view(Hintor *hintor) { return hintor->view; }

extern "C" void tarvel_set_favicon(Hintor *, GdkPixbuf *) {}

extern "C" void tarvel_set_fullscreen(Hintor *hintor, int fullscreen) {
  /* May run the toggle handler inside this call; the switch below has the last word. */
  gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(hintor->fullscreen_button),
                                    fullscreen ? TRUE : FALSE);
  if (fullscreen) {
    gtk_widget_hide(hintor->menubar);
    gtk_window_fullscreen(GTK_WINDOW(hintor->window));
  } else {
    gtk_widget_show(hintor->menubar);
    gtk_window_unfullscreen(GTK_WINDOW(hintor->window));
  }
}

extern "C" void tarvel_set_location(Hintor *, const char *) {}
extern "C" void tarvel_set_progress(Hintor *, double) {}
extern "C" void tarvel_set_security(Hintor *, int) {}
extern "C" void tarvel_set_status(Hintor *, const char *) {}

extern "C" void tarvel_set_title(Hintor *hintor, const char *title) {
  g_autofree char *text = g_strdup_printf("%s%s%s", _("Help browser"), title != nullptr ? " - " : "",
                                          title != nullptr ? title : "");
  gtk_window_set_title(GTK_WINDOW(hintor->window), text);
}

extern "C" void tarvel_resize(Hintor *hintor, int width, int height) {
  gtk_window_resize(GTK_WINDOW(hintor->window), width, height);
}

extern "C" void tarvel_show_console(Hintor *) {}
extern "C" void tarvel_show_location(Hintor *, int) {}
extern "C" void tarvel_show_menubar(Hintor *, int) {}
extern "C" void tarvel_show_statusbar(Hintor *, int) {}
extern "C" void tarvel_show_toolbar(Hintor *, int) {}
extern "C" void tarvel_show_window(Hintor *, int) {}

namespace {

GtkWidget *host_question_new(Hintor *hintor, const char *message, GtkButtonsType buttons) {
  GtkWindow *parent =
      hintor != nullptr && hintor->window != nullptr ? GTK_WINDOW(hintor->window) : nullptr;
  GtkWidget *dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_QUESTION, buttons, "%s", _("Question"));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
  gtk_window_set_title(GTK_WINDOW(dialog), _("Question"));
  return dialog;
}

} // namespace

extern "C" int tarvel_confirm(Hintor *hintor, const char *message, int *answer) {
  GtkWidget *dialog = host_question_new(hintor, message, GTK_BUTTONS_YES_NO);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response == GTK_RESPONSE_YES) {
    *answer = 1;
    return 0;
  }
  if (response == GTK_RESPONSE_NO) {
    *answer = 0;
    return 0;
  }
  return 1;
}

extern "C" int tarvel_prompt(Hintor *hintor, const char *message, const char *value,
                             char **answer) {
  GtkWidget *dialog = host_question_new(hintor, message, GTK_BUTTONS_OK_CANCEL);
  GtkWidget *entry = gtk_entry_new();
  if (value != nullptr)
    gtk_entry_set_text(GTK_ENTRY(entry), value);
  gtk_widget_show(entry);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, TRUE,
                     0);
  int result = 1;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    *answer = strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
    result = 0;
  }
  gtk_widget_destroy(dialog);
  return result;
}

extern "C" void tarvel_copy(Hintor *hintor) { ghtml_copy(hintor->view); }
extern "C" int tarvel_download(Hintor *, const char *, const char *) { return 0; }
extern "C" int tarvel_go_back(Hintor *hintor) { return ghtml_go_back(hintor->view); }
extern "C" int tarvel_go_forward(Hintor *hintor) { return ghtml_go_forward(hintor->view); }
extern "C" void tarvel_open(Hintor *, const char *) {}
extern "C" void tarvel_open_tab(Hintor *, const char *) {}
extern "C" void tarvel_print(Hintor *hintor) { ghtml_print(hintor->view); }
extern "C" void tarvel_refresh(Hintor *hintor) { ghtml_refresh(hintor->view); }
extern "C" void tarvel_save_dialog(Hintor *) {}
extern "C" void tarvel_select_all(Hintor *hintor) { ghtml_select_all(hintor->view); }
extern "C" void tarvel_view_source(Hintor *) {}
