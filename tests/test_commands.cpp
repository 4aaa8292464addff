/* The help window's menus, shortcuts and toolbar: every table entry as given
 * and as a built widget, and the two commands that open dialogs. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "commands.h"
#include "window_fixture.h"

namespace {

/* One menu entry as the window must offer it; a null label is a separator. */
struct Entry {
  // Includes the underscore that marks the mnemonic, since the table's name and the built item's
  // label are both compared with it as it stands.
  const char *label;
  const char *stock; /* GTK stock item */
  const char *icon;  /* theme icon name */
  guint modifier;
  // Letters are upper case as in the program's table, but GTK binds the lower-case key, so the
  // widget tests convert it first. 0 means the entry binds no key of its own.
  guint key;
};

// Sets the expected entries beside the program's table for the same menu, so that one index serves
// for both.
struct Menu {
  const char *title;
  const VantorMenu *table;
  std::vector<Entry> entries;
};

// Order matters: menus()[i] is compared with HINTOR_MENUBAR[i] and with the i-th title of the
// built menu bar, and the entries go by position too. An entry sets at most one of stock and icon,
// because the table has a single field for both.
const std::vector<Menu> &menus() {
  static const std::vector<Menu> all = {
      {"_File",
       HINTOR_MENU_FILE,
       {{"_Open...", "gtk-open", nullptr, GDK_CONTROL_MASK, GDK_KEY_O},
        {nullptr, nullptr, nullptr, 0, 0},
        {"_Print...", "gtk-print", nullptr, GDK_CONTROL_MASK, GDK_KEY_P},
        {nullptr, nullptr, nullptr, 0, 0},
        {"_Close", "gtk-close", nullptr, GDK_CONTROL_MASK, GDK_KEY_W}}},
      {"_Edit",
       HINTOR_MENU_EDIT,
       {{"Cop_y", "gtk-copy", nullptr, GDK_CONTROL_MASK, GDK_KEY_C},
        {nullptr, nullptr, nullptr, 0, 0},
        {"Select _All", "gtk-select-all", nullptr, GDK_CONTROL_MASK, GDK_KEY_A},
        {nullptr, nullptr, nullptr, 0, 0},
        {"_Find", "gtk-find", nullptr, GDK_CONTROL_MASK, GDK_KEY_F}}},
      {"_View",
       HINTOR_MENU_VIEW,
       {{"_Expand all", nullptr, nullptr, 0, 0},
        {"_Collapse all", nullptr, nullptr, 0, 0},
        {nullptr, nullptr, nullptr, 0, 0},
        {"Zoom _In", "gtk-zoom-in", nullptr, GDK_CONTROL_MASK, GDK_KEY_plus},
        {"Zoom _Out", "gtk-zoom-out", nullptr, GDK_CONTROL_MASK, GDK_KEY_minus},
        {"_Normal Size", "gtk-zoom-100", nullptr, GDK_CONTROL_MASK, GDK_KEY_0},
        {nullptr, nullptr, nullptr, 0, 0},
        {"_Fullscreen", "gtk-fullscreen", nullptr, 0, 0}}},
      /* The program's own, between the menus above and Help. */
      {"_Bookmarks",
       HINTOR_MENU_BOOKMARKS,
       {{"_Add bookmark", nullptr, "bookmark-new", GDK_CONTROL_MASK, GDK_KEY_D},
        {"_Remove bookmark", nullptr, nullptr, 0, 0},
        {"_Edit bookmarks...", nullptr, nullptr, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_D}}},
      {"Hi_story",
       HINTOR_MENU_HISTORY,
       {{"_Show all history", nullptr, nullptr, GDK_CONTROL_MASK, GDK_KEY_H},
        {"_Clear history", "gtk-clear", nullptr, 0, 0}}},
      {"_Help",
       HINTOR_MENU_HELP,
       {{"_Contents", nullptr, "help-contents", 0, GDK_KEY_F1},
        {"_About", "gtk-about", nullptr, 0, 0}}},
  };
  return all;
}

/* The toolbar's entries before the full-screen toggle; the last one is a
 * separator. */
struct Tool {
  // Empty for the separator and not null, as it is compared with the table's name and added to a
  // trace string.
  const char *label;
  const char *stock;
  guint modifier;
  guint key;
};

