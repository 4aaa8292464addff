/* The menus-from-tables layer on tables of its own: what it builds, what it
 * binds in the group, and what each callback receives. */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <libintl.h>
#include <string>
#include <vector>

#include "support.h"
#include "vantor.h"

namespace {

/* Which callback ran, with which data pointer. */
std::vector<std::pair<std::string, gpointer>> calls;

// The callbacks append to one shared list, so a test can check which ran, in what order and with
// which pointer.
void on_alpha(gpointer data) {
  calls.emplace_back("alpha", data);
}
void on_beta(gpointer data) {
  calls.emplace_back("beta", data);
}
void on_gamma(gpointer data) {
  calls.emplace_back("gamma", data);
}
// Used just in table rows placed after a terminator; its name in the list would mean a table was
// read too far.
void on_never(gpointer data) {
  calls.emplace_back("never", data);
}

// A row holds label, callback, icon, modifiers and key. An empty label makes a separator, a null
// one ends the table, so "_Hidden" and its Ctrl+J must have no effect.
const VantorMenu MENU_ONE[] = {
    {"_Alpha", on_alpha, "gtk-open", GDK_CONTROL_MASK, GDK_KEY_K},
    {"", nullptr, nullptr, 0, 0},
    {"_Beta", on_beta, "help-contents", 0, GDK_KEY_F5},
    {"_Plain", on_gamma, nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
    {"_Hidden", on_never, "gtk-close", GDK_CONTROL_MASK, GDK_KEY_J},
};

const VantorMenu MENU_TWO[] = {
    {"_Gamma", on_gamma, "gtk-about", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// The row after the null label reuses a valid menu, so reading on would show up as a third title.
const VantorMenubar MENUBAR[] = {
    {"_One", MENU_ONE},
    {"_Two", MENU_TWO},
    {nullptr, nullptr},
    {"_Three", MENU_TWO},
};

// Here a null callback ends the table. on_beta also has F5 in MENU_ONE, whereas on_gamma has no
// key in either menu; the test of shown shortcuts relies on that difference.
const VantorAccel ACCELS[] = {
    {on_beta, GDK_MOD1_MASK, GDK_KEY_F6},
    {on_gamma, 0, GDK_KEY_F7},
    {nullptr, 0, 0},
    {on_never, 0, GDK_KEY_F8},
};

// Gives each test a fresh accelerator group attached to a fresh window, with a box to pack the
// built widgets into. The window stays hidden until show is called, as many checks need no display
// of it.
class Vantor : public testing::Test {
protected:
  void SetUp() override {
    // The list is global and would otherwise carry over calls from the test before.
    calls.clear();
    group = gtk_accel_group_new();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Key presses sent to the window reach the group's shortcuts through this link.
    gtk_window_add_accel_group(GTK_WINDOW(window), group);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
  }
  void TearDown() override {
    // Destroys the widgets packed into the box as well. The group is a plain object with a
    // reference of its own from SetUp, released separately.
    gtk_widget_destroy(window);
    g_object_unref(group);
  }
  void show() {
    gtk_widget_show_all(window);
    // Runs the main loop until the window is mapped; tests that send keys call this first.
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(window); }));
  }
  guint bound(guint key, guint mods) {
    guint n = 0;
    // Counts the bindings for exactly this key and these modifiers. GTK stores accelerator keys in
    // lower case, so GDK_KEY_K has to be looked up as k; n stays 0 when nothing matches.
    gtk_accel_group_query(group, gdk_keyval_to_lower(key), GdkModifierType(mods), &n);
    return n;
  }

  int data = 0; /* its address is the data pointer handed to the layer */
  GtkAccelGroup *group = nullptr;
  GtkWidget *window = nullptr;
  GtkWidget *box = nullptr;
};

TEST_F(Vantor, MenubarBuildsUpToTheNullLabel) {
  GtkWidget *bar = vantor_menubar_create(MENUBAR, &data, group);
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  // Packed into the window, the bar is released with it in TearDown.
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, TRUE, 0);
  std::vector<GtkWidget *> titles = test_children(bar);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(titles[0])), "_One");
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(titles[1])), "_Two");
  EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(titles[0])));

  std::vector<GtkWidget *> items =
      test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  // Three labelled items and one separator; the row after the terminator adds nothing.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[1])), nullptr);
  // The shortcut of the dropped row must not be bound either, which the item count alone would not
  // reveal.
  EXPECT_EQ(bound(GDK_KEY_J, GDK_CONTROL_MASK), 0u);
  EXPECT_EQ(test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[1]))).size(), 1u);
}

