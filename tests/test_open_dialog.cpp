/* The Open page dialog, driven to each of its answers from inside its own
 * run loop: what the fields hold, what is loaded and what it returns. */
#include <gtest/gtest.h>

#include <set>

#include "ghtml.h"
#include "index_support.h"
#include "locate/urls.h"
#include "locate_fixture.h"
#include "man_fixture.h"

namespace {

/* The widgets of a running dialog, found by their kind. */
struct DialogParts {
  // The pointers are borrowed from the dialog and stay null until parts_collect meets the widget,
  // so they are good only while the dialog exists.
  GtkComboBox *combo = nullptr;
  GtkEntry *package = nullptr;
  GtkEntry *command = nullptr;
  // Kept in the order the walk meets them, which the shape test relies on when it expects
  // "Package:" before "Command:".
  std::vector<GtkLabel *> labels;
};

// A GtkCallback that calls itself for nested containers. The combo box is tested first and not
// entered: it is a container too, and its inner entry would otherwise be taken for the command
// field. Buttons are not entered either, so their captions stay out of labels.
void parts_collect(GtkWidget *widget, gpointer data) {
  auto *parts = static_cast<DialogParts *>(data);
  if (GTK_IS_COMBO_BOX(widget)) {
    parts->combo = GTK_COMBO_BOX(widget);
    // This needs a combo box built with an entry, whose child is then the package field.
    parts->package = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget)));
    return;
  }
  if (GTK_IS_ENTRY(widget))
    parts->command = GTK_ENTRY(widget);
  else if (GTK_IS_LABEL(widget))
    parts->labels.push_back(GTK_LABEL(widget));
  else if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget))
    gtk_container_forall(GTK_CONTAINER(widget), parts_collect, data);
}

// The walk starts at the content area, which in GTK 3 also holds the action area, so the dialog's
// buttons are met on the way and passed over.
DialogParts parts_of(GtkDialog *dialog) {
  DialogParts parts;
  gtk_container_forall(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)), parts_collect, &parts);
  return parts;
}

/* Makes the combo box's row active as a pick from its list does. */
bool pick(GtkComboBox *combo, const std::string &package, const char *page) {
  // Rows are searched by name, top level first and then below the matching package. A null page
  // means the package row itself, and false means that no such row exists, which the callers
  // assert on.
  GtkTreeModel *model = gtk_combo_box_get_model(combo);
  GtkTreeIter top, child;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
       more = gtk_tree_model_iter_next(model, &top)) {
    if (index_row_name(model, &top) != package)
      continue;
    if (page == nullptr) {
      // Setting the active row makes the combo box emit "changed", so the dialog's own handling of
      // a choice runs and fills the fields.
      gtk_combo_box_set_active_iter(combo, &top);
      return true;
    }
    for (gboolean more_children = gtk_tree_model_iter_children(model, &child, &top); more_children;
         more_children = gtk_tree_model_iter_next(model, &child))
      if (index_row_name(model, &child) == page) {
        gtk_combo_box_set_active_iter(combo, &child);
        return true;
      }
  }
  return false;
}

// The button itself is clicked, rather than the response sent to the dialog, so a case also covers
// the link from button to response. The dialog must have a button for the response given.
void click(GtkDialog *dialog, int response) {
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
}

/* What a case saw inside the dialog. */
struct Seen {
  // Stays false when no dialog came up, so a case that never ran cannot pass as one that saw empty
  // fields.
  bool ran = false;
  // The "?" is a value no case expects, which keeps "never read" apart from "read and empty".
  std::string package_at_start = "?", command_at_start = "?";
  std::string package, command; /* just before the answer */
};

// The fixture fills the index with a few rows and runs the dialog against them. A test hands drive
// a function that acts inside the run loop; what it sees goes into a Seen or a local struct and is
// mostly checked after the dialog has returned, together with the result and the address in the
// view.
class OpenDialog : public LocateWindowTest {
protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function; the wrapper makes this
    // one stop too, before it touches a store that may not be there.
    ASSERT_NO_FATAL_FAILURE(LocateWindowTest::SetUp());
    // Two groups are of the contents kind and belong in the dialog's list; the API and manual
    // groups are there to be left out. The name "my pkg#1" and its page "a?b" hold characters that
    // have a meaning of their own in a URL.
    append({
        {INDEX_KIND_API, "gtk3", nullptr, {{"gtk3", roots.book_gtkdoc.c_str()}}},
        {INDEX_KIND_CONTENTS, "foo", nullptr, {{"index", nullptr}, {"bar", nullptr}}},
        {INDEX_KIND_MANUAL, "User commands", "1", {{"ls", roots.man_share.c_str()}}},
        {INDEX_KIND_CONTENTS, "my pkg#1", nullptr, {{"a?b", nullptr}}},
    });
  }

  /* Runs the dialog (through run) with act answering it from inside. */
  int drive(const std::function<void(GtkDialog *, DialogParts &)> &act, Seen &seen,
            const std::function<int()> &run = nullptr) {
    // A known page is loaded first, so that "nothing was loaded" can be checked as the view still
    // being at sentinel_url.
    EXPECT_TRUE(roots.show_sentinel(hintor->view));
    // The driver has to exist before the dialog runs, because the call below returns only once the
    // dialog is answered. The start values are read before act can change the fields.
    TestDialogDriver driver([&](GtkDialog *dialog) {
      DialogParts parts = parts_of(dialog);
      seen.ran = true;
      seen.package_at_start = gtk_entry_get_text(parts.package);
      seen.command_at_start = gtk_entry_get_text(parts.command);
      act(dialog, parts);
    });
    // Without run the dialog is opened directly; a test passes run to reach it by another way, as
    // through hintor_open. Either way the call's result is returned.
    return run ? run() : hintor_open_dialog(hintor);
  }

  // The tail is used as it stands, so callers write it already escaped, as in
  // "my%20pkg%231/a%3Fb.html".
  std::string page_url(const std::string &tail) { return "file://" + roots.doc + "/" + tail; }
};

} // namespace