// The arrow keys have no upper and lower case, so the toolbar test can look them up without
// converting them.
const Tool TOOLS[] = {{"Back", "gtk-go-back", GDK_MOD1_MASK, GDK_KEY_Left},
                      {"Forward", "gtk-go-forward", GDK_MOD1_MASK, GDK_KEY_Right},
                      {"", nullptr, 0, 0}};

/* The extra shortcuts, each with the menu entry or command it does. */
struct Shortcut {
  guint modifier;
  guint key;
  const VantorMenu *same_as; /* the menu entry whose callback it calls, or NULL */
};

// Compared by position with HINTOR_ACCELS, and the checks on F3 and Control+G name positions 5 to
// 8, so a new row in the middle shifts them. The indexes into HINTOR_MENU_VIEW count separators:
// after two entries and a separator, [3] is Zoom In, and [7] is Fullscreen.
const std::vector<Shortcut> &shortcuts() {
  constexpr guint CTRL = GDK_CONTROL_MASK, SHIFT = GDK_SHIFT_MASK;
  static const std::vector<Shortcut> all = {
      {0, GDK_KEY_F11, &HINTOR_MENU_VIEW[7]},
      {CTRL, GDK_KEY_equal, &HINTOR_MENU_VIEW[3]},
      {CTRL, GDK_KEY_KP_Add, &HINTOR_MENU_VIEW[3]},
      {CTRL, GDK_KEY_KP_Subtract, &HINTOR_MENU_VIEW[4]},
      {CTRL, GDK_KEY_KP_0, &HINTOR_MENU_VIEW[5]},
      {0, GDK_KEY_F3, nullptr},
      {SHIFT, GDK_KEY_F3, nullptr},
      {CTRL, GDK_KEY_G, nullptr},
      {CTRL | SHIFT, GDK_KEY_G, nullptr},
      {CTRL, GDK_KEY_K, nullptr},
      {CTRL | SHIFT, GDK_KEY_F, nullptr},
      {0, GDK_KEY_F6, nullptr},
  };
  return all;
}

// Takes the first group attached to the window, or null if there is none. The list and the group
// belong to GTK, so the caller frees neither.
GtkAccelGroup *window_group(Hintor *hintor) {
  GSList *groups = gtk_accel_groups_from_object(G_OBJECT(hintor->window));
  return groups != nullptr ? GTK_ACCEL_GROUP(groups->data) : nullptr;
}

/* The shortcuts bound to the widget's accelerator closures in the group. */
std::vector<GtkAccelKey> widget_keys(GtkWidget *widget, GtkAccelGroup *group) {
  std::vector<GtkAccelKey> keys;
  // The list is new and must be freed here, but the closures in it are still owned by GTK.
  GList *closures = gtk_widget_list_accel_closures(widget);
  for (GList *l = closures; l != nullptr; l = l->next) {
    auto *closure = static_cast<GClosure *>(l->data);
    // Skips closures of other groups, whose keys the search below could not find.
    if (gtk_accel_group_from_accel_closure(closure) != group)
      continue;
    // The search goes by the closure's address, passed as the data argument. The lambda captures
    // nothing, so the plus sign can turn it into the plain function pointer that GTK takes.
    GtkAccelKey *key = gtk_accel_group_find(
        group, +[](GtkAccelKey *, GClosure *c, gpointer wanted) -> gboolean { return c == wanted; },
        closure);
    // The key found is the group's own memory, so the caller gets a copy.
    if (key != nullptr)
      keys.push_back(*key);
  }
  g_list_free(closures);
  return keys;
}

// The FALSE leaves out blocked handlers, so a true result means that activating the item really
// calls something.
bool has_activate_handler(GtkWidget *item) {
  return g_signal_has_handler_pending(item, g_signal_lookup("activate", GTK_TYPE_MENU_ITEM), 0,
                                      FALSE);
}

using Commands = HintorWindowTest;

