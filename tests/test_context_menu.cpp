/* The page's own context menu: its entries for each kind of spot under the
 * pointer, the addresses it saves, its actions and its release. */
#include <gtest/gtest.h>

#include <cstring>
#include <gtk/gtkunixprint.h>

#include <malloc.h>
#include <string>
#include <vector>

#include "dialogs.h"
#include "ghtml_record.h"
#include "window_fixture.h"

namespace {

using Entries = std::vector<std::string>;

// Short names for WebKit's hit test bits. A spot is described by joining them, as in DOCUMENT |
// LINK for a link on a page.
constexpr guint DOCUMENT = WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT;
constexpr guint LINK = WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK;
constexpr guint IMAGE = WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE;
constexpr guint MEDIA = WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA;
constexpr guint EDITABLE = WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE;
constexpr guint SCROLLBAR = WEBKIT_HIT_TEST_RESULT_CONTEXT_SCROLLBAR;
constexpr guint SELECTION = WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION;

// The escaped space shows that the address is saved and copied exactly as given: a decoded "a
// b.html" would fail the comparisons.
const char *const LINK_A = "file:///doc/a%20b.html";
const char *const LINK_B = "file:///doc/other.html";
const char *const IMAGE_A = "file:///doc/picture.png";

/* Entries written as: "-" a separator, "<stock-id>" a stock entry,
 * "label [stock id]" or "label [icon name]" a labelled one; " (off)" when insensitive. */
const Entries LINK_SECTION = {
    "_Open link",
    "Open in new _tab [icon tab-new] (off)",
    "Open in new _window [icon window-new] (off)",
    "-",
    "_Save link as... [stock gtk-save-as]",
    "_Copy link location [stock gtk-copy]",
};
// The sections hold no separator at either end; the expected menus below add each one between or
// around them explicitly.
const Entries SELECTION_SECTION = {"<gtk-copy>", "<gtk-select-all>"};
const Entries IMAGE_SECTION = {"_View image", "_Save image as... [stock gtk-save-as]"};

// Back and forward are the two entries that vary with the view's history; the rest is fixed.
Entries page_section(bool back, bool forward) {
  return {
      back ? "<gtk-go-back>" : "<gtk-go-back> (off)",
      forward ? "<gtk-go-forward>" : "<gtk-go-forward> (off)",
      "<gtk-refresh>",
      "-",
      "_Save page as... [stock gtk-save-as]",
      "-",
      "<gtk-print>",
      "-",
      "<gtk-select-all>",
      "-",
      "View so_urce [icon tarvel-view-html-source]",
      "_Inspect this page",
  };
}

// Plain concatenation in the given order. It adds no separators, so callers pass {"-"} as a part
// of its own.
Entries join(std::initializer_list<Entries> parts) {
  Entries all;
  for (const Entries &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// By default the result carries a link and an image address whatever the context bits say, so a
// menu built from the addresses instead of the bits would show too much. The caller owns the
// returned reference.
WebKitHitTestResult *hit_new(guint context, const char *link = LINK_A,
                             const char *image = IMAGE_A) {
  return WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", context,
                                             "link-uri", link, "image-uri", image, nullptr));
}

// Turns an item into the notation used by the expected lists. Anything that is not a separator is
// taken to be an image menu item. The " (off)" suffix comes from the item's own sensitivity, not
// from that of the menu around it.
std::string describe_item(GtkWidget *item) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(item))
    return "-";
  std::string text;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const char *label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  // With stock in use the label holds the stock id rather than visible text, so a copy entry reads
  // "gtk-copy" and becomes "<gtk-copy>".
  if (gtk_image_menu_item_get_use_stock(GTK_IMAGE_MENU_ITEM(item))) {
    text = std::string("<") + label + ">";
  } else {
    text = label;
    GtkWidget *image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item));
    // The storage type is checked before the image is read, because the stock and icon name
    // getters each apply to an image of their own type.
    if (image != nullptr && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_STOCK) {
      // The id belongs to the image and must not be freed here; the same goes for the icon name
      // below.
      gchar *id = nullptr;
      gtk_image_get_stock(GTK_IMAGE(image), &id, nullptr);
      text += std::string(" [stock ") + id + "]";
    } else if (image != nullptr &&
               gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME) {
      const gchar *name = nullptr;
      gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
      text += std::string(" [icon ") + name + "]";
    }
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!gtk_widget_get_sensitive(item))
    text += " (off)";
  return text;
}

