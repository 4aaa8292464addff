/* Builds GTK menus, shortcuts, toolbars and the About dialog from tables. */
#include "vantor.h"

#include <glib/gi18n-lib.h>

namespace {

// The gettext domain for the names in the menu and toolbar tables. It is named in each lookup, so
// the result does not hang on a textdomain() call; a name with no translation comes back as it is.
constexpr const char *VANTOR_DOMAIN = "Tarvel";

const char *vantor_translate(const char *text) {
  return g_dgettext(VANTOR_DOMAIN, text);
}

/* Stock ids have a registered icon set; anything else is a theme icon name. */
GtkWidget *vantor_image_new(const char *stock, GtkIconSize size) {
  // Stock icons are deprecated in GTK 3. The pair of macros works on the source text between them,
  // so returning from inside is fine.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (gtk_icon_factory_lookup_default(stock) != nullptr)
    return gtk_image_new_from_stock(stock, size);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return gtk_image_new_from_icon_name(stock, size);
}

// Carries a callback and its argument through a closure, since an accelerator handler is called
// with the group, object, key and modifiers first, and a VantorCallback takes only the data.
struct VantorBinding {
  VantorCallback callback;
  gpointer data;
};

/* Shortcut closures must answer TRUE so the key press stops here. */
gboolean vantor_on_accel(GtkAccelGroup *, GObject *, guint, GdkModifierType,
                         VantorBinding *binding) {
  binding->callback(binding->data);
  return TRUE;
}

// Runs when the closure is finalised, so the binding lives exactly as long as the shortcut that
// uses it. The data inside belongs to the caller and is left alone.
void vantor_binding_free(gpointer binding, GClosure *) {
  g_free(binding);
}

void vantor_bind(GtkAccelGroup *group, uint32_t modifier, uint32_t accel, VantorCallback callback,
                 gpointer data) {
  auto *binding = g_new(VantorBinding, 1);
  binding->callback = callback;
  binding->data = data;
  // The binding arrives as the last argument of vantor_on_accel. The group takes over the new
  // closure when it is connected, so there is nothing to release here.
  GClosure *closure = g_cclosure_new(G_CALLBACK(vantor_on_accel), binding, vantor_binding_free);
  gtk_accel_group_connect(group, accel, static_cast<GdkModifierType>(modifier), GTK_ACCEL_VISIBLE,
                          closure);
}

// A null name ends the table and an empty one makes a separator, so the loop tests the pointer
// before the first character is read.
GtkWidget *vantor_menu_create(const VantorMenu *entries, gpointer data, GtkAccelGroup *group) {
  GtkWidget *menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), group);
  for (const VantorMenu *entry = entries; entry->name != nullptr; entry++) {
    GtkWidget *item;
    if (entry->name[0] == '\0') {
      item = gtk_separator_menu_item_new();
    } else {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      item = gtk_image_menu_item_new_with_mnemonic(vantor_translate(entry->name));
      if (entry->stock != nullptr) {
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                      vantor_image_new(entry->stock, GTK_ICON_SIZE_MENU));
        // Without this the desktop's setting for menu images decides whether the icon is seen.
        gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
      }
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (entry->callback != nullptr)
        g_signal_connect_swapped(item, "activate", G_CALLBACK(entry->callback), data);
      // The key emits "activate" on the item and so reaches the callback through the signal
      // connected above; no VantorBinding is needed. An accel of 0 means no shortcut.
      if (entry->accel != 0)
        gtk_widget_add_accelerator(item, "activate", group, entry->accel,
                                   static_cast<GdkModifierType>(entry->modifier),
                                   GTK_ACCEL_VISIBLE);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

} // namespace

// Every entry needs a menu table, if only one holding its end mark, because vantor_menu_create
// reads it at once. All the menus share the one data pointer and accelerator group.
extern "C" GtkWidget *vantor_menubar_create(const VantorMenubar *menubar, gpointer data,
                                            GtkAccelGroup *group) {
  GtkWidget *bar = gtk_menu_bar_new();
  for (const VantorMenubar *entry = menubar; entry->name != nullptr; entry++) {
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(vantor_translate(entry->name));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), vantor_menu_create(entry->menu, data, group));
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  }
  return bar;
}

// Unlike the named tables, this one ends at a null callback. The result is the group that was
// passed in, with no reference added.
extern "C" GtkAccelGroup *vantor_accel_create(const VantorAccel *accels, gpointer data,
                                              GtkAccelGroup *group) {
  for (const VantorAccel *entry = accels; entry->callback != nullptr; entry++)
    vantor_bind(group, entry->modifier, entry->accel, entry->callback, data);
  return group;
}

namespace {

// Finds the shortcut by comparing function pointers. When a callback is listed twice the first
// entry wins, so that is the key the menu shows.
const VantorAccel *vantor_accel_for(const VantorAccel *accels, VantorCallback callback) {
  for (const VantorAccel *entry = accels; entry->callback != nullptr; entry++)
    if (entry->callback == callback)
      return entry;
  return nullptr;
}

} // namespace

