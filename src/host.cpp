/* The help window's side of the browser host interface. Most requests have
 * no effect here: the window has no location bar, status bar, tabs or
 * second windows. Saving what a page offers is in save.cpp. */
#include "hintor.h"

#include <cstring>
#include <glib/gi18n-lib.h>

#include "commands.h"
#include "corvane.h"
#include "ghtml.h"
#include "info_address.h"
#include "man_address.h"
#include "marks.h"
#include "paths.h"
#include "base_dirs.h"

namespace {

/* A blank record from tarvel_new has neither window nor view: the requests
 * that act on them then have nothing to act on. */
GtkWidget *host_view(Hintor *hintor) {
  return hintor != nullptr ? hintor->view : nullptr;
}

// A null result is passed on as it is: the requests below return early on it, while the question
// dialogs take it as having no parent.
GtkWindow *host_window(Hintor *hintor) {
  return hintor != nullptr && hintor->window != nullptr ? GTK_WINDOW(hintor->window) : nullptr;
}

} // namespace

// The string argument is ignored. Clearing the whole block matters because the requests below tell
// a blank record from a built one by its NULL view, window and fullscreen_button.
extern "C" Hintor *tarvel_new(const char *) {
  auto *hintor = static_cast<Hintor *>(object_new(sizeof(Hintor)));
  if (hintor != nullptr)
    memset(hintor, 0, sizeof(Hintor));
  return hintor;
}

// Hands over the record alone; the widgets and other objects it points to are not released here.
extern "C" void tarvel_delete(Hintor *hintor) {
  object_delete(hintor);
}

// Answers the record's own pointer with no added reference, or NULL while there is no view.
extern "C" GtkWidget *tarvel_get_view(Hintor *hintor) {
  return host_view(hintor);
}

extern "C" void tarvel_set_favicon(Hintor *, GdkPixbuf *) {}

extern "C" void tarvel_set_fullscreen(Hintor *hintor, int fullscreen) {
  GtkWindow *window = host_window(hintor);
  if (window == nullptr)
    return;
  /* May run the toggle handler inside this call; the switch below has the last word. */
  gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(hintor->fullscreen_button),
                                    fullscreen ? TRUE : FALSE);
  // The menu bar is a child of the window, so full screen alone would leave it visible; it is
  // hidden and shown here in step with the window state.
  if (fullscreen) {
    gtk_widget_hide(hintor->menubar);
    gtk_window_fullscreen(window);
  } else {
    gtk_widget_show(hintor->menubar);
    gtk_window_unfullscreen(window);
  }
}

extern "C" void tarvel_set_location(Hintor *, const char *) {}
extern "C" void tarvel_set_progress(Hintor *, double) {}
extern "C" void tarvel_set_security(Hintor *, int) {}
extern "C" void tarvel_set_status(Hintor *, const char *) {}

extern "C" void tarvel_set_title(Hintor *hintor, const char *title) {
  GtkWindow *window = host_window(hintor);
  if (window == nullptr)
    return;
  g_autofree char *text = g_strdup_printf(
      "%s%s%s", _("Help browser"), title != nullptr ? " - " : "", title != nullptr ? title : "");
  gtk_window_set_title(window, text);
  marks_title_changed(hintor, title);
}

extern "C" void tarvel_page_shown(Hintor *hintor, const char *url, const char *title) {
  marks_page_shown(hintor, url, title);
}

// The record keeps no toolbar pointer, so the toolbar is found as the parent of fullscreen_button.
// That button must therefore stay a direct child of the toolbar.
extern "C" void tarvel_set_history(Hintor *hintor, int can_go_back, int can_go_forward) {
  if (hintor == nullptr || hintor->fullscreen_button == nullptr)
    return;
  /* The full-screen toggle comes after the table's items in the same toolbar. */
  GtkToolbar *toolbar = GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button)));
  // Items are fetched by position, so HINTOR_TOOL_BACK and HINTOR_TOOL_FORWARD must match the
  // order in which the toolbar was filled; an item inserted ahead of them would shift both.
  gtk_widget_set_sensitive(GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, HINTOR_TOOL_BACK)),
                           can_go_back != 0);
  gtk_widget_set_sensitive(GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, HINTOR_TOOL_FORWARD)),
                           can_go_forward != 0);
}

extern "C" void tarvel_resize(Hintor *hintor, int width, int height) {
  if (GtkWindow *window = host_window(hintor))
    gtk_window_resize(window, width, height);
}

extern "C" void tarvel_show_console(Hintor *) {}
extern "C" void tarvel_show_location(Hintor *, int) {}
extern "C" void tarvel_show_menubar(Hintor *, int) {}
extern "C" void tarvel_show_statusbar(Hintor *, int) {}
extern "C" void tarvel_show_toolbar(Hintor *, int) {}
extern "C" void tarvel_show_window(Hintor *, int) {}

namespace {

// Builds the dialog without running it; the caller runs and destroys it.
GtkWidget *host_question_new(Hintor *hintor, const char *message, GtkButtonsType buttons) {
  GtkWidget *dialog = gtk_message_dialog_new(host_window(hintor), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_QUESTION, buttons, "%s", _("Question"));
  // The message goes through "%s" because it is a format argument otherwise: a text such as
  // "100%s" must appear literally.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           message != nullptr ? message : "");
  gtk_window_set_title(GTK_WINDOW(dialog), _("Question"));
  return dialog;
}

} // namespace