// Needs no window, since it reads only the constant tables. Each table is walked beside its
// expected rows and must then end exactly there, so a missing, extra or moved entry fails.
TEST(CommandTables, EntriesAsGiven) {
  for (const Menu &menu : menus()) {
    size_t i = 0;
    for (const Entry &want : menu.entries) {
      // The step happens before the trace is made, so traces count from 1, and after the loop i
      // stands at the table's end mark.
      const VantorMenu &got = menu.table[i++];
      SCOPED_TRACE(std::string(menu.title) + " " + std::to_string(i));
      // Fatal, because a null name ends the table and reading on would pass its end.
      ASSERT_NE(got.name, nullptr);
      if (want.label == nullptr) {
        // A separator has an empty name, since a null one would end the table at that point.
        EXPECT_STREQ(got.name, "");
        EXPECT_EQ(got.callback, nullptr);
        EXPECT_EQ(got.stock, nullptr);
        EXPECT_EQ(got.modifier, 0u);
        EXPECT_EQ(got.accel, 0u);
        continue;
      }
      EXPECT_STREQ(got.name, want.label);
      EXPECT_NE(got.callback, nullptr);
      // The table's one image field holds a stock item or a theme icon name. EXPECT_STREQ takes
      // two nulls as equal, which covers entries such as _Expand all that have neither.
      EXPECT_STREQ(got.stock, want.stock != nullptr ? want.stock : want.icon);
      EXPECT_EQ(got.modifier, want.modifier);
      EXPECT_EQ(got.accel, want.key);
    }
    EXPECT_EQ(menu.table[i].name, nullptr) << menu.title << " has more entries";
  }

  const char *titles[] = {"_File", "_Edit", "_View", "_Bookmarks", "Hi_story", "_Help"};
  for (size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(titles[i]);
    EXPECT_STREQ(HINTOR_MENUBAR[i].name, titles[i]);
    // Compares addresses: the menu bar must use the very table checked above, not one with equal
    // content.
    EXPECT_EQ(HINTOR_MENUBAR[i].menu, menus()[i].table);
  }
  EXPECT_EQ(HINTOR_MENUBAR[6].name, nullptr);

  size_t n = 0;
  for (const Shortcut &want : shortcuts()) {
    const VantorAccel &got = HINTOR_ACCELS[n++];
    SCOPED_TRACE("shortcut " + std::to_string(n));
    ASSERT_NE(got.callback, nullptr);
    EXPECT_EQ(got.modifier, want.modifier);
    EXPECT_EQ(got.accel, want.key);
    if (want.same_as != nullptr) {
      // Control+equal, for example, must call the same function as Zoom _In. Rows with a null
      // same_as have no menu entry to compare with, and some of them are checked by position
      // further down.
      EXPECT_EQ(got.callback, want.same_as->callback) << want.same_as->name;
    }
  }
  // The end mark here is a null callback, on which the search in MenusAsBuiltWidgets relies to
  // stop.
  EXPECT_EQ(HINTOR_ACCELS[n].callback, nullptr);
  /* F3 and Control+G do the same, as do their Shift forms, and the two keys
   * to the Search entry. */
  EXPECT_EQ(HINTOR_ACCELS[5].callback, HINTOR_ACCELS[7].callback);
  // Positions 6 and 8 are Shift+F3 and Control+Shift+G.
  EXPECT_EQ(HINTOR_ACCELS[6].callback, HINTOR_ACCELS[8].callback);
  // Without this, a table with one callback for all four keys would pass the two checks above.
  EXPECT_NE(HINTOR_ACCELS[5].callback, HINTOR_ACCELS[6].callback);
  // Positions 9 and 10 are Control+K and Control+Shift+F.
  EXPECT_EQ(HINTOR_ACCELS[9].callback, HINTOR_ACCELS[10].callback);

  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(std::string("toolbar ") + std::to_string(i) + " " + TOOLS[i].label);
    EXPECT_STREQ(HINTOR_TOOLBAR[i].name, TOOLS[i].label);
    // Both sides are truth values: a row has a callback exactly when it has a stock image, and the
    // separator has neither.
    EXPECT_EQ(HINTOR_TOOLBAR[i].callback == nullptr, TOOLS[i].stock == nullptr);
    EXPECT_STREQ(HINTOR_TOOLBAR[i].stock, TOOLS[i].stock);
    EXPECT_EQ(HINTOR_TOOLBAR[i].modifier, TOOLS[i].modifier);
    EXPECT_EQ(HINTOR_TOOLBAR[i].accel, TOOLS[i].key);
  }
  EXPECT_EQ(HINTOR_TOOLBAR[3].name, nullptr);
  // decltype of an array element gives a reference, which must be taken off before const can be
  // tested. This fails at compile time, not when the test runs.
  static_assert(std::is_const_v<std::remove_reference_t<decltype(HINTOR_TOOLBAR[0])>>,
                "the toolbar table is constant data, shared by every window");
}

