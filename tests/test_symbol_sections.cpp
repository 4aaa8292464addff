/* A symbol opens at its own section: hits of the Search tab and of its
 * completion popup, in books shaped like GTK 3's (gtk-doc, .devhelp2),
 * Devhelp's old .devhelp format and gi-docgen's, load their page in the real
 * view scrolled to the symbol's anchor, however far down the page it is. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "gzip_file.h"
#include "index/search_groups.h"
#include "index_support.h"
#include "search_window.h"
#include "man_view.h"
#include "window_fixture.h"

namespace {

/* The navigation, title and summary tables of a gtk-doc class page, then
 * each function's section far below, as GTK 3's GtkWindow.html has them. */
std::string gtkdoc_page(const std::string &type, const std::vector<std::string> &functions) {
  std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head>"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
      "<title>" +
      type +
      ": GTK+ 3 Reference Manual</title></head>\n<body bgcolor=\"white\">\n"
      "<table class=\"navigation\" id=\"top\" width=\"100%\"><tr valign=\"middle\">"
      "<td width=\"100%\" align=\"left\" class=\"shortcuts\"><a href=\"#\" "
      "class=\"shortcut\">Top</a></td></tr></table>\n"
      "<div class=\"refentry\"><a name=\"" +
      type + "\"></a><div class=\"refnamediv\"><h2><span class=\"refentrytitle\">" + type +
      "</span></h2></div>\n<div class=\"refsect1\"><a name=\"" + type +
      ".functions\"></a><h2>Functions</h2>\n<table class=\"informaltable\">";
  auto anchor = [](std::string name) {
    for (char &c : name)
      if (c == '_')
        c = '-';
    return name;
  };
  for (const std::string &f : functions)
    page += "<tr><td class=\"function_name\"><a class=\"link\" href=\"#" + anchor(f) +
            "\" title=\"" + f + " ()\">" + f +
            "</a> <span class=\"c_punctuation\">()</span></td></tr>";
  page += "</table></div>\n<div class=\"refsect1\"><a name=\"" + type +
          ".description\"></a><h2>Description</h2><p>A " + type +
          " is a widget.</p><div style=\"height: 5000px\"></div></div>\n"
          "<div class=\"refsect1\"><a name=\"" +
          type + ".functions_details\"></a><h2>Functions</h2>\n";
  for (const std::string &f : functions)
    page += "<div class=\"refsect2\"><a name=\"" + anchor(f) + "\"></a><h3>" + f +
            " ()</h3><pre class=\"programlisting\">" + f +
            " (<em class=\"parameter\"><code>void</code></em>);</pre><p>Does what " + f +
            " says.</p><div style=\"height: 3000px\"></div></div>\n";
  return page + "</div></div></body></html>\n";
}

const char *const GTK3_BOOK = R"X(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<book xmlns="http://www.devhelp.net/book" title="GTK+ 3 Reference Manual" link="index.html" author="" name="gtk3" version="2" language="c">
  <chapters>
    <sub name="GtkWindow" link="GtkWindow.html"/>
  </chapters>
  <functions>
    <keyword type="function" name="gtk_window_new ()" link="GtkWindow.html#gtk-window-new"/>
    <keyword type="function" name="gtk_window_set_title ()" link="GtkWindow.html#gtk-window-set-title"/>
    <keyword type="function" name="gtk_window_present ()" link="GtkWindow.html#gtk-window-present"/>
    <keyword type="function" name="gtk_settings_reset_property ()" link="GtkSettings.html#gtk-settings-reset-property"/>
  </functions>
</book>
)X";

const char *const OLD_BOOK = R"X(<?xml version="1.0" encoding="utf-8"?>
<book xmlns="http://www.devhelp.net/book" title="Old Kit Reference Manual" link="index.html" name="oldkit">
  <chapters>
    <sub name="OldBox" link="OldBox.html"/>
  </chapters>
  <functions>
    <function name="old_box_new ()" link="OldBox.html#old-box-new"/>
    <function name="old_box_pack ()" link="OldBox.html#old-box-pack"/>
  </functions>
</book>
)X";

const char *const DOCGEN_INDEX = R"X({
 "meta": {"ns": "Pongo", "version": "1.0", "generator": "gi-docgen"},
 "symbols": [
  {"type": "class", "name": "Layout", "ctype": "PongoLayout", "summary": "A layout."},
  {"type": "method", "name": "set_text", "type_name": "Layout",
   "ident": "pongo_layout_set_text", "summary": "Sets the text."}
 ]
})X";

/* The find controller's answers after a page was opened: done once the term
 * was found or not, or its count showed that no find follows. */
