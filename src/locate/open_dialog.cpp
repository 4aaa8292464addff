/* The Open page dialog: a package, picked from the index or typed, and a
 * command, opened as that package's documentation page; or a manual page
 * typed as "ls(1)". */
#include "hintor.h"

#include <glib/gi18n-lib.h>
#include <initializer_list>
#include <string>

#include "info_address.h"
#include "info_file.h"
#include "man_address.h"
#include "paths.h"
#include "sort.h"

namespace {

/* A combo box offers its rows as a menu of menus by default, which GTK builds
 * item by item when the model is set and sizes again at every popup: seconds
 * for a well-stocked machine. The list appearance shows them in a tree view,
 * which only lays out the rows it shows. */
constexpr const char *OPEN_DIALOG_CSS = "combobox { -GtkComboBox-appears-as-list: true; }";
/* The tallest the list gets; a longer list scrolls. */
constexpr int OPEN_DIALOG_LIST_HEIGHT = 400;

/* GTK measures the list with both scroll bars switched off (the policy
 * NEVER) and takes the popup's size from that, and the list grows while it
 * is popped up, as its rows are measured and as the user expands them: a
 * window taller or wider than X allows (32767 pixels, some 1,300 rows, or one
 * very long name) cannot be made, and the program dies. So the list never
 * goes without scroll bars, and the height GTK measures is that of its rows
 * up to OPEN_DIALOG_LIST_HEIGHT. */
void open_dialog_on_list_policy(GtkScrolledWindow *scrolled, GParamSpec *, GtkWidget *list) {
  GtkPolicyType horizontal, vertical;
  gtk_scrolled_window_get_policy(scrolled, &horizontal, &vertical);
  if (horizontal != GTK_POLICY_NEVER && vertical != GTK_POLICY_NEVER)
    return;
  /* A tree view measures its rows when asked for its width, as GTK is about
   * to do; the answers are kept for GTK's own question. */
  int width = 0, height = 0;
  gtk_widget_get_preferred_width(list, nullptr, &width);
  gtk_widget_get_preferred_height(list, nullptr, &height);
  gtk_scrolled_window_set_min_content_height(scrolled, MIN(height, OPEN_DIALOG_LIST_HEIGHT));
  gtk_scrolled_window_set_policy(scrolled,
                                 horizontal == GTK_POLICY_NEVER ? GTK_POLICY_AUTOMATIC : horizontal,
                                 vertical == GTK_POLICY_NEVER ? GTK_POLICY_AUTOMATIC : vertical);
}

void open_dialog_list_bound(GtkScrolledWindow *scrolled, GtkWidget *list) {
  /* Rows that arrive between two measures grow the popup no further. */
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  gtk_scrolled_window_set_max_content_height(scrolled, OPEN_DIALOG_LIST_HEIGHT);
  for (const char *signal : {"notify::vscrollbar-policy", "notify::hscrollbar-policy"})
    g_signal_connect_object(scrolled, signal, G_CALLBACK(open_dialog_on_list_policy), list,
                            GConnectFlags(0));
  open_dialog_on_list_policy(scrolled, nullptr, list);
}

GtkScrolledWindow *open_dialog_list_window(GtkComboBox *combo, GtkWidget **list) {
  AtkObject *popup = gtk_combo_box_get_popup_accessible(combo);
  *list = popup != nullptr ? gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)) : nullptr;
  if (*list == nullptr || !GTK_IS_TREE_VIEW(*list))
    return nullptr;
  GtkWidget *scrolled = gtk_widget_get_parent(*list);
  return GTK_IS_SCROLLED_WINDOW(scrolled) ? GTK_SCROLLED_WINDOW(scrolled) : nullptr;
}

/* The model goes in only once the combo box shows the list appearance: given
 * to a combo box in its first, menu appearance, the rows would be built into
 * menus, and those destroyed again item by item at the switch, for seconds.
 * The list is reached through the combo box's one public handle on it. When
 * the combo box is mapped without it (a user's style said otherwise), the
 * rows go into the menus after all. */