// Walks the real menu bar beside menus(), and checks for each item its label, handler, image,
// bound key and the key it displays.
TEST_F(Commands, MenusAsBuiltWidgets) {
  GtkAccelGroup *group = window_group(hintor);
  ASSERT_NE(group, nullptr);
  std::vector<GtkWidget *> titles = test_children(hintor->menubar);
  // Fatal, as the loop below uses the same index for the built titles and for menus().
  ASSERT_EQ(titles.size(), menus().size());
  for (size_t m = 0; m < titles.size(); m++) {
    const Menu &menu = menus()[m];
    SCOPED_TRACE(menu.title);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(titles[m])), menu.title);
    EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(titles[m])));
    GtkWidget *submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[m]));
    ASSERT_NE(submenu, nullptr);
    std::vector<GtkWidget *> items = test_children(submenu);
    // Fatal for the same reason: i goes on to index both menu.entries and menu.table.
    ASSERT_EQ(items.size(), menu.entries.size()) << menu.title;
    for (size_t i = 0; i < items.size(); i++) {
      const Entry &want = menu.entries[i];
      GtkWidget *item = items[i];
      SCOPED_TRACE(std::string(menu.title) + " " + std::to_string(i));
      std::vector<GtkAccelKey> keys = widget_keys(item, group);
      if (want.label == nullptr) {
        EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(item));
        // GTK draws a separator as a line only while it has no child, so a label in it would show
        // as an ordinary item.
        EXPECT_EQ(gtk_bin_get_child(GTK_BIN(item)), nullptr);
        EXPECT_TRUE(keys.empty());
        EXPECT_FALSE(has_activate_handler(item));
        continue;
      }
      EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), want.label);
      EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(item)));
      EXPECT_TRUE(has_activate_handler(item));

      // Image menu items and stock images are deprecated in GTK 3, so the block that uses them is
      // wrapped to keep the build free of warnings.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      ASSERT_TRUE(GTK_IS_IMAGE_MENU_ITEM(item));
      GtkWidget *image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item));
      if (want.stock == nullptr && want.icon == nullptr) {
        EXPECT_EQ(image, nullptr);
      } else {
        ASSERT_TRUE(GTK_IS_IMAGE(image));
        // Without this flag a desktop setting can hide the images in menus.
        EXPECT_TRUE(gtk_image_menu_item_get_always_show_image(GTK_IMAGE_MENU_ITEM(item)));
        const char *name = nullptr;
        if (want.stock != nullptr) {
          ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_STOCK);
          // The cast is needed because the function takes a non-const pointer, though the name
          // still belongs to the image and must not be freed.
          gtk_image_get_stock(GTK_IMAGE(image), const_cast<gchar **>(&name), nullptr);
          EXPECT_STREQ(name, want.stock);
        } else {
          ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_ICON_NAME);
          gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
          EXPECT_STREQ(name, want.icon);
        }
      }
      G_GNUC_END_IGNORE_DEPRECATIONS

      if (want.key == 0) {
        // No closure may be bound here: a key shown for this entry belongs to the shortcut table,
        // and binding it here too would make two bindings.
        EXPECT_TRUE(keys.empty());
        /* An entry whose command has a key in the shortcut table shows that
         * key, as View > Fullscreen shows F11, without binding it again. */
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
        guint shown = 0;
        GdkModifierType shown_mods = GdkModifierType(0);
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &shown, &shown_mods);
        const VantorMenu &entry = menu.table[i];
        guint expected = 0;
        // Stops at the first shortcut with the entry's callback, which gives F11 for _Fullscreen.
        // When no shortcut does the command, expected stays 0 and the label must show no key.
        for (const VantorAccel *a = HINTOR_ACCELS; a->callback != nullptr && expected == 0; a++)
          if (a->callback == entry.callback)
            expected = a->accel;
        EXPECT_EQ(shown, expected);
        continue;
      }
      ASSERT_EQ(keys.size(), 1u);
      // GTK stores letters in lower case and keeps Shift among the modifiers: GDK_KEY_D with
      // Control and Shift is bound as d with both masks.
      EXPECT_EQ(keys[0].accel_key, gdk_keyval_to_lower(want.key));
      EXPECT_EQ(static_cast<guint>(keys[0].accel_mods), want.modifier);
      EXPECT_TRUE(keys[0].accel_flags & GTK_ACCEL_VISIBLE);
      /* The menu shows the shortcut beside the label. */
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
      ASSERT_TRUE(GTK_IS_ACCEL_LABEL(label));
      GClosure *shown = nullptr;
      // Reading the property adds a reference to the closure, which has to be given back once the
      // checks are done.
      g_object_get(label, "accel-closure", &shown, nullptr);
      ASSERT_NE(shown, nullptr);
      // The label must point to a closure of the window's own group, or it could show a key that
      // does nothing in this window.
      EXPECT_EQ(gtk_accel_group_from_accel_closure(shown), group);
      GtkAccelKey *shown_key = gtk_accel_group_find(
          group,
          +[](GtkAccelKey *, GClosure *c, gpointer wanted) -> gboolean { return c == wanted; },
          shown);
      ASSERT_NE(shown_key, nullptr);
      EXPECT_EQ(shown_key->accel_key, gdk_keyval_to_lower(want.key));
      g_closure_unref(shown);
    }
  }
}