// Lists the entries in menu order and also expects each to be visible, since a hidden entry would
// otherwise pass as present.
Entries describe(GtkWidget *menu) {
  Entries entries;
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr; l = l->next) {
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(l->data)));
    entries.push_back(describe_item(GTK_WIDGET(l->data)));
  }
  // Frees the list alone; the items still belong to the menu.
  g_list_free(children);
  return entries;
}

// Matches the start of the description, so "_Save link as..." finds "_Save link as... [stock
// gtk-save-as]" and callers can leave out icon and state. The first match wins, and null is
// returned when there is none.
GtkWidget *find_item(GtkWidget *menu, const std::string &description) {
  GtkWidget *found = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    if (describe_item(GTK_WIDGET(l->data)).rfind(description, 0) == 0)
      found = GTK_WIDGET(l->data);
  g_list_free(children);
  return found;
}

/* A menu built for a test and taken down with it. */
struct BuiltMenu {
  // A new widget starts with a floating reference; sinking it makes this object an owner, so the
  // menu stays valid until the destructor.
  explicit BuiltMenu(GtkWidget *built) : menu(GTK_WIDGET(g_object_ref_sink(built))) {}
  // Destroying takes the menu apart and makes other holders let go; the unref then gives up the
  // reference taken in the constructor. The order matters, as the pointer may be dead after the
  // unref.
  ~BuiltMenu() {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
  // A copy would destroy and release the same menu twice.
  BuiltMenu(const BuiltMenu &) = delete;
  BuiltMenu &operator=(const BuiltMenu &) = delete;
  GtkWidget *menu;
};

// Waiting for the text runs the main loop, so pending events and idle sources may be handled
// during this call. A clipboard without text gives an empty string.
std::string clipboard_text(const char *selection) {
  GtkClipboard *clipboard = gtk_clipboard_get(gdk_atom_intern(selection, FALSE));
  g_autofree char *text = gtk_clipboard_wait_for_text(clipboard);
  return text != nullptr ? text : "";
}

class ContextMenu : public HintorWindowTest {
protected:
  void SetUp() override {
    // A failed assertion in the base method returns from that method alone; this wrapper stops
    // here as well, before the view is used.
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ghtml = ghtml_record(hintor->view);
  }
  void TearDown() override {
    // A test that fails early can leave its menu on screen. It is cancelled, and the main loop is
    // given a moment to finish the release, while the window the menu acts on still exists.
    for (GtkWidget *menu : test_mapped_menus())
      gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    test_run_for(50);
    HintorWindowTest::TearDown();
  }

  // Builds a menu without showing it and destroys it before returning. The addresses the build
  // saved in ghtml remain, which the address test relies on.
  Entries menu_for(guint context) {
    WebKitHitTestResult *hit = hit_new(context);
    BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
    g_object_unref(hit);
    return describe(built.menu);
  }

  /* Pops the menu up as a right click would and hands back the one on screen. */
  GtkWidget *popup(guint context, const char *link = LINK_A) {
    // Calls the handler directly, with no WebKit menu and no event. TRUE from it tells WebKit not
    // to show its own menu. The returned menu is not owned by the caller, who must close it.
    WebKitHitTestResult *hit = hit_new(context, link);
    gboolean handled = ghtml_on_context_menu(ghtml->webview, nullptr, nullptr, hit, hintor->view);
    g_object_unref(hit);
    EXPECT_TRUE(handled);
    std::vector<GtkWidget *> menus = test_mapped_menus();
    EXPECT_EQ(menus.size(), 1u);
    return menus.empty() ? nullptr : menus[0];
  }