// Each case acts on the dialog, records the two fields and only then answers, since the widgets
// are not to be relied on after the answer. The loop then compares the fields, the result and the
// loaded address with the case's row.
TEST_F(OpenDialog, EachAnswerLoadsWhatItShould) {
  auto record = [](Seen &seen, DialogParts &parts) {
    seen.package = gtk_entry_get_text(parts.package);
    seen.command = gtk_entry_get_text(parts.command);
  };
  struct Case {
    const char *name;
    std::function<void(GtkDialog *, DialogParts &, Seen &)> act;
    int result;
    std::string package, command; /* the fields just before the answer */
    std::string url;              /* "" when nothing may be loaded */
  };
  const Case cases[] = {
      {"pick a page row, Open",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // A failed ASSERT_TRUE leaves this function only, before the fields are recorded, so the
         // comparisons after drive fail as well.
         ASSERT_TRUE(pick(p.combo, "foo", "bar"));
         record(s, p);
         click(d, GTK_RESPONSE_OK);
       },
       0, "foo", "bar", page_url("foo/bar.html")},
      {"pick a package row: the command is cleared",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // Text is put in the command field first, as a field that was empty anyway would not show
         // that the pick clears it.
         gtk_entry_set_text(p.command, "junk");
         ASSERT_TRUE(pick(p.combo, "foo", nullptr));
         record(s, p);
         click(d, GTK_RESPONSE_OK);
       },
       0, "foo", "", page_url("foo/index.html")},
      {"odd names are escaped",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // In the expected address the space becomes %20, "#" becomes %23 and "?" becomes %3F,
         // while the slash between package and page stays as it is.
         ASSERT_TRUE(pick(p.combo, "my pkg#1", "a?b"));
         record(s, p);
         click(d, GTK_RESPONSE_OK);
       },
       0, "my pkg#1", "a?b", page_url("my%20pkg%231/a%3Fb.html")},
      {"type a package, Enter in the package field",
       [&](GtkDialog *, DialogParts &p, Seen &s) {
         // Activating an entry is what Enter does in it, so this case gets its answer without any
         // button being clicked.
         gtk_entry_set_text(p.package, "foo");
         record(s, p);
         gtk_widget_activate(GTK_WIDGET(p.package));
       },
       0, "foo", "", page_url("foo/index.html")},
      {"type both, Enter in the command field",
       [&](GtkDialog *, DialogParts &p, Seen &s) {
         // The name is in no row of the index: the address must come from the typed text alone,
         // with no lookup in the list.
         gtk_entry_set_text(p.package, "not-indexed");
         gtk_entry_set_text(p.command, "page");
         record(s, p);
         gtk_widget_activate(GTK_WIDGET(p.command));
       },
       0, "not-indexed", "page", page_url("not-indexed/page.html")},
      {"typing in the package field leaves the command",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // The pick fills in "foo" and "bar"; cutting the package to "fo" then changes the same
         // combo box without choosing a row. The command must stay "bar", unlike after the pick of
         // a package row, which gives fo/bar.html.
         ASSERT_TRUE(pick(p.combo, "foo", "bar"));
         gtk_entry_set_text(p.package, "fo");
         record(s, p);
         click(d, GTK_RESPONSE_OK);
       },
       0, "fo", "bar", page_url("fo/bar.html")},
      {"Cancel",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // Both fields are filled with a page that could be opened, so that only the answer keeps
         // it from being loaded.
         ASSERT_TRUE(pick(p.combo, "foo", "bar"));
         record(s, p);
         click(d, GTK_RESPONSE_CANCEL);
       },
       -1, "foo", "bar", ""},
      {"window closed",
       [&](GtkDialog *d, DialogParts &p, Seen &s) {
         // Closing the window has no button behind it, yet must give the same -1 as Cancel and
         // leave the view alone.
         gtk_entry_set_text(p.package, "foo");
         record(s, p);
         dialog_close_by_window_manager(d);
       },
       -1, "foo", "", ""},
  };
  // All cases share one window and one index, so a case also shows that nothing typed in the one
  // before it is carried over.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    // The wrapper passes this round's seen on to the case, since drive's callback takes only the
    // dialog and its parts.
    int result = drive([&](GtkDialog *d, DialogParts &p) { c.act(d, p, seen); }, seen);
    ASSERT_TRUE(seen.ran);
    /* Every call starts with fresh, empty fields. */
    EXPECT_EQ(seen.package_at_start, "");
    EXPECT_EQ(seen.command_at_start, "");
    EXPECT_EQ(seen.package, c.package);
    EXPECT_EQ(seen.command, c.command);
    EXPECT_EQ(result, c.result);
    // An empty expected address stands for "still at the sentinel page", which drive loaded just
    // before.
    EXPECT_EQ(test_view_uri(hintor->view), c.url.empty() ? roots.sentinel_url : c.url);
  }
}

/* A manual page typed in the package field as "ls(1)", with no command,
 * opens that page: its rendering, or its source; a package directory of
 * that very name, a command, or a page that is not installed leave the
 * field a package. */