TEST_F(Commands, ToolbarAsBuiltWidgets) {
  GtkAccelGroup *group = window_group(hintor);
  // Finds the toolbar through the full-screen button, which the window keeps a pointer to.
  GtkWidget *toolbar = gtk_widget_get_parent(GTK_WIDGET(hintor->fullscreen_button));
  ASSERT_TRUE(GTK_IS_TOOLBAR(toolbar));
  // Back, Forward, the separator and the full-screen toggle, which has no row in TOOLS.
  ASSERT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar)), 4);
  // Only the first two rows of TOOLS are buttons; the separator in the third has no label or image
  // and is checked after the loop.
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(TOOLS[i].label);
    GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), i);
    ASSERT_TRUE(GTK_IS_TOOL_BUTTON(item));
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)), TOOLS[i].label);
    GtkWidget *image = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(item));
    ASSERT_TRUE(GTK_IS_IMAGE(image));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_STOCK);
    gchar *stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &stock, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_STREQ(stock, TOOLS[i].stock);
    guint n = 0;
    // The count tells a missing shortcut, 0, from one bound twice, 2. The array returned belongs
    // to the group, so it is not kept or freed.
    gtk_accel_group_query(group, TOOLS[i].key, GdkModifierType(TOOLS[i].modifier), &n);
    EXPECT_EQ(n, 1u) << TOOLS[i].label;
  }
  GtkToolItem *separator = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), 2);
  EXPECT_TRUE(GTK_IS_SEPARATOR_TOOL_ITEM(separator));
  EXPECT_EQ(gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), 3), hintor->fullscreen_button);
  ASSERT_TRUE(GTK_IS_TOGGLE_TOOL_BUTTON(hintor->fullscreen_button));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_STREQ(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(hintor->fullscreen_button)),
               "gtk-fullscreen");
  G_GNUC_END_IGNORE_DEPRECATIONS

  /* Each shortcut is bound once, F11 included, which the menu only shows. */
  for (const Shortcut &want : shortcuts()) {
    guint n = 0;
    // Converted as in the menu test: G is bound as g, and the modifier alone tells Control+G from
    // Control+Shift+G.
    gtk_accel_group_query(group, gdk_keyval_to_lower(want.key), GdkModifierType(want.modifier), &n);
    EXPECT_EQ(n, 1u) << gdk_keyval_name(want.key) << " " << want.modifier;
  }
}

/* Regression: the table once held the tool items of the window built last,
 * which dangled once that window was gone. */
TEST_F(Commands, EachWindowHasToolItemsOfItsOwn) {
  // Built while the fixture's window is still open, so that anything the two share would show.
  // This test deletes it itself.
  Hintor *second = hintor_new();
  ASSERT_NE(second, nullptr);
  auto toolbar = [](Hintor *window) {
    return GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(window->fullscreen_button)));
  };
  // Matches on the handler's data alone, so it tells whether some handler of the item was
  // connected with this window, whichever signal or function it is for.
  auto calls_on = [](GtkToolItem *item, Hintor *window) {
    return g_signal_handler_find(item, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, window) != 0;
  };
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(TOOLS[i].label);
    GtkToolItem *first_item = gtk_toolbar_get_nth_item(toolbar(hintor), i);
    GtkToolItem *second_item = gtk_toolbar_get_nth_item(toolbar(second), i);
    // Fatal, since with one item shared by both windows the checks on its handlers would mean
    // nothing.
    ASSERT_NE(first_item, second_item);
    EXPECT_TRUE(calls_on(first_item, hintor));
    EXPECT_FALSE(calls_on(first_item, second));
    EXPECT_TRUE(calls_on(second_item, second));
  }
  // Deleted before the click below, so that a button still tied to this window would act on freed
  // memory.
  hintor_delete(second);

  /* The first window's buttons live on and still act on it. */
  GtkToolItem *back = gtk_toolbar_get_nth_item(toolbar(hintor), 0);
  ASSERT_TRUE(GTK_IS_TOOL_BUTTON(back));
  EXPECT_TRUE(calls_on(back, hintor));
  // The tool button keeps its real button as its child, and clicking that one sets off the tool
  // button's own signal. Nothing is compared afterwards: the click only has to run with the second
  // window gone.
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(back))));
}