  GHtml *ghtml = nullptr;
};

struct MenuCase {
  const char *name;
  guint context;
  Entries entries;
};

TEST_F(ContextMenu, EntriesFollowTheContextBits) {
  // No page has been loaded with a predecessor here, so back and forward are both off.
  const Entries PAGE = page_section(false, false);
  // A link or a selection takes the place of the page section, and a link with a selection gives
  // both. An image section follows whatever came before, after a separator. Separators may also
  // stand at the edge: with DOCUMENT, EDITABLE puts one first and MEDIA puts one last. SCROLLBAR
  // adds nothing.
  const MenuCase cases[] = {
      {"document", DOCUMENT, PAGE},
      {"link", DOCUMENT | LINK, LINK_SECTION},
      {"linked image", DOCUMENT | LINK | IMAGE, join({LINK_SECTION, {"-"}, IMAGE_SECTION})},
      {"image", DOCUMENT | IMAGE, join({PAGE, {"-"}, IMAGE_SECTION})},
      {"selection", DOCUMENT | SELECTION, SELECTION_SECTION},
      {"selected link", DOCUMENT | LINK | SELECTION,
       join({LINK_SECTION, {"-"}, SELECTION_SECTION})},
      {"selected image", DOCUMENT | SELECTION | IMAGE,
       join({SELECTION_SECTION, {"-"}, IMAGE_SECTION})},
      {"editable", DOCUMENT | EDITABLE, join({{"-"}, PAGE})},
      {"editable selection", DOCUMENT | EDITABLE | SELECTION, join({{"-"}, SELECTION_SECTION})},
      {"media", DOCUMENT | MEDIA, join({PAGE, {"-"}})},
      {"editable alone", EDITABLE, {}},
      {"editable media", EDITABLE | MEDIA, {"-"}},
      {"no bit", 0, {}},
      {"media alone", MEDIA, {}},
      {"scrollbar alone", SCROLLBAR, {}},
      {"document and scrollbar", DOCUMENT | SCROLLBAR, PAGE},
      {"link without document", LINK, LINK_SECTION},
  };
  for (const MenuCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole lists, so order and separators count as well as the entries.
    EXPECT_EQ(menu_for(c.context), c.entries);
  }
}

TEST_F(ContextMenu, BackAndForwardFollowTheHistory) {
  std::string a = tree.file("pages/a.html", "<p>first</p>");
  std::string b = tree.file("pages/b.html", "<p>second</p>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, a));
  EXPECT_EQ(menu_for(DOCUMENT), page_section(false, false));
  ASSERT_TRUE(test_load_and_wait(hintor->view, b));
  EXPECT_EQ(menu_for(DOCUMENT), page_section(true, false));

  // This menu is built while the second page is shown, so its back entry is on and leads to the
  // first.
  WebKitHitTestResult *hit = hit_new(DOCUMENT);
  BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
  g_object_unref(hit);
  gtk_menu_item_activate(GTK_MENU_ITEM(find_item(built.menu, "<gtk-go-back>")));
  // Going back is a load of its own and finishes later, from the main loop; address and history
  // are settled only after it.
  ASSERT_TRUE(test_wait_loaded(hintor->view));
  EXPECT_EQ(test_view_uri(hintor->view), "file://" + a);
  EXPECT_EQ(menu_for(DOCUMENT), page_section(false, true));
}

TEST_F(ContextMenu, AddressesSavedWhenTheirSectionIsBuilt) {
  // Called for its effect on ghtml; the entries are of no interest. The hit result carries LINK_A
  // and IMAGE_A even so, hence the null checks show that the context bits decide what is saved.
  menu_for(DOCUMENT);
  EXPECT_EQ(ghtml->link_uri, nullptr);
  EXPECT_EQ(ghtml->image_uri, nullptr);

  menu_for(DOCUMENT | LINK | IMAGE);
  // The menu is already destroyed at this point, so the saved addresses outlive the menu that
  // stored them.
  ASSERT_NE(ghtml->link_uri, nullptr);
  ASSERT_NE(ghtml->image_uri, nullptr);
  EXPECT_STREQ(ghtml->link_uri, LINK_A);
  EXPECT_STREQ(ghtml->image_uri, IMAGE_A);

  /* A menu without a link section leaves the saved address alone. */
  menu_for(DOCUMENT | SELECTION);
  EXPECT_STREQ(ghtml->link_uri, LINK_A);

  WebKitHitTestResult *hit = hit_new(DOCUMENT | LINK, LINK_B);
  BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
  g_object_unref(hit);
  EXPECT_STREQ(ghtml->link_uri, LINK_B);
  // The link was replaced by LINK_B, while the image address from the earlier menu stays because
  // this one has no image section.
  EXPECT_STREQ(ghtml->image_uri, IMAGE_A);
}

// The entry is a prefix for find_item. A true flag means that the matching address in ghtml must
// be null once the entry has been chosen; a false one means it must be unchanged.
struct ActionCase {
  const char *entry;
  bool releases_link;
  bool releases_image;
};

TEST_F(ContextMenu, EachActionReleasesTheAddressItUses) {
  const ActionCase cases[] = {
      {"_Open link", true, false},
      /* Off: choosing them does nothing, and the address stays. */
      {"Open in new _tab", false, false},
      {"Open in new _window", false, false},
      {"_Save link as...", true, false},
      {"_Copy link location", true, false},
      {"_Save image as...", false, true},
      {"_View image", false, true},
  };
  /* The save entries ask where; here the question is left unanswered. */
  tree.file("downloads/already-there.txt", "here before");
  TestDownloadDir downloads(tree.path("downloads"));
  // Answers the choosers the two save entries open. The driver has to exist before the entries are
  // chosen and stays in force for the whole loop.
  TestDialogDriver cancel([](GtkDialog *dialog) {
    EXPECT_TRUE(dialog_wait_chooser_listed(dialog));
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  });
  for (const ActionCase &c : cases) {
    SCOPED_TRACE(c.entry);
    // All three bits' sections are built in each round, which saves both addresses anew. What an
    // earlier round released or kept therefore does not matter to the next.
    WebKitHitTestResult *hit = hit_new(DOCUMENT | LINK | IMAGE);
    BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
    g_object_unref(hit);
    GtkWidget *item = find_item(built.menu, c.entry);
    ASSERT_NE(item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    // Both addresses are checked each time: copying the link, for instance, must clear the link
    // and leave the image address as it was.
    if (c.releases_link)
      EXPECT_EQ(ghtml->link_uri, nullptr);
    else
      EXPECT_STREQ(ghtml->link_uri, LINK_A);
    if (c.releases_image)
      EXPECT_EQ(ghtml->image_uri, nullptr);
    else
      EXPECT_STREQ(ghtml->image_uri, IMAGE_A);
  }
}

TEST_F(ContextMenu, CopyLinkLocationLandsOnClipboardNotPrimary) {
  // The two selections start with different texts, so the test can tell which was written and that
  // the other was left alone.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "primary before", -1);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "clipboard before", -1);
  WebKitHitTestResult *hit = hit_new(DOCUMENT | LINK);
  BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
  g_object_unref(hit);
  gtk_menu_item_activate(GTK_MENU_ITEM(find_item(built.menu, "_Copy link location")));
  EXPECT_EQ(clipboard_text("CLIPBOARD"), LINK_A);
  EXPECT_EQ(clipboard_text("PRIMARY"), "primary before");
}

TEST_F(ContextMenu, OpenInNewWindowReleasesTheBlankRecord) {
  /* Each blank record is a Hintor; kept ones would add up to megabytes here. */
  constexpr int ROUNDS = 20000;
  // Bytes currently allocated from malloc. One leaked record would drown in the noise of other
  // allocations, so the difference is taken over many rounds.
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < ROUNDS; i++) {
    // No menu is built here, so the address is supplied by hand. It must come from the GLib
    // allocator, because the handler releases it and leaves null behind.
    ghtml->link_uri = g_strdup(LINK_A);
    ghtml_on_open_window(ghtml);
    ASSERT_EQ(ghtml->link_uri, nullptr);
  }
  size_t after = mallinfo2().uordblks;
  // The limit is the size of 5000 records: 20000 rounds divided by 4. Keeping every record would
  // be four times over it, while unrelated growth has room. The comparison guards the unsigned
  // subtraction, which would wrap to a huge value if memory use had shrunk.
  EXPECT_LT(after > before ? after - before : 0, ROUNDS * sizeof(Hintor) / 4);
}

TEST_F(ContextMenu, HostEntriesActOnTheView) {
  std::string page = tree.file("pages/text.html", "<p>Some words to copy</p>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, page));
  // A known text beforehand, so that finding the page's words later proves that the copy entry put
  // them there.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "nothing yet", -1);

  WebKitHitTestResult *hit = hit_new(DOCUMENT);
  BuiltMenu page_menu(ghtml_context_menu_build(ghtml, hit));
  g_object_unref(hit);
  gtk_menu_item_activate(GTK_MENU_ITEM(find_item(page_menu.menu, "<gtk-select-all>")));

  // The selection bit is set by hand to get a menu with a copy entry; what is copied is the real
  // selection made by the entry above.
  hit = hit_new(DOCUMENT | SELECTION);
  BuiltMenu selection_menu(ghtml_context_menu_build(ghtml, hit));
  g_object_unref(hit);
  gtk_menu_item_activate(GTK_MENU_ITEM(find_item(selection_menu.menu, "<gtk-copy>")));
  // WebKit carries out the copy in another process, so the clipboard changes some time after the
  // entry has returned.
  EXPECT_TRUE(test_run_until(
      [] { return clipboard_text("CLIPBOARD").find("Some words to copy") != std::string::npos; }));
}

/* A link menu closed without a choice forgets its link with it, so that no
 * later action (the inspector's) acts on an address the user let go. */
TEST_F(ContextMenu, MenuClosedWithoutChoiceForgetsItsLinkAndIsReleased) {
  GtkWidget *menu = popup(DOCUMENT | LINK);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(describe(menu), LINK_SECTION);
  EXPECT_STREQ(ghtml->link_uri, LINK_A);
  // GLib sets the variable to null when the menu goes away, so waiting for null is waiting for the
  // release. From here on menu must not be reused until that has happened.
  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  // Closes the menu without activating an entry, as clicking elsewhere would.
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  EXPECT_TRUE(test_run_until([&] { return menu == nullptr; }, 5000));
  EXPECT_EQ(ghtml->link_uri, nullptr);

  /* The next link menu saves its own. */
  menu = popup(DOCUMENT | LINK, LINK_B);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(ghtml->link_uri, LINK_B);
  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  EXPECT_TRUE(test_run_until([&] { return menu == nullptr; }, 5000));
  EXPECT_EQ(ghtml->link_uri, nullptr);
}

TEST_F(ContextMenu, ChosenEntryRunsBeforeTheMenuIsReleased) {
  GtkWidget *menu = popup(DOCUMENT | LINK);
  ASSERT_NE(menu, nullptr);
  // Registered before the entry is chosen, since the menu may be released at any turn of the main
  // loop afterwards.
  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  /* As a click does: the menu is taken down first, then the entry activated. */
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), find_item(menu, "_Copy link location"), TRUE);
  // Null as soon as the call returns, with no wait: the action itself released the address. That
  // the clipboard holds LINK_A shows the reverse rule too, that closing the menu must not forget
  // the link before the chosen entry has used it.
  EXPECT_EQ(ghtml->link_uri, nullptr);
  EXPECT_EQ(clipboard_text("CLIPBOARD"), LINK_A);
  EXPECT_TRUE(test_run_until([&] { return menu == nullptr; }, 5000));
}

TEST_F(ContextMenu, EmptyMenuIsReleasedToo) {
  // A context of 0 gives a menu without entries, yet the handler must still return TRUE, or WebKit
  // would show its own menu.
  WebKitHitTestResult *hit = hit_new(0);
  EXPECT_TRUE(ghtml_on_context_menu(ghtml->webview, nullptr, nullptr, hit, hintor->view));
  g_object_unref(hit);
  // Accepts either outcome, an empty menu on screen or none at all; the loop simply does nothing
  // in the second case.
  for (GtkWidget *menu : test_mapped_menus()) {
    EXPECT_EQ(describe(menu), Entries{});
    gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  }
  EXPECT_TRUE(test_run_until([] { return test_mapped_menus().empty(); }, 5000));
}

namespace {

// Gives an empty string for a missing or unreadable file as well as for an empty one, so polling
// for a file is simple but a comparison of two results needs a check that they are not empty.
std::string read_file(const std::string &path) {
  g_autofree char *content = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &content, &length, nullptr))
    return "";
  // The length is passed on because a picture may contain zero bytes, at which a plain C string
  // would end.
  return std::string(content, length);
}

