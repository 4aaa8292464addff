/* The Bookmarks and History menus beyond their tables' entries: the kept
 * pages after the Bookmarks entries, the pages read last before the History
 * ones. Made again each time a menu is about to show, from the lists as
 * they stand. */
#include <ctime>
#include <glib/gi18n-lib.h>

#include "commands.h"
#include "marks.h"
#include "marks_window.h"

namespace {

/* Set on each item made here: it goes when the menu is made again. */
constexpr const char *MENUS_ITEM_KEY = "hintor-marks-item";
constexpr const char *MENUS_ADDRESS_KEY = "hintor-marks-address";

GtkWidget *menus_submenu(Hintor *hintor, int index) {
  GList *titles = gtk_container_get_children(GTK_CONTAINER(hintor->menubar));
  GtkWidget *menu = nullptr;
  if (GList *title = g_list_nth(titles, guint(index)))
    menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title->data));
  g_list_free(titles);
  return menu;
}

void menus_clear(GtkWidget *menu) {
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *item = items; item != nullptr; item = item->next)
    if (g_object_get_data(G_OBJECT(item->data), MENUS_ITEM_KEY) != nullptr)
      gtk_widget_destroy(GTK_WIDGET(item->data));
  g_list_free(items);
}

void menus_on_activate(GtkMenuItem *item, Hintor *hintor) {
  auto *address = static_cast<const char *>(g_object_get_data(G_OBJECT(item), MENUS_ADDRESS_KEY));
  marks_open(hintor, address);
}

/* A page as a menu item: its title as a plain label (no mnemonic, no
 * markup), on one line, cut with an ellipsis; where it is in the tooltip. */
GtkWidget *menus_item(Hintor *hintor, const MarkEntry &entry, const char *when) {
  g_autofree char *label = marks_label(entry.title.c_str(), entry.address.c_str());
  GtkWidget *item = gtk_menu_item_new_with_label(label);
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_LABEL(child)) {
    gtk_label_set_single_line_mode(GTK_LABEL(child), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(child), MARKS_MENU_CHARS);
  }
  g_autofree char *tip = when != nullptr ? g_strdup_printf("%s\n%s", entry.address.c_str(), when)
                                         : g_strdup(entry.address.c_str());
  gtk_widget_set_tooltip_text(item, tip);
  g_object_set_data(G_OBJECT(item), MENUS_ITEM_KEY, item);
  g_object_set_data_full(G_OBJECT(item), MENUS_ADDRESS_KEY, g_strdup(entry.address.c_str()),
                         g_free);
  g_signal_connect(item, "activate", G_CALLBACK(menus_on_activate), hintor);
  gtk_widget_show(item);
  return item;
}

GtkWidget *menus_separator() {
  GtkWidget *item = gtk_separator_menu_item_new();
  g_object_set_data(G_OBJECT(item), MENUS_ITEM_KEY, item);
  gtk_widget_show(item);
  return item;
}

void menus_on_bookmarks_show(GtkWidget *menu, Hintor *hintor) {
  menus_clear(menu);
  MarkStore *store = marks_bookmarks(hintor);
  if (store == nullptr)
    return;
  const MarkList &list = mark_store_list(store);
  if (list.empty())
    return;
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), menus_separator());
  for (size_t i = 0; i < list.size() && i < MARKS_MENU_BOOKMARKS; i++)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menus_item(hintor, list[i], nullptr));
}

void menus_on_history_show(GtkWidget *menu, Hintor *hintor) {
  menus_clear(menu);
  MarkStore *store = marks_history(hintor);
  if (store == nullptr)
    return;
  const MarkList &list = mark_store_list(store);
  if (list.empty())
    return;
  int at = 0;
  for (size_t i = 0; i < list.size() && i < MARKS_MENU_HISTORY; i++) {
    g_autoptr(GDateTime) time = g_date_time_new_from_unix_local(list[i].time);
    g_autofree char *when = time != nullptr ? g_date_time_format(time, "%c") : nullptr;
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu), menus_item(hintor, list[i], when), at++);
  }
  gtk_menu_shell_insert(GTK_MENU_SHELL(menu), menus_separator(), at);
}

} // namespace

extern "C" void marks_menus_attach(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  marks->bookmarks_menu = menus_submenu(hintor, HINTOR_MENUBAR_BOOKMARKS);
  marks->history_menu = menus_submenu(hintor, HINTOR_MENUBAR_HISTORY);
  if (marks->bookmarks_menu != nullptr)
    g_signal_connect(marks->bookmarks_menu, "show", G_CALLBACK(menus_on_bookmarks_show), hintor);
  if (marks->history_menu != nullptr)
    g_signal_connect(marks->history_menu, "show", G_CALLBACK(menus_on_history_show), hintor);
}
