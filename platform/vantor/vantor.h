/* Menus, shortcuts, toolbar and About dialog built from static tables: the
 * desktop-integration layer the help window's commands are declared through. */
#ifndef VANTOR_H
#define VANTOR_H

#include <gtk/gtk.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every callback receives the data pointer given to the *_create call first. */
typedef void (*VantorCallback)(gpointer data);

typedef struct _VantorMenu {
  const char *name; /* label with mnemonic; "" a separator; NULL ends the table */
  VantorCallback callback;
  const char *stock; /* image: a stock id when one is registered, else a theme icon name; or NULL */
  uint32_t modifier;
  uint32_t accel; /* key value of the shortcut; 0 for none */
} VantorMenu;

typedef struct _VantorMenubar {
  const char *name; /* menu title with mnemonic; NULL ends the table */
  const VantorMenu *menu;
} VantorMenubar;

typedef struct _VantorAccel {
  VantorCallback callback; /* NULL ends the table */
  uint32_t modifier;
  uint32_t accel;
} VantorAccel;

typedef struct _VantorToolbar {
  const char *name; /* button label; "" a separator; NULL ends the table */
  VantorCallback callback;
  const char *stock;
  uint32_t modifier;
  uint32_t accel;
} VantorToolbar;

/* Labels are translated in the text domain "Tarvel". Shortcuts are bound in
 * the group; a menu item shows its own beside the label. The tables are only
 * read: the widgets belong to whoever packs the result, and the toolbar's
 * items stand in the table's order (item i for entry i), which is how a
 * caller reaches the item made for an entry. */
GtkWidget *vantor_menubar_create(const VantorMenubar *menubar, gpointer data, GtkAccelGroup *group);
GtkAccelGroup *vantor_accel_create(const VantorAccel *accels, gpointer data, GtkAccelGroup *group);
/* A menu item without a shortcut of its own shows, beside its label, the
 * first shortcut of the table that calls the same callback; the key stays
 * bound by the shortcut table alone. The menu bar is the one made from
 * menubar. */
void vantor_menubar_show_accels(GtkWidget *bar, const VantorMenubar *menubar,
                                const VantorAccel *accels);
GtkWidget *vantor_toolbar_create(const VantorToolbar *toolbar, gpointer data, GtkAccelGroup *group);

GtkWidget *vantor_about_dialog_new(void);
void vantor_about_dialog_set_authors(GtkWidget *dialog, const char *const *authors);
void vantor_about_dialog_set_comments(GtkWidget *dialog, const char *comments);
void vantor_about_dialog_set_copyright(GtkWidget *dialog, const char *copyright);
void vantor_about_dialog_set_logo_icon_name(GtkWidget *dialog, const char *icon_name);
void vantor_about_dialog_set_license(GtkWidget *dialog, const char *license);
void vantor_about_dialog_set_name(GtkWidget *dialog, const char *name);
void vantor_about_dialog_set_version(GtkWidget *dialog, const char *version);

#ifdef __cplusplus
}
#endif

#endif