void open_dialog_attach_model(GtkComboBox *combo, bool list_only) {
  if (gtk_combo_box_get_model(combo) != nullptr)
    return;
  GtkWidget *list = nullptr;
  GtkScrolledWindow *scrolled = open_dialog_list_window(combo, &list);
  if (scrolled != nullptr)
    open_dialog_list_bound(scrolled, list);
  else if (list_only)
    return;
  auto *model = static_cast<GtkTreeModel *>(g_object_get_data(G_OBJECT(combo), "hintor-rows"));
  gtk_combo_box_set_model(combo, model);
}

void open_dialog_on_combo_style(GtkComboBox *combo, gpointer) {
  open_dialog_attach_model(combo, true);
}

void open_dialog_on_combo_map(GtkComboBox *combo, gpointer) {
  open_dialog_attach_model(combo, false);
}

/* The package field: a combo box with an entry whose list offers the rows of
 * model, shown as a list from the start. */
GtkWidget *open_dialog_combo_new(GtkTreeModel *model) {
  GtkWidget *combo = gtk_combo_box_new_with_entry();
  g_object_set_data_full(G_OBJECT(combo), "hintor-rows", g_object_ref(model), g_object_unref);
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, OPEN_DIALOG_CSS, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(combo), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect_after(combo, "style-updated", G_CALLBACK(open_dialog_on_combo_style), nullptr);
  g_signal_connect(combo, "map", G_CALLBACK(open_dialog_on_combo_map), nullptr);
  return combo;
}

constexpr const char *OPEN_DIALOG_PICKED_PACKAGE = "hintor-picked-package";
constexpr const char *OPEN_DIALOG_PICKED_COMMAND = "hintor-picked-command";

/* Shows a picked name in an entry, which holds UTF-8 only, and keeps the name
 * itself on the combo box, so that a file name in another encoding still
 * opens its own file when the entry is left as shown. */
void open_dialog_show_name(GtkComboBox *combo, const char *key, GtkEntry *entry, const char *name) {
  g_autofree char *shown = name != nullptr ? g_filename_display_name(name) : g_strdup("");
  gtk_entry_set_text(entry, shown);
  g_object_set_data_full(G_OBJECT(combo), key, g_strdup(name), g_free);
}

/* The name to open for what an entry holds: the picked name when the entry
 * still shows it, else the text as typed. */
std::string open_dialog_name(GtkComboBox *combo, const char *key, GtkEntry *entry) {
  std::string text = gtk_entry_get_text(entry);
  auto *picked = static_cast<const char *>(g_object_get_data(G_OBJECT(combo), key));
  if (picked == nullptr)
    return text;
  g_autofree char *shown = g_filename_display_name(picked);
  return text == shown ? picked : text;
}

/* Picking a page row fills in its package and itself as the command;
 * picking a package row fills in the package and clears the command. */
void open_dialog_on_changed(GtkComboBox *combo, GtkEntry *command) {
  GtkTreeIter row;
  if (!gtk_combo_box_get_active_iter(combo, &row))
    return;
  GtkTreeModel *model = gtk_combo_box_get_model(combo);
  g_autofree char *name = nullptr;
  gtk_tree_model_get(model, &row, INDEX_COL_NAME, &name, -1);
  GtkTreeIter parent;
  if (gtk_tree_model_iter_parent(model, &parent, &row)) {
    open_dialog_show_name(combo, OPEN_DIALOG_PICKED_COMMAND, command, name);
    g_clear_pointer(&name, g_free);
    gtk_tree_model_get(model, &parent, INDEX_COL_NAME, &name, -1);
  } else {
    open_dialog_show_name(combo, OPEN_DIALOG_PICKED_COMMAND, command, nullptr);
  }
  GtkEntry *package = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)));
  open_dialog_show_name(combo, OPEN_DIALOG_PICKED_PACKAGE, package, name);
}

/* The list, while it is down, drops the keys typed into it: they go to the
 * package field instead, and the list stays down. */