struct FindWatch {
  explicit FindWatch(WebKitWebView *view) : controller(webkit_web_view_get_find_controller(view)) {
    ids[0] = g_signal_connect_swapped(controller, "found-text", G_CALLBACK(on_found), this);
    ids[1] = g_signal_connect_swapped(controller, "failed-to-find-text", G_CALLBACK(on_done), this);
    ids[2] = g_signal_connect(controller, "counted-matches", G_CALLBACK(on_counted), this);
  }
  ~FindWatch() {
    for (gulong id : ids)
      g_signal_handler_disconnect(controller, id);
  }
  static void on_done(FindWatch *watch) { watch->done = true; }
  static void on_found(FindWatch *watch) { watch->done = watch->found = true; }
  static void on_counted(WebKitFindController *, guint count, FindWatch *watch) {
    watch->done = watch->done || count != 1;
  }
  WebKitFindController *controller;
  gulong ids[3] = {};
  bool done = false;
  bool found = false;
};

/* The popup window of the entry's completion, when it is on screen. */
bool popup_shown(GtkWidget *entry) {
  for (GtkWindow *window : test_toplevels())
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
        gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_get_attached_to(window) == entry)
      return true;
  return false;
}

class SymbolSections : public testing::Test {
protected:
  void SetUp() override {
    tree.file("gtk/gtk3/gtk3.devhelp2", GTK3_BOOK);
    tree.file("gtk/gtk3/index.html", "<html><body>GTK+ 3</body></html>");
    tree.file(
        "gtk/gtk3/GtkWindow.html",
        gtkdoc_page("GtkWindow", {"gtk_window_new", "gtk_window_set_title", "gtk_window_present"}));
    /* A page that names its function once, in its own section. */
    tree.file("gtk/gtk3/GtkSettings.html",
              "<html><body><h2>GtkSettings</h2><div style=\"height: 6000px\"></div>"
              "<a name=\"gtk-settings-reset-property\"></a><h3>gtk_settings_reset_property ()</h3>"
              "<div style=\"height: 3000px\"></div></body></html>");
    tree.file("gtk/oldkit/oldkit.devhelp", OLD_BOOK);
    tree.file("gtk/oldkit/index.html", "<html><body>Old Kit</body></html>");
    tree.file("gtk/oldkit/OldBox.html", gtkdoc_page("OldBox", {"old_box_new", "old_box_pack"}));
    test_gzip(tree.path("gtk/Pongo/index.json.gz"), DOCGEN_INDEX);
    tree.file("gtk/Pongo/index.html", "<html><body>Pongo</body></html>");
    tree.file("gtk/Pongo/method.Layout.set_text.html",
              "<html><body><h1>Method Layout.set_text</h1><p>pongo_layout_set_text sets the "
              "text.</p><div style=\"height: 5000px\"></div><p>pongo_layout_set_text "
              "again.</p></body></html>");
    ASSERT_NO_FATAL_FAILURE(search_window_open(&hintor, &groups));
  }
  void TearDown() override {
    if (hintor != nullptr)
      hintor_delete(hintor);
  }

  /* Opens the first hit of the Search tab's groups for a query, as a
   * double click or Enter on the row does. */
  void open_from_groups(const char *query, const std::function<void()> &opened) {
    gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), query);
    g_signal_emit_by_name(hintor->search_entry, "activate");
    GtkTreeModel *model = GTK_TREE_MODEL(groups->store);
    GtkTreeIter group, child;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &group)) << "no group for " << query;
    ASSERT_TRUE(gtk_tree_model_iter_children(model, &child, &group));
    GtkTreePath *path = gtk_tree_model_get_path(model, &child);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(groups->view), path, nullptr);
    gtk_tree_path_free(path);
    opened();
  }

  /* Types the query into the entry, picks the popup's first row with Down
   * and opens it with Enter, as the user does. */
  void open_from_popup(const char *query, const std::function<void()> &opened) {
    gtk_window_present(GTK_WINDOW(hintor->window));
    ASSERT_TRUE(test_run_until([&] { return gtk_window_is_active(GTK_WINDOW(hintor->window)); }));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(hintor->notebook), 3);
    gtk_widget_grab_focus(hintor->search_entry);
    gtk_editable_delete_text(GTK_EDITABLE(hintor->search_entry), 0, -1);
    for (const char *p = query; *p != '\0'; p++)
      ASSERT_TRUE(test_send_key(hintor->search_entry, gdk_unicode_to_keyval(guchar(*p))));
    ASSERT_TRUE(test_run_until([&] { return popup_shown(hintor->search_entry); }))
        << "the popup for " << query;
    ASSERT_TRUE(test_send_key(hintor->search_entry, GDK_KEY_Down));
    ASSERT_TRUE(test_send_key(hintor->search_entry, GDK_KEY_Return));
    opened();
  }

  TestTree tree;
  FixturePaths paths{tree, {"gtk"}, {"man"}, "doc", {"man"}, {"gtk"}, "own"};
  Hintor *hintor = nullptr;
  SearchGroups *groups = nullptr;
};