TEST_F(OpenDialog, AManualPageTypedByNameAndSection) {
  // Three things are laid out: a manual source under man_share, a ready-made HTML page under
  // man_local, and a documentation directory whose name looks like a page with its section.
  roots.tree.file("usr/share/man/man1/plain.1", ".TH PLAIN 1\n.SH NAME\nplain \\- a page\n");
  roots.tree.file("usr/local/man/html1/hello.html", "<html><body>hello</body></html>");
  roots.tree.dir("doc/html/pkg(1)");
  // With a command given, "plain(1)" has to be treated as a package although such a manual page is
  // installed, so the expected address comes from the function for package pages. The string is
  // freed at the end of the test; the case below holds its own copy.
  g_autofree char *typed_package = locate_contents_url(roots.doc.c_str(), "plain(1)", "x");
  // The source page is expected at the address man_fixture_address gives, the HTML one at its own
  // file. "pkg(1)" goes to the directory, "nothere(1)" matches no manual page and "plain" names no
  // section, so these three lead to an index.html under the documentation directory.
  const struct {
    const char *package, *command;
    std::string url;
  } cases[] = {
      {"plain(1)", "", man_fixture_address("plain", "1", roots.man_share + "/man1/plain.1")},
      {"hello(1)", "", "file://" + roots.man_local + "/html1/hello.html"},
      {"plain(1)", "x", typed_package},
      {"pkg(1)", "", page_url("pkg(1)/index.html")},
      {"nothere(1)", "", page_url("nothere(1)/index.html")},
      {"plain", "", page_url("plain/index.html")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.package) + " / " + c.command);
    Seen seen;
    int result = drive(
        [&](GtkDialog *d, DialogParts &p) {
          gtk_entry_set_text(p.package, c.package);
          gtk_entry_set_text(p.command, c.command);
          click(d, GTK_RESPONSE_OK);
        },
        seen);
    ASSERT_TRUE(seen.ran);
    // Even the names that match nothing installed count as opened: the result tells that a page
    // was asked for, not that its file exists.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test_view_uri(hintor->view), c.url);
  }
}

// A null address given to hintor_open must bring up the same dialog and hand its result back, 0
// for Open and -1 for Cancel.
TEST_F(OpenDialog, OpenWithoutUrlRunsTheDialog) {
  const struct {
    const char *name;
    int response;
    int result;
    std::string url;
  } cases[] = {
      {"Open", GTK_RESPONSE_OK, 0, page_url("foo/index.html")},
      {"Cancel", GTK_RESPONSE_CANCEL, -1, roots.sentinel_url},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    // The last argument replaces drive's direct call of the dialog, so the run starts in
    // hintor_open.
    int result = drive(
        [&](GtkDialog *d, DialogParts &p) {
          gtk_entry_set_text(p.package, "foo");
          click(d, c.response);
        },
        seen, [&] { return hintor_open(hintor, nullptr); });
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(test_view_uri(hintor->view), c.url);
  }
}

TEST_F(OpenDialog, ListOffersPackagesAndTheirPagesOnly) {
  struct Collected {
    // Top rows are stored with an empty group name. A set forgets order, which the next test
    // checks by itself.
    std::set<std::pair<std::string, std::string>> rows; /* (group, name) */
    std::set<guint> kinds;
    int depth = 0;
  } collected;
  Seen seen;
  drive(
      [&](GtkDialog *d, DialogParts &p) {
        EXPECT_EQ(gtk_combo_box_get_entry_text_column(p.combo), INDEX_COL_NAME);
        // The callback is a plain C function pointer, so the lambda can capture nothing and gets
        // the collected struct through the data pointer.
        gtk_tree_model_foreach(
            gtk_combo_box_get_model(p.combo),
            [](GtkTreeModel *m, GtkTreePath *path, GtkTreeIter *iter, gpointer data) -> gboolean {
              auto *all = static_cast<Collected *>(data);
              guint kind = G_MAXUINT;
              gtk_tree_model_get(m, iter, INDEX_COL_KIND, &kind, -1);
              all->kinds.insert(kind);
              GtkTreeIter parent;
              // A row with a parent is a page and is stored under its package's name; one without
              // is a package.
              bool page = gtk_tree_model_iter_parent(m, &parent, iter);
              all->rows.insert({page ? index_row_name(m, &parent) : "", index_row_name(m, iter)});
              all->depth = std::max(all->depth, gtk_tree_path_get_depth(path));
              // FALSE lets the walk go on to the next row; TRUE would end it here.
              return FALSE;
            },
            &collected);
        // The dialog has to be answered for drive to return, even where only its contents matter.
        click(d, GTK_RESPONSE_CANCEL);
      },
      seen);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(collected.kinds, std::set<guint>{INDEX_KIND_CONTENTS});
  const std::set<std::pair<std::string, std::string>> expected = {
      {"", "foo"}, {"foo", "index"}, {"foo", "bar"}, {"", "my pkg#1"}, {"my pkg#1", "a?b"}};
  EXPECT_EQ(collected.rows, expected);
  // A path's depth counts from 1 for a top row, so 2 means packages and their pages with nothing
  // below them.
  EXPECT_EQ(collected.depth, 2);
}