TEST_F(Vantor, StockItemsAndIconNamesAreToldApart) {
  GtkWidget *bar = vantor_menubar_create(MENUBAR, &data, group);
  std::vector<GtkWidget *> titles = test_children(bar);
  std::vector<GtkWidget *> items =
      test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  // Stock items and image menu items are deprecated in GTK 3, hence the silenced warnings around
  // these calls.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkImage *stock = GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(items[0])));
  GtkImage *icon = GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(items[2])));
  EXPECT_EQ(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(items[3])), nullptr);
  // Checked first, because the stock id can be read just from an image of this storage type.
  ASSERT_EQ(gtk_image_get_storage_type(stock), GTK_IMAGE_STOCK);
  gchar *stock_id = nullptr;
  // The returned id belongs to the image and is not freed.
  gtk_image_get_stock(stock, &stock_id, nullptr);
  EXPECT_STREQ(stock_id, "gtk-open");
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_EQ(gtk_image_get_storage_type(icon), GTK_IMAGE_ICON_NAME);
  const gchar *icon_name = nullptr;
  gtk_image_get_icon_name(icon, &icon_name, nullptr);
  EXPECT_STREQ(icon_name, "help-contents");
}

// GTK hands the widget to an "activate" handler first, while these callbacks take the data pointer
// as their sole argument. The test compares addresses to show that the data is what arrives.
TEST_F(Vantor, MenuItemsCallWithTheDataFirst) {
  GtkWidget *bar = vantor_menubar_create(MENUBAR, &data, group);
  std::vector<GtkWidget *> titles = test_children(bar);
  std::vector<GtkWidget *> items =
      test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  // Emits the signal directly, so the bar needs neither a window nor to be visible.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1])); /* the separator: nothing */
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  // Stops the test on a wrong count, since the entries are indexed below.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(std::string("alpha"), static_cast<gpointer>(&data)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("gamma"), static_cast<gpointer>(&data)));
}

TEST_F(Vantor, MenuShortcutsAreBoundInTheGroupAndPressable) {
  GtkWidget *bar = vantor_menubar_create(MENUBAR, &data, group);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, TRUE, 0);
  EXPECT_EQ(bound(GDK_KEY_K, GDK_CONTROL_MASK), 1u);
  EXPECT_EQ(bound(GDK_KEY_F5, 0), 1u);
  show();
  // The table says GDK_KEY_K but the lower-case k is sent: with Ctrl and no Shift, that is the key
  // value a keyboard produces.
  ASSERT_TRUE(test_send_key(window, GDK_KEY_k, GDK_CONTROL_MASK));
  ASSERT_TRUE(test_send_key(window, GDK_KEY_F5));
  ASSERT_TRUE(test_send_key(window, GDK_KEY_k)); /* without its modifier: nothing */
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(std::string("alpha"), static_cast<gpointer>(&data)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("beta"), static_cast<gpointer>(&data)));
}

TEST_F(Vantor, AccelTableCallsWithTheDataFirst) {
  // The group passed in is the one returned, not a new one.
  EXPECT_EQ(vantor_accel_create(ACCELS, &data, group), group);
  EXPECT_EQ(bound(GDK_KEY_F6, GDK_MOD1_MASK), 1u);
  EXPECT_EQ(bound(GDK_KEY_F7, 0), 1u);
  EXPECT_EQ(bound(GDK_KEY_F8, 0), 0u);
  show();
  ASSERT_TRUE(test_send_key(window, GDK_KEY_F6, GDK_MOD1_MASK));
  ASSERT_TRUE(test_send_key(window, GDK_KEY_F7));
  // Sending succeeds for this unbound key too, so it is the count of calls that shows nothing ran.
  ASSERT_TRUE(test_send_key(window, GDK_KEY_F8));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(std::string("beta"), static_cast<gpointer>(&data)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("gamma"), static_cast<gpointer>(&data)));
}