/* A picture of a few bytes, as a page would show it. */
std::string png_bytes() {
  // The numbers are 8 bits per sample, 3 pixels wide and 2 high.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  g_autofree char *buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  return std::string(buffer, size);
}

/* Answers a save dialog with a file of the given path, which lies in the
 * download folder the dialog opens on, or cancels it. */
void answer_chooser(GtkDialog *dialog, const std::string &path, std::string *title) {
  // Stops this function alone on a wrong kind of dialog; the calling driver goes on.
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(dialog));
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  if (title != nullptr)
    *title = gtk_window_get_title(GTK_WINDOW(dialog));
  EXPECT_TRUE(dialog_wait_chooser_listed(dialog));
  // An empty path stands for the user cancelling.
  if (path.empty()) {
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    return;
  }
  // The path is split because a chooser takes a name within its current folder:
  // "downloads/link.out" gives the folder downloads, which must already be the current one, and
  // the name link.out, which is typed in.
  g_autofree char *dir = g_path_get_dirname(path.c_str());
  g_autofree char *folder = gtk_file_chooser_get_current_folder(chooser);
  EXPECT_STREQ(folder, dir) << "the dialog opens on the download folder";
  g_autofree char *name = g_path_get_basename(path.c_str());
  gtk_file_chooser_set_current_name(chooser, name);
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
}

} // namespace