// Answers 0 with *answer set to 1 for Yes or 0 for No, and 1 when the dialog was dismissed,
// leaving *answer untouched.
extern "C" int tarvel_confirm(Hintor *hintor, const char *message, int *answer) {
  GtkWidget *dialog = host_question_new(hintor, message, GTK_BUTTONS_YES_NO);
  // Runs a nested main loop, so idle callbacks and other sources can run before this call comes
  // back.
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog by its title bar or Escape yields a response that is neither button, which
  // must not count as No.
  if (response != GTK_RESPONSE_YES && response != GTK_RESPONSE_NO)
    return 1;
  if (answer != nullptr)
    *answer = response == GTK_RESPONSE_YES ? 1 : 0;
  return 0;
}

// Answers 0 on OK, with *answer a new string to be freed with g_free, and 1 on any other response,
// with *answer untouched.
extern "C" int tarvel_prompt(Hintor *hintor, const char *message, const char *value,
                             char **answer) {
  GtkWidget *dialog = host_question_new(hintor, message, GTK_BUTTONS_OK_CANCEL);
  GtkWidget *entry = gtk_entry_new();
  if (value != nullptr)
    gtk_entry_set_text(GTK_ENTRY(entry), value);
  // gtk_dialog_run shows the dialog itself but not children added later, so the entry has to be
  // shown by hand.
  gtk_widget_show(entry);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, TRUE,
                     0);
  int result = 1;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // The entry owns its text, so it is copied before the dialog is destroyed below.
    if (answer != nullptr)
      *answer = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
    result = 0;
  }
  gtk_widget_destroy(dialog);
  return result;
}

namespace {

// Adds a copy unless an equal string is already there. The comparison is exact, so
// "/usr/share/doc" and "/usr/share/doc/" would both be kept. NULL is skipped, as it would end the
// finished list early.
void host_add_root(GPtrArray *roots, const char *root) {
  if (root == nullptr)
    return;
  for (guint i = 0; i < roots->len; i++)
    if (strcmp(static_cast<const char *>(roots->pdata[i]), root) == 0)
      return;
  g_ptr_array_add(roots, g_strdup(root));
}

void host_add_roots(GPtrArray *roots, const char *const *list) {
  for (; list != nullptr && *list != nullptr; list++)
    host_add_root(roots, *list);
}

} // namespace

extern "C" char **tarvel_get_page_roots(Hintor *) {
  const HintorPaths *paths = paths_get();
  GPtrArray *roots = g_ptr_array_new();
  host_add_roots(roots, paths->gtkdoc_roots);
  host_add_roots(roots, paths->gtkdoc_probe);
  host_add_roots(roots, paths->manual_roots);
  host_add_roots(roots, paths->manual_probe);
  host_add_root(roots, paths->doc_root);
  host_add_root(roots, paths->own_manual_root);
  /* Debian's trees, as the table names them (a fixture's in tests). */
  host_add_roots(roots, paths->docbase_dirs);
  host_add_root(roots, paths->debian_doc_root);
  /* Pages the program makes itself live in its cache. */
  g_autofree char *cache = base_cache_path(nullptr);
  host_add_root(roots, cache);
  g_ptr_array_add(roots, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(roots, FALSE));
}

/* The program's own manual pages, rendered from their sources, its own
 * links, and Info nodes. */
extern "C" char **tarvel_get_page_schemes(Hintor *) {
  char **schemes = g_new0(char *, 4);
  schemes[0] = g_strdup(MAN_ADDRESS_SCHEME);
  schemes[1] = g_strdup(TARVEL_LINK_SCHEME);
  schemes[2] = g_strdup(INFO_ADDRESS_SCHEME);
  return schemes;
}

extern "C" void tarvel_copy(Hintor *hintor) {
  if (GtkWidget *view = host_view(hintor))
    ghtml_copy(view);
}

// Without a view the answer is 0; otherwise the view's own answer is passed on unchanged.
extern "C" int tarvel_go_back(Hintor *hintor) {
  GtkWidget *view = host_view(hintor);
  return view != nullptr ? ghtml_go_back(view) : 0;
}

extern "C" int tarvel_go_forward(Hintor *hintor) {
  GtkWidget *view = host_view(hintor);
  return view != nullptr ? ghtml_go_forward(view) : 0;
}

/* What the inspector hands over: no address has an effect, not even one of
 * the program's own links (a link menu's address may still be held). */
extern "C" void tarvel_open(Hintor *, const char *) {}

/* The program's own links, clicked on the pages it shows itself. */
extern "C" void tarvel_follow_link(Hintor *hintor, const char *url) {
  if (host_view(hintor) != nullptr)
    hintor_open_link(hintor, url);
}

// Answers 1 when the program's missing page took the place of the failed one, and 0 when nothing
// was shown, as for a record without a view.
extern "C" int tarvel_load_failed(Hintor *hintor, const char *url, const char *reason) {
  if (host_view(hintor) == nullptr)
    return 0;
  return hintor_show_missing_file(hintor, url, reason);
}
extern "C" void tarvel_open_tab(Hintor *, const char *) {}

extern "C" void tarvel_print(Hintor *hintor) {
  if (GtkWidget *view = host_view(hintor))
    ghtml_print(view);
}

extern "C" void tarvel_refresh(Hintor *hintor) {
  if (GtkWidget *view = host_view(hintor))
    ghtml_refresh(view);
}

extern "C" void tarvel_select_all(Hintor *hintor) {
  if (GtkWidget *view = host_view(hintor))
    ghtml_select_all(view);
}

extern "C" void tarvel_view_source(Hintor *hintor) {
  if (GtkWidget *view = host_view(hintor))
    ghtml_view_source(view);
}
