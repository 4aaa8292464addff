/* Versions, books and scopes in the Search tab: two versions of one book
 * (one reached through a second root too), deprecated symbols and manual
 * pages in two sections; queries with and without a scope, read back from
 * the real window's groups, name rows and entry. */
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "index/search_groups.h"
#include "index/search_scope.h"
#include "index_support.h"
#include "search_window.h"
#include "window_fixture.h"

namespace {

const char *const GTK3_BOOK = R"X(<?xml version="1.0" encoding="utf-8"?>
<book xmlns="http://www.devhelp.net/book" title="GTK 3 Reference Manual" link="index.html" name="gtk3" version="2" language="c" online="https://developer.gnome.org/gtk3/3.24/">
<functions>
<keyword type="function" name="gtk_widget_show ()" link="GtkWidget.html#gtk-widget-show"/>
<keyword type="function" name="gtk_widget_show_now ()" link="GtkWidget.html#gtk-widget-show-now" deprecated="3.24"/>
<keyword type="function" name="gtk_widget_show_all ()" link="GtkWidget.html#gtk-widget-show-all"/>
<keyword type="function" name="gtk_widget_set_visible ()" link="GtkWidget.html#gtk-widget-set-visible"/>
</functions>
</book>
)X";

const char *const GTK4_INDEX = R"X({
 "meta": {"ns": "Gtk", "version": "4.0", "generator": "gi-docgen"},
 "symbols": [
  {"type": "class", "name": "Widget", "ctype": "GtkWidget", "summary": "The base class."},
  {"type": "method", "name": "show", "type_name": "Widget", "ident": "gtk_widget_show",
   "summary": "Flags a widget to be displayed.", "deprecated": "4.10"},
  {"type": "method", "name": "set_visible", "type_name": "Widget",
   "ident": "gtk_widget_set_visible", "summary": "Sets the visibility state."}
 ]
})X";

/* A markup's text. */
std::string markup_text(const char *markup) {
  g_autofree char *text = nullptr;
  if (markup == nullptr || !pango_parse_markup(markup, -1, 0, nullptr, &text, nullptr, nullptr))
    return "?";
  return text;
}

/* The groups' titles, and their children indented, as shown, with
 * " (deprecated)" after a hit whose tooltip says so. */
std::vector<std::string> scope_groups(SearchGroups *groups) {
  std::vector<std::string> lines;
  GtkTreeModel *model = GTK_TREE_MODEL(groups->store);
  GtkTreeIter group, child;
  for (gboolean g = gtk_tree_model_get_iter_first(model, &group); g;
       g = gtk_tree_model_iter_next(model, &group)) {
    g_autofree char *title = nullptr;
    gtk_tree_model_get(model, &group, SEARCH_GROUPS_COL_TEXT, &title, -1);
    /* The page text arrives whenever the background indexing is done. */
    if (markup_text(title) == "Page text")
      continue;
    lines.push_back(markup_text(title));
    for (gboolean c = gtk_tree_model_iter_children(model, &child, &group); c;
         c = gtk_tree_model_iter_next(model, &child)) {
      g_autofree char *text = nullptr;
      g_autofree char *tip = nullptr;
      gtk_tree_model_get(model, &child, SEARCH_GROUPS_COL_TEXT, &text, SEARCH_GROUPS_COL_TIP, &tip,
                         -1);
      std::string line = "  " + markup_text(text);
      if (tip != nullptr && g_str_has_suffix(markup_text(tip).c_str(), "(deprecated)"))
        line += " (deprecated)";
      lines.push_back(line);
    }
  }
  return lines;
}