/* Every entry once did nothing when chosen but copy, select all, back,
 * forward and refresh: each now does what it says, on a real page. */
class MenuEffect : public ContextMenu {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextMenu::SetUp());
    /* Inside the package root, where pages and their links may reach. */
    target = tree.file("doc/pages/target.html", "<html><body><p>The target page</p></body></html>");
    // Real picture bytes, as the view has to load them and the save test compares them with what
    // was written.
    picture = tree.file("doc/pages/picture.png", png_bytes());
    // The text contains an entity on purpose: the source view has to show it as written, not as
    // the character it stands for.
    page = tree.file("doc/pages/page.html",
                     "<html><head><title>Source</title></head><body><p>Page &amp; words</p>"
                     "<a href='target.html'>link</a><img src='picture.png'></body></html>");
    ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
    tree.file("downloads/already-there.txt", "here before");
  }

  /* Builds the menu for what lies under the pointer and chooses an entry. */
  void choose(guint context, const std::string &entry, const std::string &link = "",
              const std::string &image = "") {
    // Empty addresses are passed as null, so unlike the hit_new defaults the result carries no
    // more than the case names.
    WebKitHitTestResult *hit = hit_new(context, link.empty() ? nullptr : link.c_str(),
                                       image.empty() ? nullptr : image.c_str());
    BuiltMenu built(ghtml_context_menu_build(ghtml, hit));
    g_object_unref(hit);
    GtkWidget *item = find_item(built.menu, entry);
    ASSERT_NE(item, nullptr) << entry;
    // An entry that is off fails the test here, so a missing effect is not mistaken for a broken
    // action.
    ASSERT_TRUE(gtk_widget_is_sensitive(item)) << entry;
    // The menu is destroyed on return, while a load or download started by the entry may run on.
    // Callers wait for that themselves.
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }

  // Nothing is escaped, so the path must not contain characters that WebKit would write
  // differently in an address.
  std::string url(const std::string &path) { return "file://" + path; }

  std::string target, picture, page;
  // Set up after the base class has made the tree, and taken down before it, so the folder it
  // names exists in between.
  TestDownloadDir downloads{tree.path("downloads")};
};

