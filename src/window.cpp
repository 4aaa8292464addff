/* The help window: its construction, close handler and teardown. */
#include "hintor.h"

#include <glib/gi18n-lib.h>

#include "corvane.h"
#include "ghtml.h"
#include "commands.h"
#include "index/fulltext_stage.h"
#include "index/loaders.h"
#include "locate/man_scheme.h"
#include "man_address.h"

namespace {

constexpr int WINDOW_DEFAULT_WIDTH = 800;
constexpr int WINDOW_DEFAULT_HEIGHT = 600;
/* The side panel's share of the window's width, in pixels. */
constexpr int WINDOW_PANE_POSITION = 200;

/* The page view inside the ghtml widget, whose properties the window follows:
 * the scrolled window's child, or the child of the viewport that GTK puts
 * around a child that does not scroll itself. */
GtkWidget *window_page_view(Hintor *hintor) {
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(hintor->view));
  return GTK_IS_VIEWPORT(child) ? gtk_bin_get_child(GTK_BIN(child)) : child;
}

/* A manual page made from its source names itself in the window's title,
 * "ls(1)"; other pages leave the window its own title. */
void window_on_page_title(Hintor *hintor) {
  const char *location = ghtml_get_location(hintor->view);
  const char *title = ghtml_get_title(hintor->view);
  bool manual = location != nullptr && g_str_has_prefix(location, MAN_ADDRESS_SCHEME ":") &&
                title != nullptr && title[0] != '\0';
  tarvel_set_title(hintor, manual ? title : nullptr);
}

} // namespace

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
  hintor->fulltext = nullptr;
  hintor->icontheme = gtk_icon_theme_get_default();

  GtkAccelGroup *group = gtk_accel_group_new();

  hintor->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_add_accel_group(GTK_WINDOW(hintor->window), group);
  gtk_window_set_default_size(GTK_WINDOW(hintor->window), WINDOW_DEFAULT_WIDTH,
                              WINDOW_DEFAULT_HEIGHT);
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
  gtk_paned_set_position(GTK_PANED(paned), WINDOW_PANE_POSITION);

  hintor->notebook = gtk_notebook_new();
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(hintor->notebook), TRUE);
  hintor_tabs_build(hintor);
  /* Here, once the store exists and the tabs show it: the loaders fill that
   * store, and only from the main loop, so the window is on screen before
   * any documentation directory is read. */
  index_load_start(hintor);
  gtk_paned_pack1(GTK_PANED(paned), hintor->notebook, FALSE, TRUE);

  hintor->view_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  /* Before the first view, whose web process learns the scheme as it starts. */
  man_scheme_register();
  hintor->view = ghtml_new(hintor);
  ghtml_set_enable_javascript(hintor->view, 0);
  g_signal_connect_swapped(window_page_view(hintor), "notify::title",
                           G_CALLBACK(window_on_page_title), hintor);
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
  index_fulltext_delete(hintor->fulltext);
  hintor->fulltext = nullptr;
  if (hintor->find_bar != nullptr)
    gtk_widget_destroy(hintor->find_bar);
  /* The page view may outlive the window, held by WebKit. */
  g_signal_handlers_disconnect_by_data(window_page_view(hintor), hintor);
  /* The widget's record and the store outlive their widgets otherwise. */
  ghtml_delete(hintor->view);
  gtk_widget_destroy(hintor->window);
  g_clear_object(&hintor->store);
  object_delete(hintor);
}