TEST_F(Vantor, ItemsShowTheShortcutOfTheirCallbackWithoutBindingIt) {
  GtkWidget *bar = vantor_menubar_create(MENUBAR, &data, group);
  vantor_accel_create(ACCELS, &data, group);
  // Called after both tables are bound, so the counts at the end can tell a displayed shortcut
  // from a second binding.
  vantor_menubar_show_accels(bar, MENUBAR, ACCELS);
  std::vector<GtkWidget *> titles = test_children(bar);
  auto shown = [](GtkWidget *item) {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // Reads the key set on the label itself. Both values are 0 if none was set, even when the item
    // has a real binding.
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), &key, &mods);
    return std::make_pair(key, static_cast<guint>(mods));
  };
  std::vector<GtkWidget *> one = test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  std::vector<GtkWidget *> two = test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[1])));
  /* Items with a key of their own show it through their binding alone. */
  EXPECT_EQ(shown(one[0]), std::make_pair(0u, 0u));
  // on_beta also has Alt+F6 in the shortcut table, but the item's own F5 takes precedence, so
  // nothing is set on its label.
  EXPECT_EQ(shown(one[2]), std::make_pair(0u, 0u));
  /* Items without one show their callback's key from the shortcut table. */
  EXPECT_EQ(shown(one[3]), std::make_pair(guint(GDK_KEY_F7), 0u));
  // The same callback sits in both menus, and both items show its F7.
  EXPECT_EQ(shown(two[0]), std::make_pair(guint(GDK_KEY_F7), 0u));
  /* Shown, not bound twice; and the table ends at its terminator. */
  EXPECT_EQ(bound(GDK_KEY_F7, 0), 1u);
  EXPECT_EQ(bound(GDK_KEY_F8, 0), 0u);
}

TEST_F(Vantor, ToolbarButtonsSeparatorsAndShortcuts) {
  static const VantorToolbar table[] = {
      {"Left", on_alpha, "gtk-go-back", GDK_MOD1_MASK, GDK_KEY_Left},
      {"", nullptr, nullptr, 0, 0},
      {"Right", on_beta, "gtk-go-forward", 0, 0},
      {nullptr, nullptr, nullptr, 0, 0},
      {"After", on_never, "gtk-close", 0, GDK_KEY_F9},
  };
  GtkWidget *bar = vantor_toolbar_create(table, &data, group);
  ASSERT_TRUE(GTK_IS_TOOLBAR(bar));
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, TRUE, 0);
  /* Entry i is item i; nothing after the terminator is built. */
  ASSERT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(bar)), 3);
  auto item = [bar](int i) { return gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), i); };
  EXPECT_TRUE(GTK_IS_SEPARATOR_TOOL_ITEM(item(1)));
  ASSERT_TRUE(GTK_IS_TOOL_BUTTON(item(0)));
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(item(0))), "Left");
  ASSERT_TRUE(GTK_IS_TOOL_BUTTON(item(2)));
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(item(2))), "Right");
  // A stock id in the table becomes an image widget on the button, in addition to its label.
  GtkWidget *image = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(item(2)));
  ASSERT_TRUE(GTK_IS_IMAGE(image));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_STOCK);
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_EQ(bound(GDK_KEY_Left, GDK_MOD1_MASK), 1u);
  EXPECT_EQ(bound(GDK_KEY_F9, 0), 0u);

  /* Appending an item of one's own, as the help window does. */
  GtkToolItem *extra = gtk_toggle_tool_button_new();
  // Position -1 appends: with items 0 to 2 in place, the new one gets index 3.
  gtk_toolbar_insert(GTK_TOOLBAR(bar), extra, -1);
  EXPECT_EQ(gtk_toolbar_get_item_index(GTK_TOOLBAR(bar), extra), 3);

  show();
  // "Right" has no shortcut, so its inner button is clicked; "Left" is then reached through its
  // key, which gives the order beta, alpha.
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(item(2)))));
  ASSERT_TRUE(test_send_key(window, GDK_KEY_Left, GDK_MOD1_MASK));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(std::string("beta"), static_cast<gpointer>(&data)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("alpha"), static_cast<gpointer>(&data)));
}