class ScopesTest : public testing::Test {
protected:
  void SetUp() override {
    tree.file("a/gtk3/gtk3.devhelp2", GTK3_BOOK);
    tree.file("a/gtk3/index.html", "<html><body>GTK 3</body></html>");
    tree.file("a/gtk3/GtkWidget.html", "<html><body><h2 id=\"gtk-widget-show\">gtk_widget_show"
                                       "</h2></body></html>");
    tree.file("a/gtk4/index.json", GTK4_INDEX);
    tree.file("a/gtk4/index.html", "<html><body>GTK 4</body></html>");
    tree.file("a/gtk4/method.Widget.show.html", "<html><body>gtk_widget_show</body></html>");
    tree.file("a/gtk4/method.Widget.set_visible.html",
              "<html><body>gtk_widget_set_visible</body></html>");
    tree.file("a/gtk4/class.Widget.html", "<html><body>GtkWidget</body></html>");
    /* The same GTK 3 book through a second root, as Debian links it. */
    tree.dir("b");
    ASSERT_EQ(symlink(tree.path("a/gtk3").c_str(), tree.path("b/gtk3").c_str()), 0);
    tree.file("man/man1/printf.1", ".TH PRINTF 1\n.SH NAME\nprintf \\- format and print data\n");
    tree.file("man/man3/printf.3",
              ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output conversion\n");
    ASSERT_NO_FATAL_FAILURE(search_window_open(&hintor, &groups));
  }
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  /* Types the text into the entry, as a user does, and presses Enter. */
  void search(const std::string &text) {
    gtk_widget_grab_focus(hintor->search_entry);
    gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
    int position = 0;
    gtk_editable_insert_text(GTK_EDITABLE(hintor->search_entry), text.c_str(), -1, &position);
    g_signal_emit_by_name(hintor->search_entry, "activate");
  }

  /* The name rows as "group / page", sorted: the Search view keeps the
   * store's order, which follows the directories' own. */
  /* Hands the entry a Backspace press; whether a handler took it. */
  bool press_backspace() {
    GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(hintor->search_entry)));
    event->key.keyval = GDK_KEY_BackSpace;
    gboolean handled = FALSE;
    g_signal_emit_by_name(hintor->search_entry, "key-press-event", event, &handled);
    gdk_event_free(event);
    return handled != FALSE && search_scope_shown(hintor)[0] == '\0';
  }

  std::vector<std::string> name_rows() {
    std::vector<std::string> rows;
    std::string group;
    for (const std::string &line :
         index_model_names(gtk_tree_view_get_model(GTK_TREE_VIEW(hintor->search_view)))) {
      if (line.rfind("  ", 0) == 0)
        rows.push_back(group + " / " + line.substr(2));
      else
        group = line;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TestTree tree;
  FixturePaths paths{tree, {"a", "b"}, {"man"}, "doc", {"man"}, {"a", "b"}, "own"};
  Hintor *hintor = nullptr;
  SearchGroups *groups = nullptr;
};

const char *const GTK3 = "function · GTK 3.24 Reference Manual";
const char *const GTK4_METHOD = "function · Gtk 4.0";

std::string hit(const char *name, const char *where) {
  return std::string("  ") + name + "  " + where;
}

TEST_F(ScopesTest, QueriesWithScopesGiveTheirHitsAndLabels) {
  struct Case {
    std::string query;
    std::string scope; /* what the entry shows */
    std::vector<std::string> groups;
    std::vector<std::string> names; /* the specified rows, on the text after a scope */
  };
  const std::string man1 = "General commands (tools and utilities)", man3 = "System libraries";
  const Case cases[] = {
      /* Each hit says its book and version; the book linked from the second
       * root is read once; deprecated hits come last in their class. */
      {"gtk_widget_show",
       "",
       {"API symbols", hit("gtk_widget_show", GTK3),
        hit("gtk_widget_show", GTK4_METHOD) + " (deprecated)", hit("gtk_widget_show_all", GTK3),
        hit("gtk_widget_show_now", GTK3) + " (deprecated)"},
       {}},
      {"gtk4: widget_show",
       "Only in gtk4",
       {"API symbols", hit("gtk_widget_show", GTK4_METHOD) + " (deprecated)"},
       {}},
      {"GTK3: show",
       "Only in gtk3",
       {"API symbols", hit("gtk_widget_show", GTK3), hit("gtk_widget_show_all", GTK3),
        hit("gtk_widget_show_now", GTK3) + " (deprecated)"},
       {}},
      /* A version names its book. */
      {"3.24: show_all", "Only in gtk3", {"API symbols", hit("gtk_widget_show_all", GTK3)}, {}},
      /* The name rows take the text after the scope, among its rows: the
       * book linked from the second root is listed once. */
      {"gtk3: gtk3", "Only in gtk3", {}, {"gtk3 / gtk3"}},
      {"man: printf",
       "Only manual pages",
       {"Manual page descriptions", "  printf - format and print data  manual page · 1",
        "  printf - formatted output conversion  manual page · 3"},
       {man1 + " / printf", man3 + " / printf"}},
      {"man3: printf",
       "Only manual pages of section 3",
       {"Manual page descriptions", "  printf - formatted output conversion  manual page · 3"},
       {man3 + " / printf"}},
      {"sym: show_all", "Only API symbols", {"API symbols", hit("gtk_widget_show_all", GTK3)}, {}},
      {"desc: format",
       "Only manual page descriptions",
       {"Manual page descriptions", "  printf - format and print data  manual page · 1",
        "  printf - formatted output conversion  manual page · 3"},
       {}},
      {"text: printf", "Only page text", {}, {}},
      /* A prefix alone, or with nothing it names, finds nothing. */
      {"gtk4:", "Only in gtk4", {}, {}},
      {"gtk4: man: printf", "Only in gtk4", {}, {}},
      /* Colons inside a name, and words that name no scope, are text. */
      {"Gtk::Widget", "", {}, {}},
      {"std::string", "", {}, {}},
      {"nosuchbook: printf", "", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    EXPECT_EQ(search_scope_shown(hintor), c.scope);
    EXPECT_EQ(scope_groups(groups), c.groups);
    EXPECT_EQ(name_rows(), c.names);
  }
}

/* The "Best matches" rows as shown. */
std::vector<std::string> best_rows(SearchGroups *groups) {
  std::vector<std::string> lines;
  GtkTreeModel *model = GTK_TREE_MODEL(groups->best);
  GtkTreeIter group, child;
  for (gboolean g = gtk_tree_model_get_iter_first(model, &group); g;
       g = gtk_tree_model_iter_next(model, &group))
    for (gboolean c = gtk_tree_model_iter_children(model, &child, &group); c;
         c = gtk_tree_model_iter_next(model, &child)) {
      g_autofree char *text = nullptr;
      gtk_tree_model_get(model, &child, SEARCH_GROUPS_COL_TEXT, &text, -1);
      lines.push_back(markup_text(text));
    }
  return lines;
}

TEST_F(ScopesTest, BookRowsSayTheirVersionOnce) {
  struct Case {
    const char *query, *book, *label;
  };
  const Case cases[] = {
      {"gtk3", "gtk3 (", "GTK 3.24 Reference Manual"},
      {"gtk4", "gtk4 (", "Gtk 4.0"},
      {"gtk4: gtk4", "gtk4 (", "Gtk 4.0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    search(c.query);
    std::vector<std::string> books;
    for (const std::string &row : best_rows(groups))
      if (row.rfind(c.book, 0) == 0)
        books.push_back(row);
    /* The book linked from the second root is one book. */
    ASSERT_EQ(books.size(), 1u);
    EXPECT_NE(books[0].find(c.label), std::string::npos) << books[0];
  }
}

TEST_F(ScopesTest, ScopeIsDroppedFromTheEntry) {
  search("man3: printf");
  ASSERT_EQ(search_scope_shown(hintor), std::string("Only manual pages of section 3"));
  /* Backspace at the start of the text after the prefix. */
  gtk_editable_set_position(GTK_EDITABLE(hintor->search_entry), int(strlen("man3: ")));
  EXPECT_TRUE(press_backspace());
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)), "printf");
  EXPECT_EQ(search_scope_shown(hintor), std::string());
  EXPECT_EQ(scope_groups(groups),
            (std::vector<std::string>{"Manual page descriptions",
                                      "  printf - format and print data  manual page · 1",
                                      "  printf - formatted output conversion  manual page · 3"}));
  EXPECT_EQ(gtk_entry_get_icon_name(GTK_ENTRY(hintor->search_entry), GTK_ENTRY_ICON_PRIMARY),
            nullptr);
  /* Elsewhere in the text, Backspace deletes as ever. */
  search("gtk3: show_all");
  ASSERT_EQ(search_scope_shown(hintor), std::string("Only in gtk3"));
  EXPECT_NE(gtk_entry_get_icon_name(GTK_ENTRY(hintor->search_entry), GTK_ENTRY_ICON_PRIMARY),
            nullptr);
  gtk_editable_set_position(GTK_EDITABLE(hintor->search_entry), -1);
  EXPECT_FALSE(press_backspace());
  EXPECT_EQ(search_scope_shown(hintor), std::string("Only in gtk3"));
}

