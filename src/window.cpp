/* The help window: its construction, close handler and teardown. */
#include "hintor.h"

#include <glib/gi18n-lib.h>

#include "corvane.h"
#include "ghtml.h"
#include "commands.h"
#include "index/fulltext_stage.h"
#include "index/loaders.h"
#include "locate/missing_page.h"
#include "marks.h"
#include "findbar.h"
#include "late_view.h"
#include "state.h"

extern "C" gboolean hintor_on_delete_event(Hintor *hintor) {
  gtk_widget_hide(hintor->window);
  gtk_main_quit();
  /* The window stays until hintor_delete, after the main loop has returned. */
  return TRUE;
}

namespace {

/* Set on the window: the time of the last Tab it was given. */
constexpr const char *WINDOW_TAB_TIME_KEY = "hintor-tab-time";

bool window_is_tab(const GdkEventKey *event) {
  return event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
         event->keyval == GDK_KEY_KP_Tab;
}

bool window_in_page(Hintor *hintor, GtkWidget *widget) {
  return widget != nullptr &&
         (widget == hintor->view || gtk_widget_is_ancestor(widget, hintor->view));
}

/* When Tab leaves the page, WebKit moves the focus on itself and then hands
 * the same key press back to the window as one it did not use, which would
 * move the focus a second time and skip a stop. The copy carries the
 * original's time; key presses made up by a program may carry none. */
bool window_tab_replayed(Hintor *hintor, const GdkEventKey *event) {
  if (!window_is_tab(event) || event->time == GDK_CURRENT_TIME)
    return false;
  gpointer last = g_object_get_data(G_OBJECT(hintor->window), WINDOW_TAB_TIME_KEY);
  g_object_set_data(G_OBJECT(hintor->window), WINDOW_TAB_TIME_KEY, GUINT_TO_POINTER(event->time));
  return GPOINTER_TO_UINT(last) == event->time &&
         !window_in_page(hintor, gtk_window_get_focus(GTK_WINDOW(hintor->window)));
}

/* The stock item gives the full-screen toggle an icon and nothing that a
 * screen reader or a tooltip reads: it takes the name of View > Fullscreen,
 * as the table's buttons take their entries' names. */
void window_name_fullscreen_button(GtkToolItem *item) {
  g_autofree char *name = nullptr;
  pango_parse_markup(_("_Fullscreen"), -1, '_', nullptr, &name, nullptr, nullptr);
  if (name == nullptr)
    return;
  gtk_tool_item_set_tooltip_text(item, name);
  if (GtkWidget *button = gtk_bin_get_child(GTK_BIN(item)))
    atk_object_set_name(gtk_widget_get_accessible(button), name);
}

/* GTK 3's accessible of a notebook page asks for the page's tab label while
 * the page is being taken out of the notebook, when a screen reader listens,
 * and the notebook no longer knows the page. With the tabs hidden it does not
 * ask; the window is already off screen when it is destroyed. */
void window_on_notebook_destroy(GtkWidget *notebook, gpointer) {
  gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
}

} // namespace

/* GTK gives a key to the window's shortcuts before the focused widget: a
 * text field with the focus would lose Control+A, C, X, V and Z to the
 * page's commands. It gets them first here; the shortcuts and the window's
 * own keys come after. */
extern "C" gboolean hintor_on_key_press(Hintor *hintor, GdkEventKey *event) {
  if (window_tab_replayed(hintor, event))
    return TRUE;
  GtkWindow *window = GTK_WINDOW(hintor->window);
  GtkWidget *focus = gtk_window_get_focus(window);
  if (focus == nullptr || !GTK_IS_EDITABLE(focus))
    return FALSE;
  /* The field itself, then the shortcuts, then the field's containers and
   * the window's own keys, as GTK goes on for any other widget. */
  auto *key = reinterpret_cast<GdkEvent *>(event);
  g_autoptr(GtkWidget) field = GTK_WIDGET(g_object_ref(focus));
  if (gtk_widget_event(field, key) || gtk_window_activate_key(window, event))
    return TRUE;
  for (GtkWidget *parent = gtk_widget_get_parent(field);
       parent != nullptr && parent != hintor->window; parent = gtk_widget_get_parent(parent))
    if (gtk_widget_is_sensitive(parent) && gtk_widget_event(parent, key))
      return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  /* Everything the window's own handler would do has been done. */
  return TRUE;
}