/* The list once showed the packages as the loaders found them. */
TEST_F(OpenDialog, ListReadsInTheContentsTabsOrder) {
  // The names are added out of order, with mixed case and with numbers of different length, on top
  // of the two contents groups from SetUp.
  for (const char *name : {"valgrind", "pic-10", "Groff", "empty-package", "pic-2", "libxslt"}) {
    GtkTreeIter group;
    index_store_append(hintor->store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, name, nullptr,
                       nullptr, nullptr);
    for (const char *page : {"z", "index", "a10", "a9"})
      index_store_append(hintor->store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr, page,
                         nullptr, nullptr, nullptr);
  }
  std::vector<std::string> top, pages;
  Seen seen;
  drive(
      [&](GtkDialog *d, DialogParts &p) {
        GtkTreeModel *model = gtk_combo_box_get_model(p.combo);
        GtkTreeIter row, child;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
             more = gtk_tree_model_iter_next(model, &row)) {
          top.push_back(index_row_name(model, &row));
          // The pages of one package are enough, as each new group was given the same four in the
          // same order.
          if (top.back() == "pic-2")
            for (gboolean c = gtk_tree_model_iter_children(model, &child, &row); c;
                 c = gtk_tree_model_iter_next(model, &child))
              pages.push_back(index_row_name(model, &child));
        }
        click(d, GTK_RESPONSE_CANCEL);
      },
      seen);
  ASSERT_TRUE(seen.ran);
  // "Groff" stands between "foo" and "libxslt", so case does not count, and "pic-2" comes before
  // "pic-10", so digits are compared as numbers and not one by one.
  EXPECT_EQ(top, (std::vector<std::string>{"empty-package", "foo", "Groff", "libxslt", "my pkg#1",
                                           "pic-2", "pic-10", "valgrind"}));
  // The same number rule puts "a9" before "a10", and "index" gets no place of its own at the
  // front.
  EXPECT_EQ(pages, (std::vector<std::string>{"a9", "a10", "index", "z"}));
}

// The properties are copied out while the dialog runs and checked after it has returned.
TEST_F(OpenDialog, BuiltAsAModalQuestionOverTheWindow) {
  struct Shape {
    std::string title;
    GtkWindow *transient = nullptr;
    bool modal = false, resizable = true, destroy_with_parent = false;
    // After the run these pointers are only compared with each other and with null, never
    // followed, so it does not matter whether the widgets still exist.
    GtkWidget *default_widget = nullptr, *open = nullptr, *cancel = nullptr;
    std::vector<GtkWidget *> buttons;
    std::vector<std::string> labels;
    std::vector<GtkAlign> label_align;
    // The two start values differ, here and for the fields below, so that a label or field that
    // was never measured fails the comparison for equality.
    int label_width[2] = {-1, -2};
    int field_width[2] = {-1, -2};
    int field_height[2] = {-1, -2};
    int spacing = -1;
  } shape;
  Seen seen;
  drive(
      [&](GtkDialog *d, DialogParts &p) {
        GtkWindow *window = GTK_WINDOW(d);
        shape.title = gtk_window_get_title(window);
        shape.transient = gtk_window_get_transient_for(window);
        shape.modal = gtk_window_get_modal(window);
        shape.resizable = gtk_window_get_resizable(window);
        shape.destroy_with_parent = gtk_window_get_destroy_with_parent(window);
        shape.default_widget = gtk_window_get_default_widget(window);
        shape.open = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_OK);
        shape.cancel = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL);
        // The action area is found as the parent of the Open button, and the order of its children
        // is the order of the buttons.
        GtkWidget *actions = gtk_widget_get_parent(shape.open);
        GList *children = gtk_container_get_children(GTK_CONTAINER(actions));
        for (GList *l = children; l != nullptr; l = l->next)
          shape.buttons.push_back(GTK_WIDGET(l->data));
        // Only the list is the caller's to free; the widgets in it still belong to the container.
        g_list_free(children);
        shape.spacing = gtk_box_get_spacing(GTK_BOX(gtk_dialog_get_content_area(d)));
        // The bound of two is the length of label_width.
        for (size_t i = 0; i < p.labels.size() && i < 2; i++) {
          shape.labels.push_back(gtk_label_get_text(p.labels[i]));
          shape.label_align.push_back(gtk_widget_get_halign(GTK_WIDGET(p.labels[i])));
          shape.label_width[i] = gtk_widget_get_allocated_width(GTK_WIDGET(p.labels[i]));
        }
        GtkWidget *fields[] = {GTK_WIDGET(p.combo), GTK_WIDGET(p.command)};
        for (int i = 0; i < 2; i++) {
          GtkRequisition natural;
          // The natural size is what a widget asks for, so the comparison does not depend on how
          // much room the layout gave it.
          gtk_widget_get_preferred_size(fields[i], nullptr, &natural);
          shape.field_width[i] = natural.width;
          shape.field_height[i] = natural.height;
        }
        click(d, GTK_RESPONSE_CANCEL);
      },
      seen);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(shape.title, "Open page...");
  EXPECT_EQ(shape.transient, GTK_WINDOW(hintor->window));
  EXPECT_TRUE(shape.modal);
  EXPECT_FALSE(shape.resizable);
  EXPECT_TRUE(shape.destroy_with_parent);
  ASSERT_NE(shape.open, nullptr);
  ASSERT_NE(shape.cancel, nullptr);
  EXPECT_EQ(shape.default_widget, shape.open);
  // The order matters here: Cancel comes first and Open, the default button, last.
  EXPECT_EQ(shape.buttons, (std::vector<GtkWidget *>{shape.cancel, shape.open}));
  EXPECT_EQ(shape.spacing, 4);
  EXPECT_EQ(shape.labels, (std::vector<std::string>{"Package:", "Command:"}));
  EXPECT_EQ(shape.label_align, (std::vector<GtkAlign>{GTK_ALIGN_START, GTK_ALIGN_START}));
  EXPECT_EQ(shape.label_width[0], shape.label_width[1]);
  EXPECT_EQ(shape.field_width[0], shape.field_width[1]);
  EXPECT_EQ(shape.field_height[0], shape.field_height[1]);
}

/* A list taller than X's largest window (some 1,300 rows) once killed the
 * program when it popped up. */
