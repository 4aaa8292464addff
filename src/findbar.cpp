/* The find bar under the page view: made on first use, then only shown and
 * hidden for the life of the window. */
#include "hintor.h"

#include <glib/gi18n-lib.h>

#include "ghtml.h"

namespace {

/* Between the bar's widgets and around the bar, in pixels. */
constexpr int FIND_BAR_SPACING = 4;
/* Narrower than an entry's default, so that the bar fits the page pane of a
 * window at its default size. */
constexpr int FIND_BAR_ENTRY_CHARS = 12;

GtkWidget *find_bar_check_add(GtkWidget *bar, const char *label) {
  GtkWidget *check = gtk_check_button_new_with_label(label);
  gtk_box_pack_start(GTK_BOX(bar), check, FALSE, TRUE, FIND_BAR_SPACING);
  return check;
}

void find_bar_build(Hintor *hintor) {
  GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, FIND_BAR_SPACING);
  gtk_container_set_border_width(GTK_CONTAINER(bar), FIND_BAR_SPACING);
  hintor->find_bar = bar;

  gtk_box_pack_start(GTK_BOX(bar), gtk_label_new(_("Text:")), FALSE, TRUE, 0);

  hintor->find_entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(hintor->find_entry), FIND_BAR_ENTRY_CHARS);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_entry_set_icon_from_stock(GTK_ENTRY(hintor->find_entry), GTK_ENTRY_ICON_SECONDARY,
                                "gtk-clear");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect_swapped(hintor->find_entry, "activate", G_CALLBACK(hintor_on_find), hintor);
  g_signal_connect_swapped(hintor->find_entry, "icon-release", G_CALLBACK(hintor_on_find_clear),
                           hintor);
  gtk_box_pack_start(GTK_BOX(bar), hintor->find_entry, FALSE, TRUE, FIND_BAR_SPACING);

  hintor->find_case = find_bar_check_add(bar, _("Case-sensitive"));
  hintor->find_backwards = find_bar_check_add(bar, _("Search backwards"));
  hintor->find_wrap = find_bar_check_add(bar, _("Wrap"));

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget *find = gtk_button_new_from_stock("gtk-find");
  GtkWidget *close_image = gtk_image_new_from_stock("gtk-close", GTK_ICON_SIZE_BUTTON);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect_swapped(find, "clicked", G_CALLBACK(hintor_on_find), hintor);
  gtk_box_pack_start(GTK_BOX(bar), find, FALSE, TRUE, 0);

  GtkWidget *close = gtk_button_new();
  gtk_button_set_image(GTK_BUTTON(close), close_image);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(hintor_on_find_close), hintor);
  gtk_box_pack_end(GTK_BOX(bar), close, FALSE, TRUE, 0);

  /* Hidden until asked for, and kept so when the window shows all its children. */
  gtk_widget_show_all(bar);
  gtk_widget_hide(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_box_pack_end(GTK_BOX(hintor->view_box), bar, FALSE, FALSE, 0);
}

void find_bar_open(Hintor *hintor, const char *text) {
  if (hintor->find_bar == nullptr)
    find_bar_build(hintor);
  gtk_widget_grab_focus(hintor->find_entry);
  if (text != nullptr)
    gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), text);
  gtk_widget_show(hintor->find_bar);
}

gboolean find_bar_checked(GtkWidget *check) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
}

} // namespace

extern "C" void hintor_find_bar_show(Hintor *hintor) {
  find_bar_open(hintor, nullptr);
}

extern "C" void tarvel_find(Hintor *hintor, const char *text) {
  /* A blank host record has no window to hold a bar. */
  if (hintor == nullptr || hintor->view_box == nullptr)
    return;
  find_bar_open(hintor, text);
}

extern "C" void hintor_on_find(Hintor *hintor) {
  if (hintor->view == nullptr)
    return;
  /* A copy: the search runs a nested main loop, in which the entry may change. */
  g_autofree char *text = g_strdup(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)));
  if (text[0] == '\0')
    return;
  int found =
      ghtml_find(hintor->view, text, find_bar_checked(hintor->find_case),
                 find_bar_checked(hintor->find_backwards), find_bar_checked(hintor->find_wrap));
  if (found != 1)
    tarvel_error(hintor, _("Text not found"), 0);
}

extern "C" void hintor_on_find_clear(Hintor *hintor) {
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "");
}

extern "C" void hintor_on_find_close(Hintor *hintor) {
  gtk_widget_hide(hintor->find_bar);
}