extern "C" Hintor *hintor_new(void) {
  auto *hintor = static_cast<Hintor *>(object_new(sizeof(Hintor)));
  if (hintor == nullptr)
    return nullptr;

  hintor->source = 0;
  hintor->loader_dir = nullptr;
  hintor->load = nullptr;
  hintor->find = nullptr;
  hintor->fulltext = nullptr;
  hintor->icontheme = gtk_icon_theme_get_default();
  /* The size, divider and zoom that the last run left. */
  hintor->state = state_load();
  hintor->missing = nullptr;
  hintor->late = nullptr;
  hintor->marks = nullptr;

  GtkAccelGroup *group = gtk_accel_group_new();

  hintor->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_add_accel_group(GTK_WINDOW(hintor->window), group);
  state_apply_window(hintor->state, GTK_WINDOW(hintor->window));
  gtk_window_set_icon_name(GTK_WINDOW(hintor->window), "help-browser");
  gtk_window_set_title(GTK_WINDOW(hintor->window), _("Help browser"));
  g_signal_connect_swapped(hintor->window, "delete-event", G_CALLBACK(hintor_on_delete_event),
                           hintor);
  g_signal_connect_swapped(hintor->window, "key-press-event", G_CALLBACK(hintor_on_key_press),
                           hintor);

  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);

  hintor->menubar = vantor_menubar_create(HINTOR_MENUBAR, hintor, group);
  gtk_box_pack_start(GTK_BOX(box), hintor->menubar, FALSE, TRUE, 0);
  vantor_accel_create(HINTOR_ACCELS, hintor, group);
  vantor_menubar_show_accels(hintor->menubar, HINTOR_MENUBAR, HINTOR_ACCELS);
  marks_window_new(hintor);

  GtkWidget *toolbar = vantor_toolbar_create(HINTOR_TOOLBAR, hintor, group);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  hintor->fullscreen_button = gtk_toggle_tool_button_new_from_stock("gtk-fullscreen");
  G_GNUC_END_IGNORE_DEPRECATIONS
  window_name_fullscreen_button(hintor->fullscreen_button);
  g_signal_connect_swapped(hintor->fullscreen_button, "toggled", G_CALLBACK(hintor_on_fullscreen),
                           hintor);
  /* -1: after the table's items. */
  gtk_toolbar_insert(GTK_TOOLBAR(toolbar), hintor->fullscreen_button, -1);
  gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, TRUE, 0);
  /* No page yet: Back and Forward follow the page's history from its first load. */
  tarvel_set_history(hintor, 0, 0);

  GtkWidget *paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_paned_set_position(GTK_PANED(paned), hintor->state->pane_position);
  hintor->state->paned = GTK_PANED(paned);

  hintor->notebook = gtk_notebook_new();
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(hintor->notebook), TRUE);
  g_signal_connect(hintor->notebook, "destroy", G_CALLBACK(window_on_notebook_destroy), nullptr);
  hintor_tabs_build(hintor);
  /* Here, once the store exists and the tabs show it: the loaders fill that
   * store, and only from the main loop, so the window is on screen before
   * any documentation directory is read. */
  index_load_start(hintor);
  gtk_paned_pack1(GTK_PANED(paned), hintor->notebook, FALSE, TRUE);

  hintor->view_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  hintor->view = ghtml_new_deferred(hintor);
  ghtml_set_enable_javascript(hintor->view, 0);
  ghtml_set_zoom(hintor->view, hintor->state->zoom);
  gtk_box_pack_start(GTK_BOX(hintor->view_box), hintor->view, TRUE, TRUE, 0);
  /* Not shrinkable below its minimum, so that the window grows for the find
   * bar rather than cutting off its end. */
  gtk_paned_pack2(GTK_PANED(paned), hintor->view_box, TRUE, FALSE);

  gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(hintor->window), box);
  /* The window holds its own reference to the group. */
  g_object_unref(group);

  gtk_widget_grab_focus(hintor->view);
  late_view_start(hintor);
  gtk_widget_show_all(hintor->window);

  hintor->find_bar = nullptr;
  return hintor;
}

extern "C" void hintor_delete(Hintor *hintor) {
  /* A window closed before its view was made makes none. */
  late_view_free(hintor);
  if (hintor->source != 0) {
    g_source_remove(hintor->source);
    hintor->source = 0;
  }
  index_load_delete(hintor->load);
  hintor->load = nullptr;
  missing_page_free(hintor->missing);
  hintor->missing = nullptr;
  find_bar_free(hintor);
  index_fulltext_delete(hintor->fulltext);
  hintor->fulltext = nullptr;
  if (hintor->find_bar != nullptr)
    gtk_widget_destroy(hintor->find_bar);
  /* The last window of the process writes what is left of both lists. */
  marks_window_free(hintor);
  /* Read from the widgets before they go. */
  state_save(hintor->state, ghtml_get_zoom(hintor->view));
  /* The widget's record and the store outlive their widgets otherwise. */
  ghtml_delete(hintor->view);
  gtk_widget_destroy(hintor->window);
  g_clear_object(&hintor->store);
  g_clear_pointer(&hintor->state, state_free);
  object_delete(hintor);
}
