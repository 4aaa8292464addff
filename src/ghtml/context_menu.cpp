/* The page's own context menu: built afresh for every right click from what
 * lies under the pointer, in place of WebKit's. */
#include "ghtml_record.h"

#include <glib/gi18n-lib.h>

namespace {

/* The right mouse button, whose click brings the menu up. */
constexpr guint GHTML_MENU_BUTTON = 3;

/* What a labelled entry shows beside its text. */
enum GhtmlImageKind { GHTML_IMAGE_NONE, GHTML_IMAGE_STOCK, GHTML_IMAGE_ICON };

void ghtml_menu_append(GtkWidget *menu, GtkWidget *item) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void ghtml_menu_separator(GtkWidget *menu) {
  ghtml_menu_append(menu, gtk_separator_menu_item_new());
}

/* A stock entry; a null action leaves it insensitive. */
void ghtml_menu_stock(GtkWidget *menu, const char *stock_id, GCallback action, gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget *item = gtk_image_menu_item_new_from_stock(stock_id, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (action != nullptr)
    g_signal_connect_swapped(item, "activate", action, data);
  else
    gtk_widget_set_sensitive(item, FALSE);
  ghtml_menu_append(menu, item);
}

/* A labelled entry; a null action leaves it insensitive. */
void ghtml_menu_labelled(GtkWidget *menu, const char *label, GhtmlImageKind kind, const char *image,
                         GCallback action, gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget *item = gtk_image_menu_item_new_with_mnemonic(label);
  if (kind == GHTML_IMAGE_STOCK)
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_stock(image, GTK_ICON_SIZE_MENU));
  else if (kind == GHTML_IMAGE_ICON)
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_icon_name(image, GTK_ICON_SIZE_MENU));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (action != nullptr)
    g_signal_connect_swapped(item, "activate", action, data);
  else
    gtk_widget_set_sensitive(item, FALSE);
  ghtml_menu_append(menu, item);
}

void ghtml_section_link(GHtml *ghtml, GtkWidget *menu, WebKitHitTestResult *hit) {
  ghtml_replace_string(&ghtml->link_uri, webkit_hit_test_result_get_link_uri(hit));
  ghtml_menu_labelled(menu, _("_Open link"), GHTML_IMAGE_NONE, nullptr,
                      G_CALLBACK(ghtml_on_open_link), ghtml);
  /* The window has no tabs and opens no window of its own: offered, but off. */
  ghtml_menu_labelled(menu, _("Open in new _tab"), GHTML_IMAGE_ICON, "tab-new", nullptr, nullptr);
  ghtml_menu_labelled(menu, _("Open in new _window"), GHTML_IMAGE_ICON, "window-new", nullptr,
                      nullptr);
  ghtml_menu_separator(menu);
  ghtml_menu_labelled(menu, _("_Save link as..."), GHTML_IMAGE_STOCK, "gtk-save-as",
                      G_CALLBACK(ghtml_on_save_link), ghtml);
  ghtml_menu_labelled(menu, _("_Copy link location"), GHTML_IMAGE_STOCK, "gtk-copy",
                      G_CALLBACK(ghtml_on_copy_link), ghtml);
}

void ghtml_section_selection(GHtml *ghtml, GtkWidget *menu) {
  ghtml_menu_stock(menu, "gtk-copy", G_CALLBACK(tarvel_copy), ghtml->host);
  ghtml_menu_stock(menu, "gtk-select-all", G_CALLBACK(tarvel_select_all), ghtml->host);
}