TEST_F(OpenDialog, LongPackageListPopsUpWithinTheScreen) {
  // With two pages each, this adds 4,500 rows, of which 1,500 are at the top level and so show
  // without anything being expanded.
  for (int i = 0; i < 1500; i++) {
    std::string name = "package" + std::to_string(i);
    GtkTreeIter group;
    index_store_append(hintor->store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr, name.c_str(),
                       nullptr, nullptr, nullptr);
    for (const char *page : {"index", "intro"})
      index_store_append(hintor->store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr, page,
                         nullptr, nullptr, nullptr);
  }
  struct Popup {
    bool shown = false;
    int height = -1;
    int top_rows = -1;
  } popup;
  Seen seen;
  int result = drive(
      [&](GtkDialog *d, DialogParts &p) {
        gtk_combo_box_popup(p.combo);
        // The widget inside the popup is reached through its accessible object, as the combo box
        // has no direct call that returns it.
        GtkWidget *list =
            gtk_accessible_get_widget(GTK_ACCESSIBLE(gtk_combo_box_get_popup_accessible(p.combo)));
        /* A list, not a menu of 1,500 menus. */
        EXPECT_TRUE(GTK_IS_TREE_VIEW(list));
        // The popup is mapped only as events are handled, so the loop has to run before its size
        // means anything.
        popup.shown = test_run_until([&] {
          return list != nullptr && gtk_widget_get_mapped(gtk_widget_get_toplevel(list));
        });
        if (popup.shown) {
          popup.height = gtk_widget_get_allocated_height(gtk_widget_get_toplevel(list));
          GtkTreeModel *model = gtk_combo_box_get_model(p.combo);
          // A null parent asks for the number of top rows.
          popup.top_rows = gtk_tree_model_iter_n_children(model, nullptr);
        }
        gtk_combo_box_popdown(p.combo);
        // The last package added is picked, which shows that the far end of the list is in the
        // model and can still be opened.
        ASSERT_TRUE(pick(p.combo, "package1499", "intro"));
        click(d, GTK_RESPONSE_OK);
      },
      seen);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(popup.shown);
  GdkRectangle area;
  // The work area is the monitor without panels and docks, a tighter limit than the whole screen.
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
  EXPECT_GT(popup.height, 0);
  EXPECT_LE(popup.height, area.height);
  // The two beyond the 1,500 are "foo" and "my pkg#1" from SetUp.
  EXPECT_EQ(popup.top_rows, 1500 + 2);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test_view_uri(hintor->view), page_url("package1499/intro.html"));
}

/* The list form was once chosen from the rows shown when it popped up: a
 * package of many pages, opened there (Shift+Right), then made the popup
 * taller than X allows, and the program died. Whatever is expanded, and
 * however long a name, the popup stays within the screen. */
TEST_F(OpenDialog, ExpandingAHugePackageInThePopupKeepsItOnScreen) {
  // One case strains the popup's height by the number of rows, the other its width by a single
  // very long name.
  struct Case {
    const char *name;
    int pages;
    // In the first case the last page is "page1999", already 8 characters, so resizing changes
    // nothing; in the second "page19" is filled up with "w" to 5,000.
    int name_length; /* of the last page's name */
  };
  const Case cases[] = {
      {"2,000 pages", 2000, 8},
      {"a page name 5,000 characters long", 20, 5000},
  };
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The count makes the name differ between the cases, which matters because the first case's
    // rows are still in the store during the second.
    std::string package = std::string("huge") + std::to_string(c.pages);
    GtkTreeIter group;
    index_store_append(hintor->store, &group, nullptr, INDEX_KIND_CONTENTS, nullptr,
                       package.c_str(), nullptr, nullptr, nullptr);
    std::string last;
    for (int i = 0; i < c.pages; i++) {
      std::string page = "page" + std::to_string(i);
      if (i == c.pages - 1)
        page.resize(c.name_length, 'w');
      index_store_append(hintor->store, nullptr, &group, INDEX_KIND_CONTENTS, nullptr, page.c_str(),
                         nullptr, nullptr, nullptr);
      last = page;
    }
    // The flags start false and the sizes at -1, so a step that was never reached fails its check
    // after the run.
    struct Popup {
      bool shown = false, expanded = false, settled = false;
      int width = -1, height = -1; /* the largest seen while it settled */
      int rows_below = -1;
    } popup;
    Seen seen;
    drive(
        [&](GtkDialog *d, DialogParts &p) {
          gtk_combo_box_popup(p.combo);
          auto *list = GTK_TREE_VIEW(gtk_accessible_get_widget(
              GTK_ACCESSIBLE(gtk_combo_box_get_popup_accessible(p.combo))));
          GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(list));
          // Both are awaited: the popup's window being mapped, and the inner window that the rows
          // are drawn in being viewable.
          popup.shown = test_run_until([&] {
            return gtk_widget_get_mapped(window) &&
                   gdk_window_is_viewable(gtk_tree_view_get_bin_window(list));
          });
          // Paths are meaningful only for the model they came from, so the one the list shows is
          // asked here, not the combo box's.
          GtkTreeModel *model = gtk_tree_view_get_model(list);
          GtkTreeIter top;
          // Stays null when the package is not in the list; the block below is then skipped and
          // the check of expanded fails.
          g_autoptr(GtkTreePath) path = nullptr;
          for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
               more = gtk_tree_model_iter_next(model, &top))
            if (index_row_name(model, &top) == package) {
              path = gtk_tree_model_get_path(model, &top);
              // Leaving the loop here keeps top on the package's row, which is needed again to
              // count its pages.
              break;
            }
          if (popup.shown && path != nullptr) {
            /* What Shift+Right on the package does. */
            gtk_tree_view_set_cursor(list, path, nullptr, FALSE);
            gtk_tree_view_expand_row(list, path, TRUE);
            popup.expanded = gtk_tree_view_row_expanded(list, path);
            /* The rows are measured, and the popup placed again, in idle time. */
            int stable = 0;
            // At most 100 rounds of 50 ms are spent, about five seconds, and fewer once five
            // rounds in a row have brought no change.
            for (int round = 0; round < 100 && stable < 5; round++) {
              int width = gtk_widget_get_allocated_width(window);
              int height = gtk_widget_get_allocated_height(window);
              GdkWindow *gdk = gtk_widget_get_window(window);
              // The widget's allocation and the size of its window can differ for a while during a
              // resize; the larger of the two is held against the screen.
              width = std::max(width, gdk_window_get_width(gdk));
              height = std::max(height, gdk_window_get_height(gdk));
              // The round is compared with the largest size seen so far. The first meets -1 and
              // gives 0, so with a steady popup the rounds count 0, 1, 2, 3, 4, 5 and the loop
              // ends after the sixth.
              stable = width == popup.width && height == popup.height ? stable + 1 : 0;
              popup.width = std::max(popup.width, width);
              popup.height = std::max(popup.height, height);
              test_run_for(50);
            }
            popup.settled = stable >= 5;
            popup.rows_below = gtk_tree_model_iter_n_children(model, &top);
          }
          gtk_combo_box_popdown(p.combo);
          click(d, GTK_RESPONSE_CANCEL);
        },
        seen);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(popup.shown);
    EXPECT_TRUE(popup.expanded);
    EXPECT_TRUE(popup.settled);
    // Makes sure that the list really held the whole package, since a popup over fewer rows would
    // fit the screen easily.
    EXPECT_EQ(popup.rows_below, c.pages);
    EXPECT_GT(popup.height, 0);
    EXPECT_LE(popup.height, area.height);
    EXPECT_LE(popup.width, area.width);
  }
}

