/* The help window's commands: the menu, shortcut and toolbar tables and the
 * handlers they call. */
#include "hintor.h"
#include "commands.h"

#include <glib/gi18n-lib.h>

#include "ghtml.h"
#include "paths.h"

namespace {

/* Adapts a handler on the window record to the tables' callback type. */
template <void (*HANDLER)(Hintor *)> void command(gpointer data) {
  // The handler is a template argument, so every table row gets a plain function with the
  // callback's signature. The cast checks nothing: the data handed to a table's callbacks must be
  // the window record.
  HANDLER(static_cast<Hintor *>(data));
}

void command_open(Hintor *hintor) {
  hintor_open_dialog(hintor);
}

// Modifier masks for the tables below, joined with | where a shortcut needs two, as in CTRL |
// SHIFT. A 0 beside a key means the key pressed alone.
constexpr guint32 CTRL = GDK_CONTROL_MASK;
constexpr guint32 ALT = GDK_MOD1_MASK;
constexpr guint32 SHIFT = GDK_SHIFT_MASK;

/* The page of the Search tab, the last of the notebook. */
constexpr int COMMANDS_SEARCH_TAB = 3;

} // namespace

// A row whose first member is NULL ends each of these tables and must stay last. N_() only marks a
// label for the translators, so the string stored here is still the English one.
const VantorMenu HINTOR_MENU_FILE[] = {
    {N_("_Open..."), command<command_open>, "gtk-open", CTRL, GDK_KEY_O},
    {"", nullptr, nullptr, 0, 0},
    {N_("_Print..."), command<hintor_on_print>, "gtk-print", CTRL, GDK_KEY_P},
    {"", nullptr, nullptr, 0, 0},
    {N_("_Close"), command<hintor_on_close>, "gtk-close", CTRL, GDK_KEY_W},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Copy and Select All act on a focused text field before the page. Ctrl+F opens the find bar,
// while Ctrl+Shift+F in HINTOR_ACCELS goes to the Search tab.
const VantorMenu HINTOR_MENU_EDIT[] = {
    {N_("Cop_y"), command<hintor_on_copy>, "gtk-copy", CTRL, GDK_KEY_C},
    {"", nullptr, nullptr, 0, 0},
    {N_("Select _All"), command<hintor_on_select_all>, "gtk-select-all", CTRL, GDK_KEY_A},
    {"", nullptr, nullptr, 0, 0},
    {N_("_Find"), command<hintor_find_bar_show>, "gtk-find", CTRL, GDK_KEY_F},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Expand and Collapse do nothing on a tab without a tree. Each zoom row holds a single key; the
// other keys for the same handlers are in HINTOR_ACCELS.
const VantorMenu HINTOR_MENU_VIEW[] = {
    {N_("_Expand all"), command<hintor_on_expand_all>, nullptr, 0, 0},
    {N_("_Collapse all"), command<hintor_on_collapse_all>, nullptr, 0, 0},
    {"", nullptr, nullptr, 0, 0},
    {N_("Zoom _In"), command<hintor_on_zoom_in>, "gtk-zoom-in", CTRL, GDK_KEY_plus},
    {N_("Zoom _Out"), command<hintor_on_zoom_out>, "gtk-zoom-out", CTRL, GDK_KEY_minus},
    {N_("_Normal Size"), command<hintor_on_zoom_reset>, "gtk-zoom-100", CTRL, GDK_KEY_0},
    {"", nullptr, nullptr, 0, 0},
    /* F11 comes from the shortcut table, which works with the menu bar
     * hidden in full screen; the menu only shows it. */
    {N_("_Fullscreen"), command<hintor_on_fullscreen>, "gtk-fullscreen", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

const VantorMenu HINTOR_MENU_HELP[] = {
    {N_("_Contents"), command<hintor_on_help_contents>, "help-contents", 0, GDK_KEY_F1},
    {N_("_About"), command<hintor_on_about>, "gtk-about", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

/* The kept pages follow the table's entries (marks_menus.cpp). */
const VantorMenu HINTOR_MENU_BOOKMARKS[] = {
    {N_("_Add bookmark"), command<hintor_on_bookmark_add>, "bookmark-new", CTRL, GDK_KEY_D},
    {N_("_Remove bookmark"), command<hintor_on_bookmark_remove>, nullptr, 0, 0},
    {N_("_Edit bookmarks..."), command<hintor_on_bookmarks_edit>, nullptr, CTRL | SHIFT, GDK_KEY_D},
    {nullptr, nullptr, nullptr, 0, 0},
};

/* The pages read last come before the table's entries (marks_menus.cpp). */
const VantorMenu HINTOR_MENU_HISTORY[] = {
    {N_("_Show all history"), command<hintor_on_history_show>, nullptr, CTRL, GDK_KEY_H},
    {N_("_Clear history"), command<hintor_on_history_clear>, "gtk-clear", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// The order is tied to the constants in commands.h: counting from 0, Bookmarks is 3 and History is
// 4. A menu added before them means changing both constants.
const VantorMenubar HINTOR_MENUBAR[] = {
    {N_("_File"), HINTOR_MENU_FILE},
    {N_("_Edit"), HINTOR_MENU_EDIT},
    {N_("_View"), HINTOR_MENU_VIEW},
    {N_("_Bookmarks"), HINTOR_MENU_BOOKMARKS},
    {N_("Hi_story"), HINTOR_MENU_HISTORY},
    {N_("_Help"), HINTOR_MENU_HELP},
    {nullptr, nullptr},
};

// These keys appear in no menu row. The keypad keys have key values of their own, so Ctrl with the
// keypad's plus needs a row beside the one for the main keys.
const VantorAccel HINTOR_ACCELS[] = {
    {command<hintor_on_fullscreen>, 0, GDK_KEY_F11},
    /* The other keys that zoom: "=" shares its key with "+", and the keypad. */
    {command<hintor_on_zoom_in>, CTRL, GDK_KEY_equal},
    {command<hintor_on_zoom_in>, CTRL, GDK_KEY_KP_Add},
    {command<hintor_on_zoom_out>, CTRL, GDK_KEY_KP_Subtract},
    {command<hintor_on_zoom_reset>, CTRL, GDK_KEY_KP_0},
    {command<hintor_on_find_next>, 0, GDK_KEY_F3},
    {command<hintor_on_find_previous>, SHIFT, GDK_KEY_F3},
    {command<hintor_on_find_next>, CTRL, GDK_KEY_G},
    {command<hintor_on_find_previous>, CTRL | SHIFT, GDK_KEY_G},
    {command<hintor_on_search_focus>, CTRL, GDK_KEY_K},
    {command<hintor_on_search_focus>, CTRL | SHIFT, GDK_KEY_F},
    {command<hintor_on_pane_focus>, 0, GDK_KEY_F6},
    {nullptr, 0, 0},
};

// Back must stay at position 0 and Forward at 1, the values of HINTOR_TOOL_BACK and
// HINTOR_TOOL_FORWARD.
const VantorToolbar HINTOR_TOOLBAR[] = {
    {N_("Back"), command<hintor_on_back>, "gtk-go-back", ALT, GDK_KEY_Left},
    {N_("Forward"), command<hintor_on_forward>, "gtk-go-forward", ALT, GDK_KEY_Right},
    {"", nullptr, nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

extern "C" void hintor_on_close(Hintor *hintor) {
  // Hiding takes the window off the screen at once. gtk_main_quit only makes the innermost main
  // loop return, so the window and its record still exist for the code that runs after the loop.
  gtk_widget_hide(hintor->window);
  gtk_main_quit();
}

namespace {

/* The text field that has the keyboard focus, which the editing commands act
 * on before the page. */
GtkEditable *commands_focused_editable(Hintor *hintor) {
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(hintor->window));
  // Entries implement GtkEditable but GtkTextView does not, so a focused text view gives NULL
  // here, as does a window with no focus.
  return focus != nullptr && GTK_IS_EDITABLE(focus) ? GTK_EDITABLE(focus) : nullptr;
}

} // namespace

extern "C" void hintor_on_copy(Hintor *hintor) {
  // Without this test Ctrl+C in a text field would copy the page's selection instead of the
  // field's.
  if (GtkEditable *editable = commands_focused_editable(hintor))
    gtk_editable_copy_clipboard(editable);
  else
    ghtml_copy(hintor->view);
}

extern "C" void hintor_on_select_all(Hintor *hintor) {
  // The end position -1 stands for the end of the text, whatever its length.
  if (GtkEditable *editable = commands_focused_editable(hintor))
    gtk_editable_select_region(editable, 0, -1);
  else
    ghtml_select_all(hintor->view);
}

extern "C" void hintor_on_print(Hintor *hintor) {
  ghtml_print(hintor->view);
}

// The menu's Ctrl+plus and the two extra keys in HINTOR_ACCELS all arrive here, so a change to
// this handler reaches all three.
extern "C" void hintor_on_zoom_in(Hintor *hintor) {
  ghtml_zoom_in(hintor->view);
}

extern "C" void hintor_on_zoom_out(Hintor *hintor) {
  ghtml_zoom_out(hintor->view);
}

extern "C" void hintor_on_zoom_reset(Hintor *hintor) {
  ghtml_zoom_reset(hintor->view);
}

// Nothing here checks that there is an earlier page; the view is asked in either case, and the
// same goes for hintor_on_forward.
extern "C" void hintor_on_back(Hintor *hintor) {
  ghtml_go_back(hintor->view);
}

extern "C" void hintor_on_forward(Hintor *hintor) {
  ghtml_go_forward(hintor->view);
}

namespace {

/* The tree view of the current tab, or NULL on the Search tab or with no tab. */
GtkTreeView *commands_current_tree(Hintor *hintor) {
  int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(hintor->notebook));
  // A notebook without pages gives -1, which gtk_notebook_get_nth_page would read as a request for
  // the last page.
  if (page < 0)
    return nullptr;
  GtkWidget *widget = gtk_notebook_get_nth_page(GTK_NOTEBOOK(hintor->notebook), page);
  if (widget == nullptr || !GTK_IS_BIN(widget))
    return nullptr;
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget));
  // Only a direct child of the page is looked at. A tab whose tree sits deeper, say inside a
  // further box, would make Expand all and Collapse all do nothing.
  return child != nullptr && GTK_IS_TREE_VIEW(child) ? GTK_TREE_VIEW(child) : nullptr;
}

} // namespace

extern "C" void hintor_on_expand_all(Hintor *hintor) {
  if (GtkTreeView *tree = commands_current_tree(hintor))
    gtk_tree_view_expand_all(tree);
}

extern "C" void hintor_on_collapse_all(Hintor *hintor) {
  if (GtkTreeView *tree = commands_current_tree(hintor))
    gtk_tree_view_collapse_all(tree);
}

extern "C" void hintor_on_search_focus(Hintor *hintor) {
  // The tab comes forward before the entry takes the focus, because switching pages can itself
  // move the focus. Pages count from 0, so 3 is the fourth tab.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), COMMANDS_SEARCH_TAB);
  gtk_widget_grab_focus(hintor->search_entry);
}

// Moves the focus back and forth between the page and the side pane: from inside the view it goes
// to the current tab, from anywhere else, or from no focus at all, to the view.
extern "C" void hintor_on_pane_focus(Hintor *hintor) {
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(hintor->window));
  // The focus may be on the view or on a widget within it. gtk_widget_is_ancestor is false for a
  // widget and itself, hence the separate comparison.
  bool in_page =
      focus != nullptr && (focus == hintor->view || gtk_widget_is_ancestor(focus, hintor->view));
  if (!in_page) {
    gtk_widget_child_focus(hintor->view, GTK_DIR_TAB_FORWARD);
    return;
  }
  /* The current tab's first stop: its tree, or the Search tab's entry. */
  int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(hintor->notebook));
  GtkWidget *tab = gtk_notebook_get_nth_page(GTK_NOTEBOOK(hintor->notebook), page);
  // A tab with nothing that accepts the focus leaves it to the notebook, so that the key still
  // gets the user out of the page.
  if (tab == nullptr || !gtk_widget_child_focus(tab, GTK_DIR_TAB_FORWARD))
    gtk_widget_grab_focus(hintor->notebook);
}

extern "C" void hintor_on_fullscreen(Hintor *hintor) {
  /* Decide from the window's real state, not from the button, which GTK has
   * already flipped when the user clicked it. */
  GdkWindow *window = gtk_widget_get_window(hintor->window);
  // There is no GdkWindow before the window is realized. That counts as not full screen, so the
  // request below is then 1, to enter it.
  bool fullscreen =
      window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  /* The same switch as a page's request for the other state. */
  tarvel_set_fullscreen(hintor, fullscreen ? 0 : 1);
}

extern "C" void hintor_on_help_contents(Hintor *hintor) {
  hintor_open_manual(hintor, "1", HINTOR_PROGRAM_NAME, paths_get()->own_manual_root);
}

namespace {

// The list of authors ends with NULL in place of a count. Static storage keeps these strings valid
// for as long as the dialog needs them.
constexpr const char *ABOUT_AUTHORS[] = {"The hintor developers", nullptr};
constexpr const char *ABOUT_COPYRIGHT = "Copyright \xc2\xa9 2026 The hintor developers";
// The adjacent literals join into one string, so each piece that breaks inside a paragraph needs
// its trailing space. This text is not passed through _(), unlike the comments line of the dialog.
constexpr const char *ABOUT_LICENSE =
    "This program is free software: you can redistribute it and/or modify it under the terms of "
    "the GNU General Public License as published by the Free Software Foundation, either version 3 "
    "of the License, or (at your option) any later version.\n\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
    "See the GNU General Public License for more details.\n\n"
    "You should have received a copy of the GNU General Public License along with this program. "
    "If not, see <https://www.gnu.org/licenses/>.";

} // namespace

extern "C" void hintor_on_about(Hintor *hintor) {
  GtkWidget *dialog = vantor_about_dialog_new();
  // Being transient for the help window keeps the dialog above it.
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(hintor->window));
  vantor_about_dialog_set_authors(dialog, ABOUT_AUTHORS);
  vantor_about_dialog_set_comments(dialog, _("Help browser for the Norvane desktop"));
  vantor_about_dialog_set_copyright(dialog, ABOUT_COPYRIGHT);
  vantor_about_dialog_set_logo_icon_name(dialog, "help-browser");
  vantor_about_dialog_set_license(dialog, ABOUT_LICENSE);
  vantor_about_dialog_set_name(dialog, HINTOR_PROGRAM_NAME);
  vantor_about_dialog_set_version(dialog, HINTOR_VERSION);
  // Runs a main loop of its own until the user answers, so every field has to be set before this
  // call. It does not destroy the dialog, which is why the next line does.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}