TEST_F(ScopesTest, TheBookOnShowComesFirstUnlessTurnedOff) {
  const std::vector<std::string> gtk3_first = {"API symbols", hit("gtk_widget_set_visible", GTK3),
                                               hit("gtk_widget_set_visible", GTK4_METHOD)};
  const std::vector<std::string> gtk4_first = {"API symbols",
                                               hit("gtk_widget_set_visible", GTK4_METHOD),
                                               hit("gtk_widget_set_visible", GTK3)};
  search("gtk_widget_set_visible");
  EXPECT_EQ(scope_groups(groups), gtk3_first);
  g_autofree char *page =
      g_filename_to_uri(tree.path("a/gtk4/method.Widget.show.html").c_str(), nullptr, nullptr);
  ASSERT_TRUE(test_until_loaded(hintor->view, [&] { hintor_open(hintor, page); }))
      << "awaited a page of the GTK 4 book";
  search("gtk_widget_set_visible");
  EXPECT_EQ(scope_groups(groups), gtk4_first);
  /* The entry's context menu turns the preference off. */
  GtkWidget *menu = gtk_menu_new();
  g_object_ref_sink(menu);
  g_signal_emit_by_name(hintor->search_entry, "populate-popup", menu);
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget *prefer = nullptr;
  for (GList *item = items; item != nullptr; item = item->next)
    if (GTK_IS_CHECK_MENU_ITEM(item->data))
      prefer = GTK_WIDGET(item->data);
  g_list_free(items);
  ASSERT_NE(prefer, nullptr);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(prefer)));
  gtk_menu_item_activate(GTK_MENU_ITEM(prefer));
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  search("gtk_widget_set_visible");
  EXPECT_EQ(scope_groups(groups), gtk3_first);
}

} // namespace