TEST_F(Vantor, AboutDialogHoldsItsValuesAndRuns) {
  GtkWidget *dialog = vantor_about_dialog_new();
  ASSERT_TRUE(GTK_IS_DIALOG(dialog));
  // The null marks the end of the list, as GTK expects for arrays of strings.
  const char *authors[] = {"One", "Two", nullptr};
  vantor_about_dialog_set_authors(dialog, authors);
  vantor_about_dialog_set_comments(dialog, "A comment");
  vantor_about_dialog_set_copyright(dialog, "Copyright line");
  vantor_about_dialog_set_logo_icon_name(dialog, "help-browser");
  vantor_about_dialog_set_license(dialog, "Licence text");
  vantor_about_dialog_set_name(dialog, "name");
  vantor_about_dialog_set_version(dialog, "1.2.3");
  GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
  const gchar *const *got = gtk_about_dialog_get_authors(about);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got[0], "One");
  EXPECT_STREQ(got[1], "Two");
  EXPECT_EQ(got[2], nullptr);
  EXPECT_STREQ(gtk_about_dialog_get_comments(about), "A comment");
  EXPECT_STREQ(gtk_about_dialog_get_copyright(about), "Copyright line");
  EXPECT_STREQ(gtk_about_dialog_get_logo_icon_name(about), "help-browser");
  EXPECT_STREQ(gtk_about_dialog_get_license(about), "Licence text");
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "name");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.2.3");

  show();
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  // Must exist before gtk_dialog_run, which blocks in its own main loop until a response arrives;
  // the driver supplies that response from inside the loop.
  TestDialogDriver driver([](GtkDialog *shown) { gtk_dialog_response(shown, GTK_RESPONSE_CLOSE); });
  EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(dialog)), GTK_RESPONSE_CLOSE);
  EXPECT_EQ(driver.seen(), 1);
  // The dialog is a top-level window, not a child of the fixture's one, so it is destroyed here.
  gtk_widget_destroy(dialog);
}

/* Labels go through the "Tarvel" catalogue of this build, under French. */
TEST_F(Vantor, LabelsAreTranslatedInTheTarvelDomain) {
  // Stops before the environment is touched, so a missing locale leaves nothing to restore.
  ASSERT_NE(setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr) << "the French locale is missing";
  setenv("LANGUAGE", "fr", 1);
  // Points the domain at the catalogues of this build, so that installed ones are not used; the
  // codeset makes gettext return UTF-8, the encoding GTK requires.
  bindtextdomain("Tarvel", HINTOR_BUILD_DIR "/po/locale");
  bind_textdomain_codeset("Tarvel", "UTF-8");

  // The second label is absent from the catalogue; gettext then returns the text unchanged, so it
  // must appear as written.
  const VantorMenu menu[] = {
      {"_Open...", on_alpha, nullptr, 0, 0},
      {"_No such text", on_beta, nullptr, 0, 0},
      {nullptr, nullptr, nullptr, 0, 0},
  };
  const VantorMenubar menubar[] = {{"_File", menu}, {nullptr, nullptr}};
  const VantorToolbar toolbar[] = {
      {"Back", on_alpha, "gtk-go-back", 0, 0},
      {nullptr, nullptr, nullptr, 0, 0},
  };
  GtkWidget *bar = vantor_menubar_create(menubar, &data, group);
  GtkWidget *tools = vantor_toolbar_create(toolbar, &data, group);
  std::vector<GtkWidget *> titles = test_children(bar);
  std::vector<GtkWidget *> items =
      test_children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[0])));
  // Copied now, as the label strings belong to widgets that are released below.
  std::string title = gtk_menu_item_get_label(GTK_MENU_ITEM(titles[0]));
  std::string open = gtk_menu_item_get_label(GTK_MENU_ITEM(items[0]));
  std::string other = gtk_menu_item_get_label(GTK_MENU_ITEM(items[1]));
  std::string back =
      gtk_tool_button_get_label(GTK_TOOL_BUTTON(gtk_toolbar_get_nth_item(GTK_TOOLBAR(tools), 0)));
  // These bars were not packed anywhere and still have a floating reference. Sinking it turns it
  // into an ordinary one, which the unref then drops.
  g_object_ref_sink(bar);
  g_object_unref(bar);
  g_object_ref_sink(tools);
  g_object_unref(tools);

  // Put back before the comparisons, so the following tests run in C.UTF-8 whatever the outcome.
  unsetenv("LANGUAGE");
  setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(title, "_Fichier");
  EXPECT_EQ(open, "_Ouvrir...");
  EXPECT_EQ(other, "_No such text");
  EXPECT_EQ(back, "Précédent");
}

} // namespace