void ghtml_section_page(GHtml *ghtml, GtkWidget *menu) {
  Hintor *host = ghtml->host;
  /* Offered but insensitive when there is no page that way. */
  ghtml_menu_stock(
      menu, "gtk-go-back",
      webkit_web_view_can_go_back(ghtml->webview) ? G_CALLBACK(tarvel_go_back) : nullptr, host);
  ghtml_menu_stock(menu, "gtk-go-forward",
                   webkit_web_view_can_go_forward(ghtml->webview) ? G_CALLBACK(tarvel_go_forward)
                                                                  : nullptr,
                   host);
  ghtml_menu_stock(menu, "gtk-refresh", G_CALLBACK(tarvel_refresh), host);
  ghtml_menu_separator(menu);
  ghtml_menu_labelled(menu, _("_Save page as..."), GHTML_IMAGE_STOCK, "gtk-save-as",
                      G_CALLBACK(tarvel_save_dialog), host);
  ghtml_menu_separator(menu);
  ghtml_menu_stock(menu, "gtk-print", G_CALLBACK(tarvel_print), host);
  ghtml_menu_separator(menu);
  ghtml_menu_stock(menu, "gtk-select-all", G_CALLBACK(tarvel_select_all), host);
  ghtml_menu_separator(menu);
  ghtml_menu_labelled(menu, _("View so_urce"), GHTML_IMAGE_ICON, "tarvel-view-html-source",
                      G_CALLBACK(tarvel_view_source), host);
  ghtml_menu_labelled(menu, _("_Inspect this page"), GHTML_IMAGE_NONE, nullptr,
                      G_CALLBACK(ghtml_on_inspect), ghtml);
}

void ghtml_section_image(GHtml *ghtml, GtkWidget *menu, WebKitHitTestResult *hit) {
  ghtml_replace_string(&ghtml->image_uri, webkit_hit_test_result_get_image_uri(hit));
  ghtml_menu_labelled(menu, _("_View image"), GHTML_IMAGE_NONE, nullptr,
                      G_CALLBACK(ghtml_on_view_image), ghtml);
  ghtml_menu_labelled(menu, _("_Save image as..."), GHTML_IMAGE_STOCK, "gtk-save-as",
                      G_CALLBACK(ghtml_on_save_image), ghtml);
}

constexpr const char *GHTML_MENU_OWNER_KEY = "ghtml-menu-owner";

/* The widget a shown menu belongs to, and which of its menus it is. */
struct GhtmlMenuOwner {
  GWeakRef widget;
  guint serial;
};

void ghtml_menu_owner_free(gpointer data) {
  auto *owner = static_cast<GhtmlMenuOwner *>(data);
  g_weak_ref_clear(&owner->widget);
  delete owner;
}

/* A link the menu saved and no action used is forgotten with the menu, so
 * that nothing chosen later (the inspector) acts on it; unless a newer menu
 * has saved one since. */
gboolean ghtml_menu_release(gpointer menu) {
  auto *owner =
      static_cast<GhtmlMenuOwner *>(g_object_get_data(G_OBJECT(menu), GHTML_MENU_OWNER_KEY));
  if (owner != nullptr) {
    g_autoptr(GtkWidget) widget = static_cast<GtkWidget *>(g_weak_ref_get(&owner->widget));
    GHtml *ghtml = widget != nullptr ? ghtml_record(widget) : nullptr;
    if (ghtml != nullptr && ghtml->menu_serial == owner->serial)
      g_clear_pointer(&ghtml->link_uri, g_free);
  }
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

/* GTK takes a menu down before it activates the chosen entry, so the menu
 * goes only once the main loop is idle again. */
void ghtml_on_menu_closed(GtkWidget *menu) {
  g_signal_handlers_disconnect_by_func(menu, reinterpret_cast<gpointer>(ghtml_on_menu_closed),
                                       nullptr);
  g_idle_add(ghtml_menu_release, g_object_ref(menu));
}

} // namespace

extern "C" GtkWidget *ghtml_context_menu_build(GHtml *ghtml, WebKitHitTestResult *hit) {
  ghtml->menu_serial++;
  GtkWidget *menu = gtk_menu_new();
  guint context = webkit_hit_test_result_get_context(hit);
  bool link = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) != 0;
  bool selection = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) != 0;
  bool page = !selection && !link && (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT) != 0;
  bool image = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE) != 0;
  bool editable = (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) != 0;

  /* Every section but the first follows a separator; in an editable field the first does too. */
  bool appended = false;
  auto section_start = [&] {
    if (appended || editable)
      ghtml_menu_separator(menu);
    appended = true;
  };
  if (link) {
    section_start();
    ghtml_section_link(ghtml, menu, hit);
  }
  if (selection) {
    section_start();
    ghtml_section_selection(ghtml, menu);
  } else if (page) {
    section_start();
    ghtml_section_page(ghtml, menu);
  }
  if (image) {
    section_start();
    ghtml_section_image(ghtml, menu, hit);
  }
  if ((context & WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA) != 0 && (editable || appended))
    ghtml_menu_separator(menu);

  gtk_widget_show_all(menu);
  return menu;
}