/* A click on a row of the popped-up list picks it, as set_active_iter does. */
TEST_F(OpenDialog, ClickingARowOfTheListPicksIt) {
  // The same package is clicked once as a row of its own and once for a page below it, which must
  // be expanded first.
  struct Case {
    const char *package, *page; /* the row clicked */
    std::string fields[2];      /* package and command afterwards */
  };
  const Case cases[] = {
      {"foo", nullptr, {"foo", ""}},
      {"foo", "bar", {"foo", "bar"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.package) + "/" + (c.page != nullptr ? c.page : ""));
    Seen seen;
    // Set only when xdotool has reported success, so a popup that never showed or a row that was
    // not found fails the test.
    bool clicked = false;
    drive(
        [&](GtkDialog *d, DialogParts &p) {
          // Leftover text shows the effect of both clicks: the package row has to clear it and the
          // page row to replace it.
          gtk_entry_set_text(p.command, "junk");
          gtk_combo_box_popup(p.combo);
          auto *list = GTK_TREE_VIEW(gtk_accessible_get_widget(
              GTK_ACCESSIBLE(gtk_combo_box_get_popup_accessible(p.combo))));
          GtkTreeModel *model = gtk_tree_view_get_model(list);
          if (test_run_until([&] {
                return gtk_widget_get_mapped(GTK_WIDGET(list)) &&
                       gdk_window_is_viewable(gtk_tree_view_get_bin_window(list));
              })) {
            // The row pointer refers to top itself, which stays on the package after the break and
            // is then the parent for the search among its pages.
            GtkTreeIter top, child, *row = nullptr;
            for (gboolean more = gtk_tree_model_get_iter_first(model, &top); more;
                 more = gtk_tree_model_iter_next(model, &top))
              if (index_row_name(model, &top) == c.package) {
                row = &top;
                break;
              }
            g_autoptr(GtkTreePath) path = row ? gtk_tree_model_get_path(model, row) : nullptr;
            if (path != nullptr && c.page != nullptr) {
              // A page has a cell to click on only once its package is expanded.
              gtk_tree_view_expand_row(list, path, FALSE);
              for (gboolean more = gtk_tree_model_iter_children(model, &child, &top); more;
                   more = gtk_tree_model_iter_next(model, &child))
                if (index_row_name(model, &child) == c.page) {
                  // The package's path is freed before the variable takes the page's; the
                  // automatic cleanup frees only the last one held.
                  gtk_tree_path_free(path);
                  path = gtk_tree_model_get_path(model, &child);
                }
            }
            if (path != nullptr) {
              /* The popup settles its place and size after the row opened. */
              int x = -1, y = -1, last_x, last_y;
              GdkWindow *bin = gtk_tree_view_get_bin_window(list);
              // The position is read every 100 ms until two readings agree. Starting from -1, the
              // first reading normally counts as a move, so there are at least two.
              do {
                last_x = x, last_y = y;
                test_run_for(100);
                gdk_window_get_origin(bin, &x, &y);
              } while (x != last_x || y != last_y);
              GdkRectangle cell;
              // The cell is given relative to the list's inner window, so adding that window's
              // origin on the screen turns it into pointer coordinates. Half the width and height
              // then aim at the middle: a cell at 10 that is 80 wide is clicked at 50 from the
              // origin.
              gtk_tree_view_get_cell_area(list, path, gtk_tree_view_get_column(list, 0), &cell);
              x += cell.x + cell.width / 2;
              y += cell.y + cell.height / 2;
              /* A real click through the X server: the popup holds the pointer grab. */
              std::string program = test_program_path("xdotool");
              ASSERT_FALSE(program.empty());
              // With --sync xdotool waits for the pointer to arrive before it goes on to the
              // click.
              TestProcess xdotool = test_spawn({program, "mousemove", "--sync", std::to_string(x),
                                                std::to_string(y), "click", "1"});
              clicked = xdotool.status == 0;
              // The click is handled only while the loop runs; the list closing is the sign that
              // the program has dealt with it. After three seconds the fields are read as they
              // are.
              test_run_until(
                  [&] {
                    gboolean shown = TRUE;
                    g_object_get(p.combo, "popup-shown", &shown, nullptr);
                    return !shown;
                  },
                  3000);
            }
          }
          seen.package = gtk_entry_get_text(p.package);
          seen.command = gtk_entry_get_text(p.command);
          // Closes the list in case the click did not, before Cancel is pressed.
          gtk_combo_box_popdown(p.combo);
          click(d, GTK_RESPONSE_CANCEL);
        },
        seen);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(seen.package, c.fields[0]);
    EXPECT_EQ(seen.command, c.fields[1]);
  }
}