gboolean open_dialog_on_list_key(GtkWidget *, GdkEventKey *event, GtkComboBox *combo) {
  if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0)
    return FALSE;
  gunichar typed = gdk_keyval_to_unicode(event->keyval);
  bool editing = event->keyval == GDK_KEY_BackSpace || event->keyval == GDK_KEY_Delete;
  if (!editing && (typed == 0 || !g_unichar_isprint(typed)))
    return FALSE;
  gtk_widget_event(gtk_bin_get_child(GTK_BIN(combo)), reinterpret_cast<GdkEvent *>(event));
  return TRUE;
}

/* The list's window exists once the combo box has shown it. */
void open_dialog_on_list_shown(GtkComboBox *combo, GParamSpec *, gpointer) {
  AtkObject *accessible = gtk_combo_box_get_popup_accessible(combo);
  GtkWidget *list =
      accessible != nullptr ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
  if (list == nullptr || !GTK_IS_TREE_VIEW(list))
    return;
  GtkWidget *popup = gtk_widget_get_toplevel(list);
  if (g_object_get_data(G_OBJECT(popup), "hintor-typing") != nullptr)
    return;
  g_object_set_data(G_OBJECT(popup), "hintor-typing", combo);
  g_signal_connect_object(popup, "key-press-event", G_CALLBACK(open_dialog_on_list_key), combo,
                          GConnectFlags(0));
}

/* A package field of the form "ls(1)" with no command names a manual page,
 * unless a package directory has that very name. -1 when the field is no
 * such name or the page is not installed: it is then a package as typed. */
int open_dialog_manual(Hintor *hintor, const std::string &package, const std::string &command) {
  if (!command.empty() || package.empty() || package.back() != ')')
    return -1;
  g_autofree char *dir = g_build_filename(paths_get()->doc_root, package.c_str(), nullptr);
  if (g_file_test(dir, G_FILE_TEST_IS_DIR))
    return -1;
  std::string uri = std::string(MAN_ADDRESS_SCHEME ":") + package;
  g_autoptr(ManAddress) address = man_address_parse(uri.c_str(), nullptr);
  if (address == nullptr || address->section == nullptr || address->handle != nullptr)
    return -1;
  return hintor_open_manual_if_found(hintor, address->section, address->page);
}

/* A package field that names an Info manual opens its node: "info:" and an
 * address, a manual's title as the Contents tab lists it, or the name of an
 * installed manual that no package directory has; the command names the
 * node, none the top one. -1 when the field names no manual. */
int open_dialog_info(Hintor *hintor, const std::string &package, const std::string &command) {
  if (package.empty())
    return -1;
  std::string manual;
  if (info_address_is(package.c_str())) {
    if (command.empty())
      return hintor_open_info(hintor, package.c_str());
    g_autoptr(InfoAddress) address = info_address_parse(package.c_str(), nullptr);
    if (address == nullptr)
      return hintor_open_info(hintor, package.c_str());
    manual = address->manual;
  } else {
    g_autofree char *dir = g_build_filename(paths_get()->doc_root, package.c_str(), nullptr);
    if (g_file_test(dir, G_FILE_TEST_IS_DIR))
      return -1;
    GtkTreeModel *store = GTK_TREE_MODEL(hintor->store);
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_get_iter_first(store, &row); more && manual.empty();
         more = gtk_tree_model_iter_next(store, &row)) {
      g_autofree char *name = nullptr, *file = nullptr;
      gtk_tree_model_get(store, &row, INDEX_COL_NAME, &name, INDEX_COL_FILE, &file, -1);
      if (g_strcmp0(name, package.c_str()) != 0 || !info_address_is(file))
        continue;
      g_autoptr(InfoAddress) address = info_address_parse(file, nullptr);
      if (address != nullptr)
        manual = address->manual;
    }
    if (manual.empty()) {
      g_autofree char *found =
          info_file_find(paths_roots(), paths_get()->info_roots, package.c_str());
      if (found == nullptr)
        return -1;
      manual = package;
    }
  }
  g_autofree char *url =
      info_address_build(manual.c_str(), command.empty() ? nullptr : command.c_str());
  return hintor_open_info(hintor, url);
}

/* The package rows and their pages in the Contents tab's order: the tab's
 * own sort layer, which the loaders keep up to date, when the tab is there;
 * filtering and sorting the store afresh would ask about every one of its
 * rows at every opening. */