TEST_F(MenuEffect, OpenLinkAndViewImageLoadTheirAddressInThisView) {
  const struct {
    guint context;
    const char *entry;
    std::string link, image;
    std::string loaded;
  } cases[] = {
      {DOCUMENT | LINK, "_Open link", url(target), "", url(target)},
      {DOCUMENT | IMAGE, "_View image", "", url(picture), url(picture)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    // Starts each case from the source page, so that the second is not judged on what the first
    // left in the view.
    ASSERT_TRUE(test_load_and_wait(hintor->view, url(page)));
    choose(c.context, c.entry, c.link, c.image);
    EXPECT_TRUE(test_wait_loaded(hintor->view));
    EXPECT_EQ(test_view_uri(hintor->view), c.loaded);
    EXPECT_EQ(test_view_data(hintor->view), read_file(c.loaded.substr(strlen("file://"))));
    EXPECT_EQ(ghtml->link_uri, nullptr);
    EXPECT_EQ(ghtml->image_uri, nullptr);
  }
}

TEST_F(MenuEffect, SaveEntriesWriteTheFileTheUserChose) {
  const struct {
    const char *name;
    guint context;
    const char *entry;
    std::string link, image;
    std::string saved_from; /* the file whose bytes must come out */
    const char *title;
    const char *suggested;
  } cases[] = {
      {"link", DOCUMENT | LINK, "_Save link as...", url(target), "", target, "Save as",
       "target.html"},
      {"image", DOCUMENT | IMAGE, "_Save image as...", "", url(picture), picture, "Save as",
       "picture.png"},
      {"page", DOCUMENT, "_Save page as...", "", "", page, "Save page as", "page.html"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string destination = tree.path(std::string("downloads/") + c.name + ".out");
    std::string title, suggested;
    TestDialogDriver driver([&](GtkDialog *dialog) {
      // The suggested name is read before answer_chooser replaces it with the test's own.
      g_autofree char *name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
      suggested = name != nullptr ? name : "";
      answer_chooser(dialog, destination, &title);
    });
    choose(c.context, c.entry, c.link, c.image);
    // The dialog is answered while the entry is being activated, so the count and the captured
    // texts are complete once choose returns.
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(suggested, c.suggested);
    /* The download runs on from the main loop. */
    EXPECT_TRUE(test_run_until([&] { return read_file(destination) == read_file(c.saved_from); }));
    // Rules out two empty strings counting as equal, which is what read_file would give if neither
    // file could be read.
    EXPECT_FALSE(read_file(destination).empty());
  }
}

TEST_F(MenuEffect, SaveThatFailsIsTold) {
  std::string missing = tree.path("pages/gone.html");
  std::string destination = tree.path("downloads/gone.out");
  std::string error_text;
  GtkWindow *error_parent = nullptr;
  // Called twice: first for the chooser, which is accepted, then for the error message, which is
  // read and closed.
  TestDialogDriver driver([&](GtkDialog *dialog) {
    if (GTK_IS_FILE_CHOOSER(dialog)) {
      answer_chooser(dialog, destination, nullptr);
      return;
    }
    g_autofree char *secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    error_text = secondary != nullptr ? secondary : "";
    error_parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
  });
  choose(DOCUMENT | LINK, "_Save link as...", url(missing));
  // The second dialog appears later, when the download has failed, so the count is polled from the
  // main loop.
  EXPECT_TRUE(test_run_until([&] { return driver.seen() == 2; }));
  /* WebKit's own reason follows. */
  const std::string told = url(missing) + " could not be saved: ";
  EXPECT_EQ(error_text.substr(0, told.size()), told) << error_text;
  EXPECT_EQ(error_parent, GTK_WINDOW(hintor->window));
  // A failed save must not leave a partial or empty file under the chosen name.
  EXPECT_FALSE(g_file_test(destination.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(ghtml->link_uri, nullptr);
}

TEST_F(MenuEffect, SaveCancelledWritesNothing) {
  TestDialogDriver driver([&](GtkDialog *dialog) { answer_chooser(dialog, "", nullptr); });
  choose(DOCUMENT, "_Save page as...");
  EXPECT_EQ(driver.seen(), 1);
  // Gives a download started by mistake time to create its file before the folder is read.
  test_run_for(200);
  g_autoptr(GDir) dir = g_dir_open(tree.path("downloads").c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  // GLib leaves out the "." and ".." entries, so one name followed by null means that the folder
  // holds exactly the file SetUp put there.
  EXPECT_STREQ(g_dir_read_name(dir), "already-there.txt");
  EXPECT_EQ(g_dir_read_name(dir), nullptr);
}

TEST_F(MenuEffect, ViewSourceShowsThePagesHtmlAsText) {
  choose(DOCUMENT, "View so_urce");
  EXPECT_TRUE(
      test_run_until([&] { return test_view_uri(hintor->view) == "view-source:" + url(page); }));
  EXPECT_TRUE(test_wait_loaded(hintor->view));
  /* The source, every character shown as text: the markup is not read. */
  std::string shown = test_view_data(hintor->view);
  // Escaping applies to the source as it stands, so the "&amp;" already in the file is expected as
  // "&amp;amp;".
  g_autofree char *escaped = g_markup_escape_text(read_file(page).c_str(), -1);
  EXPECT_NE(shown.find(std::string("<pre id=\"source\">") + escaped + "</pre>"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("<script"), std::string::npos);
  // The page's own title element is now mere text, so it must not have become the title of the
  // view.
  EXPECT_STRNE(ghtml_get_title(hintor->view), "Source");
  /* The page itself is one step back. */
  EXPECT_TRUE(ghtml_go_back(hintor->view));
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == url(page); }));
}

TEST_F(MenuEffect, PrintPrintsThePage) {
  std::string pdf = tree.path("printed.pdf");
  bool printed_dialog = false;
  std::string printer;
  TestDialogDriver driver([&](GtkDialog *dialog) {
    // Cancels any other dialog, so that it cannot hold up the test; printed_dialog then stays
    // false and the expectation below reports it.
    if (!GTK_IS_PRINT_UNIX_DIALOG(dialog)) {
      gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
      return;
    }
    printed_dialog = true;
    GtkPrintUnixDialog *print = GTK_PRINT_UNIX_DIALOG(dialog);
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    g_autofree char *output = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, output);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(print, settings);
    // GTK finds printers asynchronously, so the chosen one may not be selected right after the
    // settings are applied. Answering earlier could print with another printer or none.
    test_run_until([&] {
      GtkPrinter *selected = gtk_print_unix_dialog_get_selected_printer(print);
      return selected != nullptr && g_strcmp0(gtk_printer_get_name(selected), "Print to File") == 0;
    });
    // Asked again because the wait may have run out with nothing selected; printer is then empty
    // or another name, and the check after the dialog fails.
    GtkPrinter *selected = gtk_print_unix_dialog_get_selected_printer(print);
    printer = selected != nullptr ? gtk_printer_get_name(selected) : "";
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  });
  choose(DOCUMENT, "<gtk-print>");
  EXPECT_TRUE(printed_dialog);
  EXPECT_EQ(printer, "Print to File");
  // The file is written after the dialog has closed. Waiting for more than 1000 bytes passes over
  // the moments when it is missing or barely begun.
  EXPECT_TRUE(test_run_until([&] { return read_file(pdf).size() > 1000; }, 20000));
  EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
}

/* Real clicks through the X server, as a user makes them. */
class RightClick : public ContextMenu {
protected:
  /* A click as a user makes it, press and release together: the release must
   * not take the menu down. (A release long after the press is GTK's "press,
   * drag, release" choice, which closes a menu released over nothing: a test
   * that waited for the menu between the two would depend on the machine's
   * speed.) */
  GtkWidget *click(int x, int y) {
    // Button 3 is the right one. The position is relative to the view, and the origin found in
    // SetUp turns it into screen coordinates.
    xdotool({"mousemove", std::to_string(origin_x + x), std::to_string(origin_y + y), "mousedown",
             "3", "mouseup", "3"});
    EXPECT_TRUE(test_run_until([] { return !test_mapped_menus().empty(); }));
    // Leaves time for the release to be handled, so the check that follows sees a menu that has
    // survived it.
    test_run_for(300);
    std::vector<GtkWidget *> menus = test_mapped_menus();
    EXPECT_EQ(menus.size(), 1u);
    return menus.empty() ? nullptr : menus[0];
  }
  void xdotool(std::vector<std::string> args) {
    // The program's path goes first, followed by its arguments. The vector is taken by value, so
    // the caller's is not changed.
    args.insert(args.begin(), XDOTOOL);
    TestProcess process = test_spawn(args);
    ASSERT_EQ(process.status, 0) << process.err;
  }
  void SetUp() override {
    ContextMenu::SetUp();
    // Fixed margins and positions make the click points predictable: (40, 25) falls in the first
    // line of large text, and (100, 250) in the link, which covers 0 to 400 across and 200 to 300
    // down.
    page = tree.file("pages/click.html",
                     "<html><body style='margin:0'>"
                     "<p style='margin:0;font-size:48px'>Plain words on the page</p>"
                     "<a href='target.html' style='position:absolute;left:0;top:200px;"
                     "display:block;width:400px;height:100px;font-size:48px'>A link</a>"
                     "</body></html>");
    ASSERT_TRUE(test_load_and_wait(hintor->view, page));
    GtkWidget *webview = GTK_WIDGET(ghtml->webview);
    // The window has no meaningful place on screen before the view is mapped, so the origin is
    // read after this wait.
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(webview); }));
    GtkWidget *toplevel = gtk_widget_get_toplevel(webview);
    int x = 0, y = 0;
    // The view's origin is its offset in the toplevel plus the toplevel's place on screen. With
    // the window at (100, 50) and the view at (0, 80) in it, the origin is (100, 130), and
    // click(40, 25) moves the pointer to (140, 155).
    gtk_widget_translate_coordinates(webview, toplevel, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    origin_x += x;
    origin_y += y;
  }

  static constexpr const char *XDOTOOL = "/usr/bin/xdotool";
  std::string page;
  int origin_x = 0, origin_y = 0;
};