TEST_F(SymbolSections, AHitOpensItsPageAtItsAnchor) {
  struct Case {
    const char *query;
    const char *url_end;
    const char *anchor; /* the element the view starts at; NULL: the page's top */
    bool found;         /* the term is highlighted: the page names it once */
  };
  const Case cases[] = {
      /* gtk-doc's .devhelp2, its summary table naming every function above. */
      {"gtk_window_new", "/gtk/gtk3/GtkWindow.html#gtk-window-new", "gtk-window-new", false},
      {"gtk_window_set_title", "/gtk/gtk3/GtkWindow.html#gtk-window-set-title",
       "gtk-window-set-title", false},
      {"gtk_window_present", "/gtk/gtk3/GtkWindow.html#gtk-window-present", "gtk-window-present",
       false},
      {"gtk_settings_reset_property", "/gtk/gtk3/GtkSettings.html#gtk-settings-reset-property",
       "gtk-settings-reset-property", true},
      /* Devhelp's old format, the same pages. */
      {"old_box_pack", "/gtk/oldkit/OldBox.html#old-box-pack", "old-box-pack", false},
      /* A gi-docgen page of its own, opened at its top. */
      {"pongo_layout_set_text", "/gtk/Pongo/method.Layout.set_text.html", nullptr, true},
  };
  ManView view(hintor);
  const std::string away = "file://" + tree.path("gtk/gtk3/index.html");
  for (const Case &c : cases) {
    for (bool popup : {false, true}) {
      SCOPED_TRACE(std::string(c.query) + (popup ? " from the popup" : " from the groups"));
      /* Another page first, so that each hit is a load of its own. */
      ASSERT_TRUE(view.load(away));
      FindWatch watch(view.webview());
      auto opened = [&] {
        ASSERT_TRUE(test_run_until([&] { return g_str_has_suffix(view.uri().c_str(), c.url_end); }))
            << view.uri();
        ASSERT_TRUE(test_run_until([&] { return watch.done; }, 15000)) << "the find after the load";
      };
      if (popup)
        ASSERT_NO_FATAL_FAILURE(open_from_popup(c.query, opened));
      else
        ASSERT_NO_FATAL_FAILURE(open_from_groups(c.query, opened));
      EXPECT_EQ(watch.found, c.found);
      if (c.anchor == nullptr) {
        EXPECT_EQ(view.script("window.scrollY"), "0");
        continue;
      }
      /* The section's heading, thousands of pixels down, stands at the top
       * of the view, where the anchor put it. */
      std::string heading =
          std::string("document.getElementsByName('") + c.anchor + "')[0].nextElementSibling";
      EXPECT_GT(std::stod(view.script(heading + ".getBoundingClientRect().top + window.scrollY")),
                5000.0);
      std::string rect = heading + ".getBoundingClientRect()";
      EXPECT_EQ(view.script(rect + ".top >= -1 && " + rect + ".bottom <= 60"), "true")
          << "scrolled to " << view.script("window.scrollY");
    }
  }
}

/* Another anchor of the page on show moves within it: no load follows. */
TEST_F(SymbolSections, AHitOnThePageOnShowMovesToItsAnchor) {
  ManView view(hintor);
  FindWatch watch(view.webview());
  ASSERT_NO_FATAL_FAILURE(open_from_groups(
      "gtk_window_new", [&] { ASSERT_TRUE(test_run_until([&] { return watch.done; }, 15000)); }));
  for (const char *query : {"gtk_window_present", "gtk_window_set_title"}) {
    SCOPED_TRACE(query);
    std::string anchor = std::string(query + 0);
    for (char &ch : anchor)
      if (ch == '_')
        ch = '-';
    std::string element = "document.getElementsByName('" + anchor + "')[0]";
    ASSERT_NO_FATAL_FAILURE(open_from_groups(query, [&] {
      EXPECT_TRUE(test_run_until([&] {
        return view.script("Math.abs(" + element + ".getBoundingClientRect().top) < 2") == "true";
      })) << view.script("window.scrollY");
    }));
    EXPECT_TRUE(g_str_has_suffix(view.uri().c_str(), ("#" + anchor).c_str())) << view.uri();
  }
}

} // namespace