GtkTreeModel *open_dialog_packages(Hintor *hintor) {
  GtkTreeModel *tab = hintor->contents_view != nullptr
                          ? gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->contents_view))
                          : nullptr;
  if (tab != nullptr && INDEX_IS_SORT(tab))
    return GTK_TREE_MODEL(g_object_ref(tab));
  g_autoptr(IndexFilter) filter =
      index_filter_new(hintor->store, hintor_filter_contents, nullptr, nullptr);
  IndexSort *sort = index_sort_new(filter);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort), INDEX_COL_NAME, GTK_SORT_ASCENDING);
  return GTK_TREE_MODEL(sort);
}

GtkWidget *open_dialog_row(const char *text, GtkSizeGroup *labels, GtkWidget *field) {
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget *label = gtk_label_new(text);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_size_group_add_widget(labels, label);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), field, TRUE, TRUE, 0);
  return row;
}

} // namespace

extern "C" int hintor_open_dialog(Hintor *hintor) {
  g_return_val_if_fail(hintor != nullptr, -1);
  g_autoptr(GtkSizeGroup) labels = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  g_autoptr(GtkSizeGroup) fields = gtk_size_group_new(GTK_SIZE_GROUP_BOTH);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      _("Open page..."), GTK_WINDOW(hintor->window),
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "gtk-cancel",
      GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_OK, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_set_spacing(GTK_BOX(content), 4);

  g_autoptr(GtkTreeModel) packages = open_dialog_packages(hintor);
  GtkWidget *combo = open_dialog_combo_new(GTK_TREE_MODEL(packages));
  gtk_combo_box_set_entry_text_column(GTK_COMBO_BOX(combo), INDEX_COL_NAME);
  gtk_size_group_add_widget(fields, combo);
  GtkEntry *package = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)));
  gtk_entry_set_activates_default(package, TRUE);

  GtkWidget *command = gtk_entry_new();
  gtk_size_group_add_widget(fields, command);
  gtk_entry_set_activates_default(GTK_ENTRY(command), TRUE);
  g_signal_connect(combo, "changed", G_CALLBACK(open_dialog_on_changed), command);
  g_signal_connect(combo, "notify::popup-shown", G_CALLBACK(open_dialog_on_list_shown), nullptr);

  gtk_box_pack_start(GTK_BOX(content), open_dialog_row(_("Package:"), labels, combo), FALSE, TRUE,
                     0);
  gtk_box_pack_start(GTK_BOX(content), open_dialog_row(_("Command:"), labels, command), FALSE, TRUE,
                     0);
  gtk_widget_show_all(content);

  /* The dialog goes with its parent, should that be destroyed while it runs. */
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(&dialog));
  GtkComboBox *box = GTK_COMBO_BOX(combo);
  std::string package_text;
  int response;
  /* Open with no package names no page: the dialog says so and stays. */
  while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == GTK_RESPONSE_OK &&
         (package_text = open_dialog_name(box, OPEN_DIALOG_PICKED_PACKAGE, package)).empty()) {
    hintor_error_over(GTK_WINDOW(dialog), _("Give the package whose page to open, or pick one "
                                            "from the list."));
    if (dialog == nullptr)
      return -1;
    gtk_widget_grab_focus(GTK_WIDGET(package));
  }
  if (dialog == nullptr)
    return -1;
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(&dialog));
  int result = -1;
  if (response == GTK_RESPONSE_OK) {
    std::string command_text =
        open_dialog_name(box, OPEN_DIALOG_PICKED_COMMAND, GTK_ENTRY(command));
    gtk_widget_hide(dialog);
    if (open_dialog_manual(hintor, package_text, command_text) == 0 ||
        open_dialog_info(hintor, package_text, command_text) == 0)
      result = 0;
    else
      result = hintor_open_contents(hintor, package_text.c_str(),
                                    command_text.empty() ? nullptr : command_text.c_str());
  } else {
    gtk_widget_hide(dialog);
  }
  gtk_widget_destroy(dialog);
  return result;
}