extern "C" gboolean ghtml_on_context_menu(WebKitWebView *, WebKitContextMenu *, GdkEvent *event,
                                          WebKitHitTestResult *hit, GtkWidget *widget) {
  GHtml *ghtml = ghtml_record(widget);
  GtkWidget *menu = ghtml_context_menu_build(ghtml, hit);
  auto *owner = new GhtmlMenuOwner;
  g_weak_ref_init(&owner->widget, widget);
  owner->serial = ghtml->menu_serial;
  g_object_set_data_full(G_OBJECT(menu), GHTML_MENU_OWNER_KEY, owner, ghtml_menu_owner_free);
  g_signal_connect(menu, "deactivate", G_CALLBACK(ghtml_on_menu_closed), nullptr);
  g_signal_connect(menu, "hide", G_CALLBACK(ghtml_on_menu_closed), nullptr);
  /* The time of the click itself, so that releasing the button does not take the menu down:
   * WebKit asks for the menu after the event, when there is no current one. */
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, GHTML_MENU_BUTTON,
                 event != nullptr ? gdk_event_get_time(event) : gtk_get_current_event_time());
  G_GNUC_END_IGNORE_DEPRECATIONS
  /* A menu that could not be shown will never close: release it all the same. */
  if (!gtk_widget_get_mapped(menu))
    ghtml_on_menu_closed(menu);
  return TRUE;
}

/* The addresses of a hit test are complete already: they go to the view as
 * they are, the way a click on the link would. */
extern "C" void ghtml_on_open_link(GHtml *ghtml) {
  g_autofree char *link = g_steal_pointer(&ghtml->link_uri);
  if (link != nullptr)
    webkit_web_view_load_uri(ghtml->webview, link);
}

extern "C" void ghtml_on_view_image(GHtml *ghtml) {
  g_autofree char *image = g_steal_pointer(&ghtml->image_uri);
  if (image != nullptr)
    webkit_web_view_load_uri(ghtml->webview, image);
}

extern "C" void ghtml_on_open_tab(GHtml *ghtml) {
  tarvel_open_tab(ghtml->host, ghtml->link_uri);
  g_clear_pointer(&ghtml->link_uri, g_free);
}

extern "C" void ghtml_on_open_window(GHtml *ghtml) {
  /* This host's new records are blank and open nothing; one that brought no view is ours to drop.
   */
  Hintor *record = tarvel_new(ghtml->link_uri);
  if (record != nullptr && tarvel_get_view(record) == nullptr)
    tarvel_delete(record);
  g_clear_pointer(&ghtml->link_uri, g_free);
}

extern "C" void ghtml_on_save_link(GHtml *ghtml) {
  tarvel_download(ghtml->host, ghtml->link_uri, nullptr);
  g_clear_pointer(&ghtml->link_uri, g_free);
}

extern "C" void ghtml_on_copy_link(GHtml *ghtml) {
  GtkClipboard *clipboard = gtk_clipboard_get(gdk_atom_intern("CLIPBOARD", FALSE));
  if (ghtml->link_uri != nullptr)
    gtk_clipboard_set_text(clipboard, ghtml->link_uri, -1);
  g_clear_pointer(&ghtml->link_uri, g_free);
}

extern "C" void ghtml_on_save_image(GHtml *ghtml) {
  tarvel_download(ghtml->host, ghtml->image_uri, nullptr);
  g_clear_pointer(&ghtml->image_uri, g_free);
}