TEST_F(RightClick, OnPlainTextShowsThePageMenu) {
  GtkWidget *menu = click(40, 25);
  ASSERT_NE(menu, nullptr);
  /* WebKit's own menu is attached to the view; the widget's is not. */
  EXPECT_EQ(gtk_menu_get_attach_widget(GTK_MENU(menu)), nullptr);
  EXPECT_EQ(describe(menu), page_section(false, false));
  EXPECT_EQ(ghtml->link_uri, nullptr);

  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  // Sent through the X server like the click, so it reaches the menu only if the menu really holds
  // the keyboard.
  xdotool({"key", "Escape"});
  EXPECT_TRUE(test_run_until([&] { return menu == nullptr; }));
  EXPECT_TRUE(test_mapped_menus().empty());
}

TEST_F(RightClick, OnALinkShowsTheLinkMenuAndSavesItsAddress) {
  GtkWidget *menu = click(100, 250);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(describe(menu), LINK_SECTION);
  ASSERT_NE(ghtml->link_uri, nullptr);
  // The relative address in the page is resolved against the page's own folder. The target file is
  // not created, as the link is never followed.
  EXPECT_EQ(std::string(ghtml->link_uri), "file://" + tree.path("pages/target.html"));

  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  xdotool({"key", "Escape"});
  EXPECT_TRUE(test_run_until([&] { return menu == nullptr; }));
  EXPECT_EQ(ghtml->link_uri, nullptr) << "a menu closed with Escape forgets its link";
}

} // namespace
