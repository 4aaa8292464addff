/* The find bar under the page view: made on first use, then only shown and
 * hidden for the life of the window. */
#include "findbar.h"

#include <glib/gi18n-lib.h>
#include <memory>
#include <string>

#include "ghtml.h"

/* What the bar keeps beside its specified widgets. */
struct _FindBar {
  GtkWidget *status = nullptr;    /* "Searching...", or what the last search came to */
  GCancellable *search = nullptr; /* the search awaiting WebKit's answer, or NULL */
  /* The text the last search found on the page, until the entry's text
   * changes: a repeated search that then misses has run out of matches. */
  std::string matched;
  bool have_matched = false;
};

namespace {

/* Between the bar's widgets and around the bar, in pixels. */
constexpr int FIND_BAR_SPACING = 4;
/* Narrower than an entry's default, so that the bar and its options' whole
 * labels fit the page pane of a window at its default size; the text
 * scrolls within it. */
constexpr int FIND_BAR_ENTRY_CHARS = 6;

/* The options' labels give way first when the page pane is narrow, so that
 * the bar never widens the pane at the side panel's expense. */
GtkWidget *find_bar_check_add(GtkWidget *bar, const char *label) {
  GtkWidget *check = gtk_check_button_new_with_label(label);
  gtk_label_set_ellipsize(GTK_LABEL(gtk_bin_get_child(GTK_BIN(check))), PANGO_ELLIPSIZE_END);
  gtk_widget_set_tooltip_text(check, label);
  gtk_box_pack_start(GTK_BOX(bar), check, FALSE, TRUE, FIND_BAR_SPACING);
  return check;
}

gboolean find_bar_on_key_press(Hintor *hintor, GdkEventKey *event);
void find_bar_on_changed(Hintor *hintor);

void find_bar_build(Hintor *hintor) {
  GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, FIND_BAR_SPACING);
  gtk_container_set_border_width(GTK_CONTAINER(bar), FIND_BAR_SPACING);
  hintor->find_bar = bar;
  hintor->find = new FindBar{};

  gtk_box_pack_start(GTK_BOX(bar), gtk_label_new(_("Text:")), FALSE, TRUE, 0);

  hintor->find_entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(hintor->find_entry), FIND_BAR_ENTRY_CHARS);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_entry_set_icon_from_stock(GTK_ENTRY(hintor->find_entry), GTK_ENTRY_ICON_SECONDARY,
                                "gtk-clear");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect_swapped(hintor->find_entry, "activate", G_CALLBACK(hintor_on_find), hintor);
  g_signal_connect_swapped(hintor->find_entry, "changed", G_CALLBACK(find_bar_on_changed), hintor);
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

  /* Beside the close button while a search waits for the page's answer. */
  hintor->find->status = gtk_label_new(_("Searching..."));
  gtk_label_set_ellipsize(GTK_LABEL(hintor->find->status), PANGO_ELLIPSIZE_END);
  gtk_box_pack_end(GTK_BOX(bar), hintor->find->status, FALSE, TRUE, FIND_BAR_SPACING);

  /* Escape reaches the bar from whichever of its widgets has the focus. */
  g_signal_connect_swapped(bar, "key-press-event", G_CALLBACK(find_bar_on_key_press), hintor);

  /* Hidden until asked for, and kept so when the window shows all its children. */
  gtk_widget_show_all(bar);
  gtk_widget_hide(hintor->find->status);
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

/* The search still waiting is given up: its answer never reaches the bar. */
void find_bar_cancel(Hintor *hintor) {
  if (hintor->find == nullptr || hintor->find->search == nullptr)
    return;
  g_cancellable_cancel(hintor->find->search);
  g_clear_object(&hintor->find->search);
  gtk_widget_hide(hintor->find->status);
}

/* One search of the bar, and where its miss is told. */
struct FindBarSearch {
  Hintor *hintor;
  gboolean backwards;
  gboolean in_bar; /* F3 and its kin: a line in the bar, no dialog */
};

void find_bar_say(Hintor *hintor, const char *message) {
  gtk_label_set_text(GTK_LABEL(hintor->find->status), message);
  gtk_widget_show(hintor->find->status);
}