TEST_F(OpenDialog, DialogDestroyedWhileRunningLoadsNothing) {
  Seen seen;
  /* Any use of the destroyed dialog would be reported as a critical. */
  GLogLevelFlags fatal =
      g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  int result = drive(
      [&](GtkDialog *d, DialogParts &p) {
        // A package is typed so that there would be something to load if the end of the dialog
        // were taken for Open.
        gtk_entry_set_text(p.package, "foo");
        gtk_widget_destroy(GTK_WIDGET(d));
      },
      seen);
  // The mask holds for the whole process, so it is put back before any assertion can leave the
  // test.
  g_log_set_always_fatal(fatal);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(test_view_uri(hintor->view), roots.sentinel_url);
}

/* A user's style that keeps combo boxes as menus still gets the rows. */
TEST_F(OpenDialog, MenuAppearanceStillOffersTheRows) {
  // The provider is added for the whole screen and at user priority, above the theme's and the
  // application's own styles, so the dialog's combo box takes it up when it is built.
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: false; }", -1,
                                  nullptr);
  GdkScreen *screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  Seen seen;
  bool menu = false;
  int result = drive(
      [&](GtkDialog *d, DialogParts &p) {
        AtkObject *popup = gtk_combo_box_get_popup_accessible(p.combo);
        // Shows that the style took effect: the popup is now a menu, where the other tests found a
        // tree view.
        menu = popup != nullptr && GTK_IS_MENU(gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)));
        ASSERT_TRUE(pick(p.combo, "foo", "bar"));
        seen.package = gtk_entry_get_text(p.package);
        seen.command = gtk_entry_get_text(p.command);
        click(d, GTK_RESPONSE_OK);
      },
      seen);
  // Removed before the first ASSERT, which could return early and leave the style in force for
  // later tests.
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css));
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(menu);
  EXPECT_EQ(seen.package, "foo");
  EXPECT_EQ(seen.command, "bar");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test_view_uri(hintor->view), page_url("foo/bar.html"));
}

/* Open with an empty package once closed the dialog and loaded nothing,
 * without a word. */
TEST_F(OpenDialog, EmptyPackageIsToldAndTheDialogStays) {
  struct Told {
    int dialogs = 0;
    std::string text, secondary;
    GtkWindow *parent = nullptr;
    bool open_shown_behind = false;
    std::string command_after;
  } told;
  // The sentinel is loaded here by hand because drive does not fit: it reads the two fields of
  // each dialog it is given, and a message dialog has none.
  EXPECT_TRUE(roots.show_sentinel(hintor->view));
  GtkDialog *open = nullptr;
  // The driver is called once for each dialog. The first is the Open page dialog, answered with an
  // empty package; the second is the message this brings up.
  TestDialogDriver driver([&](GtkDialog *dialog) {
    told.dialogs++;
    if (!GTK_IS_MESSAGE_DIALOG(dialog)) {
      open = dialog;
      DialogParts parts = parts_of(dialog);
      gtk_entry_set_text(parts.command, "bar");
      click(dialog, GTK_RESPONSE_OK);
      return;
    }
    // g_object_get hands out copies of string properties, which are freed on leaving the function.
    g_autofree char *text = nullptr, *secondary = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
    told.text = text != nullptr ? text : "";
    told.secondary = secondary != nullptr ? secondary : "";
    told.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    // Read while the message is up, to show that the Open page dialog is still on the screen
    // behind it.
    told.open_shown_behind = open != nullptr && gtk_widget_get_mapped(GTK_WIDGET(open));
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    /* Back in the Open page dialog, which kept what was typed. */
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto *dialog = static_cast<GtkDialog *>(data);
          DialogParts parts = parts_of(dialog);
          static std::string command;
          command = gtk_entry_get_text(parts.command);
          g_object_set_data_full(G_OBJECT(dialog), "command-after", g_strdup(command.c_str()),
                                 g_free);
          // Only the package is filled in now. That foo/bar.html is loaded at the end shows that
          // the command "bar" outlived the message.
          gtk_entry_set_text(parts.package, "foo");
          click(dialog, GTK_RESPONSE_OK);
          return G_SOURCE_REMOVE;
        },
        open);
  });
  int result = hintor_open_dialog(hintor);
  // One Open page dialog and one message; a second message, or the dialog built anew, would make
  // it three or more.
  EXPECT_EQ(told.dialogs, 2);
  EXPECT_EQ(told.text, "Error");
  EXPECT_EQ(told.secondary, "Give the package whose page to open, or pick one from the list.");
  EXPECT_EQ(told.parent, GTK_WINDOW(open));
  EXPECT_TRUE(told.open_shown_behind);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test_view_uri(hintor->view), page_url("foo/bar.html"));
}

