/* The help window: its construction, close handler and teardown. */
#include "hintor.h"

#include <glib/gi18n-lib.h>

#include "corvane.h"
#include "ghtml.h"
#include "commands.h"
#include "index/loaders.h"
#include "locate/missing_page.h"
#include "state.h"

extern "C" gboolean hintor_on_delete_event(Hintor *hintor) {
  gtk_widget_hide(hintor->window);
  gtk_main_quit();
  /* The window stays until hintor_delete, after the main loop has returned. */
  return TRUE;
}

extern "C" Hintor *hintor_new(void) {
  auto *hintor = static_cast<Hintor *>(object_new(sizeof(Hintor)));
  if (hintor == nullptr)
    return nullptr;

  hintor->source = 0;
  hintor->loader_dir = nullptr;
  hintor->load = nullptr;
  hintor->icontheme = gtk_icon_theme_get_default();
  /* The size, divider and zoom that the last run left. */
  hintor->state = state_load();
  hintor->missing = nullptr;

  GtkAccelGroup *group = gtk_accel_group_new();

  hintor->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_add_accel_group(GTK_WINDOW(hintor->window), group);
  state_apply_window(hintor->state, GTK_WINDOW(hintor->window));
  gtk_window_set_icon_name(GTK_WINDOW(hintor->window), "help-browser");
  gtk_window_set_title(GTK_WINDOW(hintor->window), _("Help browser"));
  g_signal_connect_swapped(hintor->window, "delete-event", G_CALLBACK(hintor_on_delete_event),
                           hintor);

  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);

  hintor->menubar = vantor_menubar_create(HINTOR_MENUBAR, hintor, group);
  gtk_box_pack_start(GTK_BOX(box), hintor->menubar, FALSE, TRUE, 0);
  vantor_accel_create(HINTOR_ACCELS, hintor, group);

  GtkWidget *toolbar = vantor_toolbar_create(HINTOR_TOOLBAR, hintor, group);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  hintor->fullscreen_button = gtk_toggle_tool_button_new_from_stock("gtk-fullscreen");
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect_swapped(hintor->fullscreen_button, "toggled", G_CALLBACK(hintor_on_fullscreen),
                           hintor);
  /* -1: after the table's items. */
  gtk_toolbar_insert(GTK_TOOLBAR(toolbar), hintor->fullscreen_button, -1);
  gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, TRUE, 0);

  GtkWidget *paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_paned_set_position(GTK_PANED(paned), hintor->state->pane_position);
  hintor->state->paned = GTK_PANED(paned);

  hintor->notebook = gtk_notebook_new();
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(hintor->notebook), TRUE);
  hintor_tabs_build(hintor);
  /* Here, once the store exists and the tabs show it: the loaders fill that
   * store, and only from the main loop, so the window is on screen before
   * any documentation directory is read. */
  index_load_start(hintor);
  gtk_paned_pack1(GTK_PANED(paned), hintor->notebook, FALSE, TRUE);

  hintor->view_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  hintor->view = ghtml_new(hintor);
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
  gtk_widget_show_all(hintor->window);

  hintor->find_bar = nullptr;
  return hintor;
}

extern "C" void hintor_delete(Hintor *hintor) {
  if (hintor->source != 0) {
    g_source_remove(hintor->source);
    hintor->source = 0;
  }
  index_load_delete(hintor->load);
  hintor->load = nullptr;
  missing_page_free(hintor->missing);
  hintor->missing = nullptr;
  if (hintor->find_bar != nullptr)
    gtk_widget_destroy(hintor->find_bar);
  /* Read from the widgets before they go. */
  state_save(hintor->state, ghtml_get_zoom(hintor->view));
  /* The widget's record and the store outlive their widgets otherwise. */
  ghtml_delete(hintor->view);
  gtk_widget_destroy(hintor->window);
  g_clear_object(&hintor->store);
  g_clear_pointer(&hintor->state, state_free);
  object_delete(hintor);
}