// Only writes the key beside the item; the shortcut itself is connected by vantor_accel_create.
// The bar must come from vantor_menubar_create with this same menubar table and hold the same
// items still, as widgets and entries are paired by position alone.
extern "C" void vantor_menubar_show_accels(GtkWidget *bar, const VantorMenubar *menubar,
                                           const VantorAccel *accels) {
  GList *titles = gtk_container_get_children(GTK_CONTAINER(bar));
  GList *title = titles;
  /* The widgets stand in the tables' order, one for each entry. */
  for (const VantorMenubar *menu = menubar; menu->name != nullptr && title != nullptr;
       menu++, title = title->next) {
    GtkWidget *submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title->data));
    GList *items = gtk_container_get_children(GTK_CONTAINER(submenu));
    GList *item = items;
    for (const VantorMenu *entry = menu->menu; entry->name != nullptr && item != nullptr;
         entry++, item = item->next) {
      // Skips separators and items without an action, and items whose own accelerator is shown
      // already. The loop header still moves both the entry and the widget on, so the pairing
      // holds.
      if (entry->callback == nullptr || entry->accel != 0)
        continue;
      const VantorAccel *shortcut = vantor_accel_for(accels, entry->callback);
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(item->data));
      if (shortcut != nullptr && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), shortcut->accel,
                                  static_cast<GdkModifierType>(shortcut->modifier));
    }
    // Frees the list cells only; the widgets in them belong to the menu.
    g_list_free(items);
  }
  g_list_free(titles);
}

// Reads its table as the menus do: a null name ends it and an empty one makes a separator.
extern "C" GtkWidget *vantor_toolbar_create(const VantorToolbar *toolbar, gpointer data,
                                            GtkAccelGroup *group) {
  GtkWidget *bar = gtk_toolbar_new();
  for (const VantorToolbar *entry = toolbar; entry->name != nullptr; entry++) {
    GtkToolItem *item;
    if (entry->name[0] == '\0') {
      item = gtk_separator_tool_item_new();
    } else {
      GtkWidget *image = entry->stock != nullptr
                             ? vantor_image_new(entry->stock, GTK_ICON_SIZE_LARGE_TOOLBAR)
                             : nullptr;
      // A tool button shows an underscore in its label as it is, unlike the menu items, whose
      // names are parsed for mnemonics.
      item = gtk_tool_button_new(image, vantor_translate(entry->name));
      gtk_tool_item_set_tooltip_text(item, vantor_translate(entry->name));
      if (entry->callback != nullptr) {
        g_signal_connect_swapped(item, "clicked", G_CALLBACK(entry->callback), data);
        // The button has no accelerator of its own here, so the key is bound to the callback
        // directly. This stays inside the callback test because vantor_on_accel calls it without
        // looking.
        if (entry->accel != 0)
          vantor_bind(group, entry->modifier, entry->accel, entry->callback, data);
      }
    }
    gtk_toolbar_insert(GTK_TOOLBAR(bar), item, -1);
  }
  return bar;
}

// GTK keeps the reference to a top-level window, so the caller ends the dialog with
// gtk_widget_destroy, not by dropping a reference. The setters below expect this widget and check
// it through the GTK cast.
extern "C" GtkWidget *vantor_about_dialog_new(void) {
  return gtk_about_dialog_new();
}

// The list must end with a null pointer. GTK copies it, and the cast only fits the setter's
// parameter type.
extern "C" void vantor_about_dialog_set_authors(GtkWidget *dialog, const char *const *authors) {
  gtk_about_dialog_set_authors(GTK_ABOUT_DIALOG(dialog), const_cast<const gchar **>(authors));
}

extern "C" void vantor_about_dialog_set_comments(GtkWidget *dialog, const char *comments) {
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(dialog), comments);
}

extern "C" void vantor_about_dialog_set_copyright(GtkWidget *dialog, const char *copyright) {
  gtk_about_dialog_set_copyright(GTK_ABOUT_DIALOG(dialog), copyright);
}

extern "C" void vantor_about_dialog_set_logo_icon_name(GtkWidget *dialog, const char *icon_name) {
  gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(dialog), icon_name);
}

extern "C" void vantor_about_dialog_set_license(GtkWidget *dialog, const char *license) {
  gtk_about_dialog_set_license(GTK_ABOUT_DIALOG(dialog), license);
  // Breaks long licence lines at the width of the dialog, so the text need not be wrapped
  // beforehand.
  gtk_about_dialog_set_wrap_license(GTK_ABOUT_DIALOG(dialog), TRUE);
}

extern "C" void vantor_about_dialog_set_name(GtkWidget *dialog, const char *name) {
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), name);
}

extern "C" void vantor_about_dialog_set_version(GtkWidget *dialog, const char *version) {
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), version);
}