namespace {

/* Real key presses through the X server, as the user types them. */
void xdotool(const std::vector<std::string> &args) {
  // The full path found here becomes the first argument. A missing program ends this helper only,
  // not the test that called it.
  g_autofree char *program = g_find_program_in_path("xdotool");
  ASSERT_NE(program, nullptr) << "xdotool is not installed";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  // Success means that the keys were sent, not that the program has handled them, which is why the
  // typing test also waits on KeyReleases.
  EXPECT_EQ(test_spawn(argv).status, 0);
}

// Asks the combo box for its own property, so the answer holds for the list form and the menu form
// alike.
bool popup_shown(GtkComboBox *combo) {
  gboolean shown = FALSE;
  g_object_get(combo, "popup-shown", &shown, nullptr);
  return shown;
}

/* Counts the releases of keys other than modifiers that GTK is handed, while
 * the object lives: a key typed through the X server has reached the program
 * once its release has. */
class KeyReleases {
public:
  // GDK has a single event handler for the whole process, so this takes the place of GTK's own,
  // and only one such object may live at a time.
  KeyReleases() { gdk_event_handler_set(on_event, this, nullptr); }
  ~KeyReleases() {
    // Gives the events back to GTK's normal handling; otherwise GDK would go on calling with a
    // pointer to an object that is gone.
    gdk_event_handler_set(
        +[](GdkEvent *event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  }
  // The handler holds this object's address, so a copy would not be counted into, and its
  // destructor would take the handler away too early.
  KeyReleases(const KeyReleases &) = delete;
  KeyReleases &operator=(const KeyReleases &) = delete;
  int count() const { return count_; }

private:
  static void on_event(GdkEvent *event, gpointer self) {
    // Leaving out modifiers makes the count match the key names: "alt+Down" releases two keys but
    // is one name and counts once.
    if (event->type == GDK_KEY_RELEASE && !event->key.is_modifier)
      static_cast<KeyReleases *>(self)->count_++;
    // Each event must be passed on, counted or not, or no widget would see any input.
    gtk_main_do_event(event);
  }
  int count_ = 0;
};

} // namespace

/* What was typed while the package list was down once went nowhere, so that
 * the field lost it when Escape closed the list. */
TEST_F(OpenDialog, TypedTextSurvivesTheDropDown) {
  struct Step {
    std::vector<std::string> keys; /* xdotool key names */
    bool list_down;                /* afterwards */
    std::string package;           /* afterwards */
  };
  // Each step starts from where the one before it ended. The list opens on "gro" and "ff" makes it
  // "groff"; later three BackSpaces leave "gr", and "off" makes it "groff" again, so deleting is
  // covered as well as adding.
  const Step steps[] = {
      {{"g", "r", "o"}, false, "gro"},
      {{"alt+Down"}, true, "gro"},
      {{"f", "f"}, true, "groff"},
      {{"Escape"}, false, "groff"},
      {{"alt+Down"}, true, "groff"},
      {{"BackSpace", "BackSpace", "BackSpace", "o", "f", "f"}, true, "groff"},
      {{"Escape"}, false, "groff"},
  };
  std::vector<std::string> seen_package;
  std::vector<bool> seen_down;
  bool dialog_stayed = true;
  Seen seen;
  int result = drive(
      [&](GtkDialog *d, DialogParts &p) {
        // The field should have the focus before keys are sent, since they go to whatever window
        // and widget has it. The wait is not checked, and the focus is then set explicitly.
        test_run_until([&] { return gtk_widget_has_focus(GTK_WIDGET(p.package)); }, 3000);
        gtk_widget_grab_focus(GTK_WIDGET(p.package));
        // Created before the first key and gone when this function ends, so GTK's own handler is
        // back before the dialog finishes.
        KeyReleases releases;
        // A running total over all the steps, like the counter it is compared with: 3, 4, 6, 7, 8,
        // 14 and 15.
        int typed = 0;
        for (const Step &step : steps) {
          // The delay leaves 50 ms between the keys, nearer to how a user types than one burst.
          std::vector<std::string> args = {"key", "--delay", "50"};
          args.insert(args.end(), step.keys.begin(), step.keys.end());
          xdotool(args);
          typed += int(step.keys.size());
          EXPECT_TRUE(test_run_until([&] { return releases.count() >= typed; }))
              << "awaited: the release of key " << typed << " in GTK";
          EXPECT_TRUE(test_run_until([&] { return popup_shown(p.combo) == step.list_down; }))
              << "awaited: the list " << (step.list_down ? "down" : "up");
          // A little more time lets a late change to the field or the list show up before both are
          // read.
          test_run_for(150);
          seen_package.push_back(gtk_entry_get_text(p.package));
          seen_down.push_back(popup_shown(p.combo));
          dialog_stayed = dialog_stayed && gtk_widget_get_mapped(GTK_WIDGET(d));
        }
        // Sent with the list closed, so Enter reaches the package field and opens the page.
        xdotool({"key", "Return"});
      },
      seen);
  ASSERT_TRUE(seen.ran);
  // Must hold before the loop below, which indexes the seen values by step.
  ASSERT_EQ(seen_package.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); i++) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(seen_package[i], steps[i].package);
    EXPECT_EQ(seen_down[i], steps[i].list_down);
  }
  EXPECT_TRUE(dialog_stayed);
  EXPECT_EQ(result, 0);
  // No command was typed, so the package that survived all the steps opens at its index page.
  EXPECT_EQ(test_view_uri(hintor->view), page_url("groff/index.html"));
}