TEST_F(Commands, OpenShowsTheOpenPageDialog) {
  int dialogs = 0;
  // Set up before the key is sent, because the dialog must have been shown and answered by the
  // time test_send_key returns.
  TestDialogDriver driver([&](GtkDialog *dialog) {
    dialogs++;
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(hintor->window));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Open page...");
    // The dialog has to be answered from here, as no user is there to end it.
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  });
  // Lower-case o, the key that a press without Shift gives, though the table writes GDK_KEY_O.
  ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_o, GDK_CONTROL_MASK));
  // The checks in the driver run only if a dialog appears, so without this count a missing dialog
  // would pass unnoticed.
  EXPECT_EQ(dialogs, 1);
}

TEST_F(Commands, AboutShowsTheProgramsData) {
  int dialogs = 0;
  TestDialogDriver driver([&](GtkDialog *dialog) {
    dialogs++;
    // A failed ASSERT in here leaves only the lambda, and the test itself goes on.
    ASSERT_TRUE(GTK_IS_ABOUT_DIALOG(dialog));
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(hintor->window));
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "hintor");
    EXPECT_STREQ(gtk_about_dialog_get_version(about), HINTOR_VERSION);
    EXPECT_STREQ(gtk_about_dialog_get_comments(about), "Help browser for the Norvane desktop");
    const gchar *const *authors = gtk_about_dialog_get_authors(about);
    ASSERT_NE(authors, nullptr);
    EXPECT_STREQ(authors[0], "The hintor developers");
    // The list ends with a null, so this says that there is exactly one author.
    EXPECT_EQ(authors[1], nullptr);
    EXPECT_NE(strstr(gtk_about_dialog_get_copyright(about), "The hintor developers"), nullptr);
    EXPECT_STREQ(gtk_about_dialog_get_logo_icon_name(about), "help-browser");
    const char *license = gtk_about_dialog_get_license(about);
    ASSERT_NE(license, nullptr);
    // Looks for telling pieces of the notice, so its other wording can change without breaking the
    // test.
    EXPECT_NE(strstr(license, "GNU General Public License"), nullptr);
    EXPECT_NE(strstr(license, "either version 3"), nullptr);
    EXPECT_NE(strstr(license, "any later version"), nullptr);
    // The response GTK gives when a dialog's window is closed, here sent without a click.
    gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
  });
  GtkWidget *item = test_menu_item(hintor->menubar, "_Help", "_About");
  ASSERT_NE(item, nullptr);
  // _About has no key of its own, so the item is activated directly.
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_EQ(dialogs, 1);
  /* Destroyed after the run: no About window is left. */
  for (GtkWindow *window : test_toplevels())
    EXPECT_FALSE(GTK_IS_ABOUT_DIALOG(window));
}

// Reads the file from the source tree, so the tests need that tree at run time. HINTOR_SOURCE_DIR
// must be a string literal, as it is joined to the file name at compile time.
TEST(CommandsLicence, TheRepositoryCarriesTheGplText) {
  g_autofree char *text = nullptr;
  // Fatal, because text stays null when the file can't be read and strstr must not be given a
  // null.
  ASSERT_TRUE(g_file_get_contents(HINTOR_SOURCE_DIR "/LICENSE", &text, nullptr, nullptr));
  EXPECT_NE(strstr(text, "GNU GENERAL PUBLIC LICENSE"), nullptr);
  // The title alone is the same in other versions of the licence; this line fixes it to the
  // version that the About dialog names.
  EXPECT_NE(strstr(text, "Version 3, 29 June 2007"), nullptr);
}

/* Help > Contents opens the program's own page under its one root, whatever
 * other manual roots hold. */
} // namespace