void find_bar_on_answer(GObject *view, GAsyncResult *result, gpointer data) {
  std::unique_ptr<FindBarSearch> search(static_cast<FindBarSearch *>(data));
  g_autoptr(GError) error = nullptr;
  int found = ghtml_find_finish(GTK_WIDGET(view), result, &error);
  /* Cancelled by a newer search, by Escape or by the window's end: the
   * record may be gone, and there is nothing to tell. */
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return;
  Hintor *hintor = search->hintor;
  g_clear_object(&hintor->find->search);
  gtk_widget_hide(hintor->find->status);
  const char *text = gtk_entry_get_text(GTK_ENTRY(hintor->find_entry));
  FindBar *bar = hintor->find;
  bool ran_out = bar->have_matched && bar->matched == text;
  if (found == 1) {
    bar->matched = text;
    bar->have_matched = true;
  }
  if (error != nullptr)
    tarvel_error(hintor, error->message, 0);
  else if (found == 1)
    return;
  else if (!search->in_bar)
    tarvel_error(hintor, _("Text not found"), 0);
  else if (ran_out)
    find_bar_say(hintor, search->backwards ? _("Reached the top of the page")
                                           : _("Reached the end of the page"));
  else
    find_bar_say(hintor, _("Text not found"));
}

/* WebKit answers from the main loop, after a while on a big page: the bar
 * shows that it is searching meanwhile, and the window stays free. */
void find_bar_search(Hintor *hintor, gboolean backwards, gboolean in_bar) {
  /* Before the view is made there is no page, and nothing to say about it. */
  if (hintor->view == nullptr || !ghtml_has_view(hintor->view))
    return;
  const char *text = gtk_entry_get_text(GTK_ENTRY(hintor->find_entry));
  if (text[0] == '\0')
    return;
  find_bar_cancel(hintor);
  hintor->find->search = g_cancellable_new();
  gtk_label_set_text(GTK_LABEL(hintor->find->status), _("Searching..."));
  gtk_widget_show(hintor->find->status);
  ghtml_find_async(hintor->view, text, find_bar_checked(hintor->find_case), backwards,
                   find_bar_checked(hintor->find_wrap), hintor->find->search, find_bar_on_answer,
                   new FindBarSearch{hintor, backwards, in_bar});
}

/* F3 and its kin search with the bar's text; with none yet, they open the
 * bar to take one. A miss is told in the bar: at the last match, going on
 * is no error. */
void find_bar_search_again(Hintor *hintor, gboolean backwards) {
  if (hintor->find_bar == nullptr || gtk_entry_get_text(GTK_ENTRY(hintor->find_entry))[0] == '\0') {
    find_bar_open(hintor, nullptr);
    return;
  }
  gtk_widget_show(hintor->find_bar);
  find_bar_search(hintor, backwards, TRUE);
}

/* A new text has found nothing yet, and the bar's last word is about the old one. */
void find_bar_on_changed(Hintor *hintor) {
  hintor->find->have_matched = false;
  if (hintor->find->search == nullptr)
    gtk_widget_hide(hintor->find->status);
}

/* Escape gives up a search that is still waiting, or else closes the bar. */
gboolean find_bar_on_key_press(Hintor *hintor, GdkEventKey *event) {
  if (event->keyval != GDK_KEY_Escape ||
      (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
    return FALSE;
  if (hintor->find->search != nullptr)
    find_bar_cancel(hintor);
  else
    hintor_on_find_close(hintor);
  return TRUE;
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
  find_bar_search(hintor, find_bar_checked(hintor->find_backwards), FALSE);
}

extern "C" void hintor_on_find_next(Hintor *hintor) {
  find_bar_search_again(hintor, FALSE);
}

extern "C" void hintor_on_find_previous(Hintor *hintor) {
  find_bar_search_again(hintor, TRUE);
}

extern "C" gboolean hintor_find_bar_searching(Hintor *hintor) {
  return hintor->find != nullptr && hintor->find->search != nullptr;
}

extern "C" void hintor_on_find_clear(Hintor *hintor) {
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "");
}

extern "C" void hintor_on_find_close(Hintor *hintor) {
  find_bar_cancel(hintor);
  /* The keyboard goes back to the page rather than to nowhere. */
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(hintor->window));
  bool had_focus = focus != nullptr && gtk_widget_is_ancestor(focus, hintor->find_bar);
  gtk_widget_hide(hintor->find_bar);
  if (had_focus)
    gtk_widget_child_focus(hintor->view, GTK_DIR_TAB_FORWARD);
}

void find_bar_free(Hintor *hintor) {
  /* A search still waiting must not answer to a freed record. */
  find_bar_cancel(hintor);
  delete hintor->find;
  hintor->find = nullptr;
}

GtkWidget *find_bar_status(Hintor *hintor) {
  return hintor->find != nullptr ? hintor->find->status : nullptr;
}
