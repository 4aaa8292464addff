/* The find bar on a real page: built once, packed under the page, searching
 * with its options in their own sense and reporting a miss in a dialog. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "findbar.h"
#include "ghtml.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

/* Two matches of "Needle" with different case, far apart on a long page. */
constexpr const char *FINDBAR_PAGE =
    "<html><body><p>first Needle here</p><div style='height:3000px'></div>"
    "<p id='second'>second needle there</p></body></html>";

/* What the find controller of a web view answers, in order: "found N" (the
 * number of matches) or "missed". */
struct FindAnswers {
  /* Holds the controller: a test may destroy its view first. */
  explicit FindAnswers(WebKitWebView *webview)
      : controller(
            WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(webview)))) {
    found = g_signal_connect(controller, "found-text",
                             G_CALLBACK(+[](WebKitFindController *, guint n, FindAnswers *a) {
                               a->said.push_back("found " + std::to_string(n));
                             }),
                             this);
    failed = g_signal_connect(
        controller, "failed-to-find-text",
        G_CALLBACK(+[](WebKitFindController *, FindAnswers *a) { a->said.push_back("missed"); }),
        this);
    counted = g_signal_connect(controller, "counted-matches",
                               G_CALLBACK(+[](WebKitFindController *, guint n, FindAnswers *a) {
                                 a->said.push_back("counted " + std::to_string(n));
                               }),
                               this);
  }
  ~FindAnswers() {
    g_signal_handler_disconnect(controller, found);
    g_signal_handler_disconnect(controller, failed);
    g_signal_handler_disconnect(controller, counted);
    g_object_unref(controller);
  }
  WebKitFindController *controller;
  gulong found = 0, failed = 0, counted = 0;
  std::vector<std::string> said;
};

// The packing that a GtkBox keeps for one child, gathered so that each test can name the part it
// checks.
struct Packing {
  gboolean expand;
  gboolean fill;
  guint padding;
  GtkPackType pack;
};

// Goes through the child's parent, so the child must already sit in a GtkBox.
Packing packing_of(GtkWidget *child) {
  Packing p{};
  gtk_box_query_child_packing(GTK_BOX(gtk_widget_get_parent(child)), child, &p.expand, &p.fill,
                              &p.padding, &p.pack);
  return p;
}

// Answers the stock id, or null when the widget is no image or holds something other than a stock
// icon; EXPECT_STREQ then fails instead of crashing. The string belongs to the image and must not
// be freed.
const char *stock_of(GtkWidget *image) {
  const char *stock = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (GTK_IS_IMAGE(image) && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_STOCK)
    gtk_image_get_stock(GTK_IMAGE(image), const_cast<gchar **>(&stock), nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return stock;
}

// Tests that drive the bar's widgets directly and judge a search by its dialogs. The bar does not
// exist after SetUp: a test opens it with open_with_ctrl_f or tarvel_find before touching the
// find_ widgets.
class FindBar : public HintorWindowTest {
protected:
  void SetUp() override {
    page = tree.file("page.html", FINDBAR_PAGE);
    // Stops here if the window did not come up, so that the load below does not use it.
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
  }

  // Sends the shortcut to the window, not to a widget, and may be called again when the bar
  // already exists.
  void open_with_ctrl_f() {
    ASSERT_TRUE(test_send_key(hintor->window, GDK_KEY_f, GDK_CONTROL_MASK));
    ASSERT_NE(hintor->find_bar, nullptr);
  }

  /* Runs one search as Enter in the entry does; answers how many "Text not
   * found" dialogs it showed. Any dialog is checked and closed. */
  int search(const char *text, bool sensitive, bool backwards, bool wrap) {
    // Text and all three options are set on each call, so no option is left over from the call
    // before. The place in the page does carry over: the same call can find a match once and miss
    // the next time.
    gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), text);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_case), sensitive);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_backwards), backwards);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_wrap), wrap);
    int not_found = 0;
    // The driver must exist before the search starts and outlive the wait, as the dialog opens and
    // has to be closed during that wait.
    TestDialogDriver driver([&](GtkDialog *dialog) {
      EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(dialog));
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(hintor->window));
      // g_object_get hands out a copy of the string, which g_autofree releases on each run of the
      // callback.
      g_autofree char *secondary = nullptr;
      g_object_get(dialog, "secondary-text", &secondary, nullptr);
      EXPECT_STREQ(secondary, "Text not found");
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Error");
      // g_strcmp0 accepts a null string, so a dialog without secondary text fails the check above
      // and is simply not counted.
      if (g_strcmp0(secondary, "Text not found") == 0)
        not_found++;
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    });
    // Emits the entry's "activate" signal, as Enter would, without needing the focus or a key
    // event.
    gtk_widget_activate(hintor->find_entry);
    wait_answered();
    // A dialog with any other text is seen but not counted, so the two numbers differ and the test
    // fails.
    EXPECT_EQ(driver.seen(), not_found);
    return not_found;
  }

  /* The answer comes from the main loop, and a miss's dialog runs inside
   * the iteration that brings it. */
  void wait_answered() {
    // Returns at once when no search is under way, so it must come after the call that starts one.
    EXPECT_TRUE(test_run_until([&] { return !hintor_find_bar_searching(hintor); }));
  }

  std::string page;
};

TEST_F(FindBar, FirstFindBuildsTheBarUnderThePage) {
  EXPECT_EQ(hintor->find_bar, nullptr);
  std::vector<GtkWidget *> before = test_children(hintor->view_box);
  open_with_ctrl_f();

  GtkWidget *bar = hintor->find_bar;
  EXPECT_EQ(gtk_widget_get_parent(bar), hintor->view_box);
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_TRUE(gtk_widget_get_no_show_all(bar));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->find_entry);
  EXPECT_EQ(test_children(hintor->view_box).size(), before.size() + 1);
  Packing bar_packing = packing_of(bar);
  EXPECT_EQ(bar_packing.pack, GTK_PACK_END);
  EXPECT_FALSE(bar_packing.expand);
  EXPECT_FALSE(bar_packing.fill);
  EXPECT_EQ(bar_packing.padding, 0u);
  EXPECT_TRUE(packing_of(hintor->view).expand);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(bar)), GTK_ORIENTATION_HORIZONTAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(bar)), 4);
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(bar)), 4u);

  std::vector<GtkWidget *> kids = test_children(bar);
  ASSERT_EQ(kids.size(), 8u);
  ASSERT_TRUE(GTK_IS_LABEL(kids[0]));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kids[0])), "Text:");
  EXPECT_EQ(kids[1], hintor->find_entry);
  EXPECT_EQ(kids[2], hintor->find_case);
  EXPECT_EQ(kids[3], hintor->find_backwards);
  EXPECT_EQ(kids[4], hintor->find_wrap);
  const char *checks[] = {"Case-sensitive", "Search backwards", "Wrap"};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(checks[i]);
    ASSERT_TRUE(GTK_IS_CHECK_BUTTON(kids[2 + i]));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(kids[2 + i])), checks[i]);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(kids[2 + i])));
  }
  ASSERT_TRUE(GTK_IS_BUTTON(kids[5]));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_TRUE(gtk_button_get_use_stock(GTK_BUTTON(kids[5])));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(kids[5])), "gtk-find");
  EXPECT_STREQ(gtk_entry_get_icon_stock(GTK_ENTRY(hintor->find_entry), GTK_ENTRY_ICON_SECONDARY),
               "gtk-clear");
  G_GNUC_END_IGNORE_DEPRECATIONS
  /* The widgets packed at the end are listed as they stand, from the left. */
  GtkWidget *close = kids[7];
  ASSERT_TRUE(GTK_IS_BUTTON(close));
  EXPECT_EQ(gtk_button_get_relief(GTK_BUTTON(close)), GTK_RELIEF_NONE);
  GtkWidget *image = gtk_button_get_image(GTK_BUTTON(close));
  EXPECT_STREQ(stock_of(image), "gtk-close");
  GtkIconSize size = GTK_ICON_SIZE_INVALID;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_image_get_stock(GTK_IMAGE(image), nullptr, &size);
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_EQ(size, GTK_ICON_SIZE_BUTTON);
  EXPECT_EQ(packing_of(close).pack, GTK_PACK_END);
  /* Left of the close button: the label shown while a search waits. */
  ASSERT_EQ(kids[6], find_bar_status(hintor));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(kids[6])), "Searching...");
  EXPECT_FALSE(gtk_widget_get_visible(kids[6]));
  EXPECT_EQ(packing_of(kids[6]).pack, GTK_PACK_END);
  for (int i = 0; i < 6; i++) {
    Packing p = packing_of(kids[i]);
    EXPECT_EQ(p.pack, GTK_PACK_START) << i;
    EXPECT_FALSE(p.expand) << i;
    EXPECT_TRUE(p.fill) << i;
    EXPECT_EQ(p.padding, (i >= 1 && i <= 4) ? 4u : 0u) << i;
  }
}

TEST_F(FindBar, SecondFindReusesTheBar) {
  open_with_ctrl_f();
  GtkWidget *bar = hintor->find_bar;
  size_t count = test_children(hintor->view_box).size();
  // Takes the focus away from the entry, so that the last check proves the second Ctrl+F moved it
  // back.
  gtk_widget_grab_focus(hintor->view);
  open_with_ctrl_f();
  EXPECT_EQ(hintor->find_bar, bar);
  EXPECT_EQ(test_children(hintor->view_box).size(), count);
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->find_entry);
}

TEST_F(FindBar, ShowAllKeepsAClosedBarHidden) {
  open_with_ctrl_f();
  // The close button is the last child, as FirstFindBuildsTheBarUnderThePage checks.
  GtkWidget *close = test_children(hintor->find_bar).back();
  gtk_button_clicked(GTK_BUTTON(close));
  EXPECT_FALSE(gtk_widget_get_visible(hintor->find_bar));
  gtk_widget_show_all(hintor->window);
  EXPECT_FALSE(gtk_widget_get_visible(hintor->find_bar));
}

TEST_F(FindBar, FoundShowsNoDialogAndMissShowsTextNotFound) {
  open_with_ctrl_f();
  EXPECT_EQ(search("Needle", false, false, false), 0);
  EXPECT_EQ(search("haystack", false, false, false), 1);
  /* The bar stays open with its text. */
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "haystack");
}

// One driver counts across both ways of searching, hence 1 after Enter and 2 after the button.
// Each count is read only after the wait, since the dialog comes with the answer.
TEST_F(FindBar, EnterAndFindButtonSearch) {
  open_with_ctrl_f();
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "haystack");
  {
    TestDialogDriver driver(GTK_RESPONSE_CLOSE);
    ASSERT_TRUE(test_send_key(hintor->find_entry, GDK_KEY_Return));
    wait_answered();
    EXPECT_EQ(driver.seen(), 1);
    gtk_button_clicked(GTK_BUTTON(test_children(hintor->find_bar)[5]));
    wait_answered();
    EXPECT_EQ(driver.seen(), 2);
  }
}

TEST_F(FindBar, EmptyTextDoesNothing) {
  open_with_ctrl_f();
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "");
  TestDialogDriver driver(GTK_RESPONSE_CLOSE);
  ASSERT_TRUE(test_send_key(hintor->find_entry, GDK_KEY_Return));
  gtk_button_clicked(GTK_BUTTON(test_children(hintor->find_bar)[5]));
  // Checked without running a wait first: had Enter or the button started a search, it would still
  // show as waiting here.
  EXPECT_FALSE(hintor_find_bar_searching(hintor));
  EXPECT_EQ(driver.seen(), 0);
}

TEST_F(FindBar, TypingDoesNotSearch) {
  open_with_ctrl_f();
  TestDialogDriver driver(GTK_RESPONSE_CLOSE);
  // None of these letters is in the page's text, so a search started by typing would be a miss and
  // not pass unnoticed as a match.
  for (guint key : {GDK_KEY_q, GDK_KEY_x, GDK_KEY_z})
    ASSERT_TRUE(test_send_key(hintor->find_entry, key));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "qxz");
  EXPECT_EQ(driver.seen(), 0);
}

TEST_F(FindBar, CaseSensitiveInItsOwnSense) {
  open_with_ctrl_f();
  // Wrap is on in all three calls, so the result depends on case alone and not on where the last
  // match was. The page has "Needle" and "needle": "NEEDLE" matches only while case is ignored.
  EXPECT_EQ(search("NEEDLE", false, false, true), 0);
  EXPECT_EQ(search("NEEDLE", true, false, true), 1);
  EXPECT_EQ(search("Needle", true, false, true), 0);
}

// Each call goes on from the match that the one before it left, so the calls cannot be reordered
// or dropped singly.
TEST_F(FindBar, WrapAndBackwardsInTheirOwnSense) {
  open_with_ctrl_f();
  /* Forward from the top: the first match, then the second. */
  EXPECT_EQ(search("needle", false, false, false), 0);
  EXPECT_EQ(search("needle", false, false, false), 0);
  /* From the second, only a wrapping search goes round to the first... */
  EXPECT_EQ(search("needle", false, false, true), 0);
  // Moves on from the first match, reached by wrapping, to the second again.
  EXPECT_EQ(search("needle", false, false, false), 0);
  // Nothing follows the second match and wrap is off, so this is a miss.
  EXPECT_EQ(search("needle", false, false, false), 1);
  /* ...and stays at the end, however often it is asked. */
  EXPECT_EQ(search("needle", false, false, false), 1);

  /* From the second, backwards finds the first, before which there is
   * nothing. */
  EXPECT_EQ(search("needle", false, true, false), 0);
  EXPECT_EQ(search("needle", false, true, false), 1);
  // From the first match, wrapping backwards goes round to the second, so it is found.
  EXPECT_EQ(search("needle", false, true, true), 0);
}

/* The term is highlighted on the page shown, in turn with the searches of
 * the widget: each answer reaches its own search. */
TEST_F(FindBar, HighlightOnThePageShownAnswersNoSearchOfAnother) {
  struct Case {
    const char *term, *text;
    int found;
    std::vector<std::string> said; /* the term's answer, then the text's */
  } const cases[] = {
      {"needle", "haystack", 0, {"found 2", "missed"}},
      {"NEEDLE", "second", 1, {"found 2", "found 1"}},
      {"absent", "first", 1, {"missed", "found 1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.term);
    FindAnswers answers(test_webview(hintor->view));
    ghtml_find_highlight(hintor->view, c.term);
    EXPECT_EQ(ghtml_find(hintor->view, c.text, 0, 0, 0), c.found);
    EXPECT_EQ(answers.said, c.said);
  }
}

/* The term waits for the page asked for, whether it comes from a load, from
 * within the page, or into a web view that is made later; a later term
 * replaces it, and none drops it. */
TEST_F(FindBar, HighlightWaitsForThePageAskedFor) {
  std::string other =
      "file://" + tree.file("other.html", "<p>needle one, needle two; one more</p>");
  std::string shown = "file://" + page;
  struct Case {
    const char *name;
    std::string url; /* asked for before the terms */
    std::vector<const char *> terms;
    bool late; /* into a widget whose web view is made afterwards */
    std::vector<std::string> said;
  } const cases[] = {
      {"another page", other, {"needle"}, false, {"found 2"}},
      /* At an anchor the view keeps its place: a term the page names once is
       * highlighted there, one it names more often is left alone. */
      {"within the page", shown + "#second", {"second"}, false, {"counted 1", "found 1"}},
      {"within the page, two matches", shown + "#second", {"needle"}, false, {"counted 2"}},
      {"replaced", other, {"two", "one"}, false, {"found 2"}},
      {"dropped", other, {"needle", nullptr}, false, {}},
      {"late view", other, {"needle"}, true, {"found 2"}},
      {"late view, replaced", other, {"more", "one"}, true, {"found 2"}},
      {"late view, dropped", other, {"needle", ""}, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget *window = nullptr;
    GtkWidget *view = hintor->view;
    if (c.late) {
      window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      view = ghtml_new_deferred(hintor);
      gtk_container_add(GTK_CONTAINER(window), view);
      gtk_widget_show_all(window);
    } else {
      ASSERT_TRUE(test_load_and_wait(view, shown));
    }
    auto ask = [&] {
      ghtml_load_url(view, c.url.c_str());
      for (const char *term : c.terms)
        ghtml_find_highlight(view, term);
    };
    if (c.late) {
      ask();
      EXPECT_FALSE(ghtml_has_view(view));
      ghtml_create_view(view);
    }
    WebKitWebView *webview = test_webview(view);
    ASSERT_NE(webview, nullptr);
    FindAnswers answers(webview);
    /* A move within the page sends no load events: its end is the view's
     * loading going off. */
    bool ended = false;
    gulong loading = g_signal_connect(webview, "notify::is-loading",
                                      G_CALLBACK(+[](WebKitWebView *w, GParamSpec *, bool *flag) {
                                        *flag = *flag || !webkit_web_view_is_loading(w);
                                      }),
                                      &ended);
    if (!c.late)
      ask();
    EXPECT_TRUE(test_run_until([&] { return ended; })) << "the end of the load asked for";
    g_signal_handler_disconnect(webview, loading);
    EXPECT_EQ(test_view_uri(view), c.url);
    /* At an anchor the term's matches are counted first, which takes a
     * round of its own. */
    if (c.url.find('#') != std::string::npos) {
      EXPECT_TRUE(test_run_until([&] { return answers.said.size() >= c.said.size(); }))
          << "the term's count and search";
    }
    /* A search of the widget's own after it, answered, comes after any
     * answer to the term's. */
    EXPECT_EQ(ghtml_find(view, "there", 0, 0, 1), c.url == other ? 0 : 1);
    std::vector<std::string> said = c.said;
    said.push_back(c.url == other ? "missed" : "found 1");
    EXPECT_EQ(answers.said, said);
    if (window != nullptr)
      gtk_widget_destroy(window);
  }
}

/* Four matches of "author" that differ in case, so that the selection tells
 * which one was found. */
constexpr const char *ORDER_PAGE =
    "<html><body><h1>AUTHOR heading</h1><p>one Author</p><div style='height:2000px'></div>"
    "<p>two author</p><div style='height:2000px'></div><p>three AuThOr</p></body></html>";

class FindOrder : public HintorWindowTest {
protected:
  void SetUp() override {
    std::string page = tree.file("order.html", ORDER_PAGE);
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
    ASSERT_TRUE(xkeys_press(hintor->window, "ctrl+f"));
    ASSERT_NE(hintor->find_bar, nullptr);
  }

  /* The page's selection, as its copy puts it on the clipboard; "" for none. */
  std::string selection() {
    // Puts "-" on the clipboard as a marker, then copies and polls until something else is there.
    // With "AUTHOR" selected the text changes to that; with no selection the marker stays and the
    // answer is "". The clipboard's earlier content is lost.
    GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "-", -1);
    ghtml_copy(hintor->view);
    std::string text = "-";
    // The result is not checked, because running out of time is how an empty selection shows
    // itself.
    test_run_until(
        [&] {
          // Null means the clipboard holds no text; it is read as "", which differs from the
          // marker and ends the polling.
          g_autofree char *now = gtk_clipboard_wait_for_text(clipboard);
          text = now != nullptr ? now : "";
          return text != "-";
        },
        2000);
    return text == "-" ? "" : text;
  }

  /* Presses a key and waits for the answer; says what the page then shows
   * selected, with " (not found)" after a miss's dialog. */
  std::string press(const char *chord) {
    int misses = 0;
    TestDialogDriver driver([&](GtkDialog *dialog) {
      misses++;
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    });
    EXPECT_TRUE(xkeys_press(hintor->window, chord));
    return answered(misses);
  }

  /* Clicks the Find button, as press does with a key. */
  std::string click_find() {
    int misses = 0;
    TestDialogDriver driver([&](GtkDialog *dialog) {
      misses++;
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    });
    gtk_button_clicked(GTK_BUTTON(test_children(hintor->find_bar)[5]));
    return answered(misses);
  }

  std::string answered(const int &misses) {
    EXPECT_TRUE(test_run_until([&] { return !hintor_find_bar_searching(hintor); }));
    std::string shown = selection();
    return misses > 0 ? shown + " (not found)" : shown;
  }

  void set(GtkWidget *check, bool on) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), on);
  }
};

/* Regression: a repeated search started again from the top after a miss,
 * and a new text went on from wherever the last match was. */
TEST_F(FindOrder, EnterWalksTheMatchesInDocumentOrder) {
  ASSERT_TRUE(xkeys_type(hintor->window, "author"));
  // Steps run in order on one page, each from where the last one ended. A repeated text goes on
  // from its match; a changed text starts afresh: after "thre" in the last paragraph, "author"
  // finds "AUTHOR" at the top, and "autho" finds "AUTHO" there again.
  struct Step {
    const char *name;
    bool backwards, wrap;
    const char *text; /* a new text for the entry, or NULL */
    const char *shown;
  } const steps[] = {
      {"first", false, false, nullptr, "AUTHOR"},
      {"second", false, false, nullptr, "Author"},
      {"third", false, false, nullptr, "author"},
      {"last", false, false, nullptr, "AuThOr"},
      {"end", false, false, nullptr, "AuThOr (not found)"},
      {"still the end", false, false, nullptr, "AuThOr (not found)"},
      {"back from the end", true, false, nullptr, "author"},
      {"back", true, false, nullptr, "Author"},
      {"back to the first", true, false, nullptr, "AUTHOR"},
      {"top", true, false, nullptr, "AUTHOR (not found)"},
      {"wrapped to the last", true, true, nullptr, "AuThOr"},
      {"wrapped to the first", false, true, nullptr, "AUTHOR"},
      {"on with wrap", false, true, nullptr, "Author"},
      {"another text", false, false, "thre", "thre"},
      {"new text from the top", false, false, "author", "AUTHOR"},
      {"new text from the top again", false, false, "autho", "AUTHO"},
      {"new text from the bottom, backwards", true, false, "author", "AuThOr"},
      {"case-sensitive is another search", true, false, nullptr, "author"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    set(hintor->find_backwards, step.backwards);
    set(hintor->find_wrap, step.wrap);
    // Without a new text the entry keeps the one from the step before.
    if (step.text != nullptr)
      gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), step.text);
    // This step is picked by its name, so the two strings must stay equal. Case stays on
    // afterwards, so it has to be the last step. Of the four matches only the one in "two author"
    // fits exactly.
    if (std::string(step.name) == "case-sensitive is another search")
      set(hintor->find_case, true);
    EXPECT_EQ(press("Return"), step.shown);
  }
}

/* Regression: a new text typed over the entry's selected text, as a user
 * does, went on from the last match, or from nowhere, and missed: the entry
 * takes the primary selection, and WebKit then keeps a caret where the match
 * was. It is looked for from the top (the bottom, backwards). */
TEST_F(FindOrder, TypedNewTextStartsFromTheTop) {
  std::string page = tree.file("hello.html", "<html><body><p>Hello World and hello again</p>"
                                             "</body></html>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
  struct Step {
    const char *text;
    bool backwards;
    bool button; /* Find rather than Enter */
    const char *shown;
  } const steps[] = {
      {"again", false, false, "again"}, {"Hello", false, false, "Hello"},
      {"again", false, false, "again"}, {"World", false, false, "World"},
      {"again", false, true, "again"},  {"Hello", false, true, "Hello"},
      {"World", false, true, "World"},  {"Hello", true, false, "hello"},
      {"World", true, true, "World"},   {"again", true, false, "again"},
      {"hello", true, true, "hello"},   {"World", false, false, "World"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.text) + (step.backwards ? " backwards" : "") +
                 (step.button ? " by Find" : " by Enter"));
    set(hintor->find_backwards, step.backwards);
    ASSERT_TRUE(xkeys_press(hintor->find_entry, "ctrl+a"));
    ASSERT_TRUE(xkeys_type(hintor->find_entry, step.text));
    ASSERT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), step.text);
    EXPECT_EQ(step.button ? click_find() : press("Return"), step.shown);
  }
}

/* The bar's line under the page: "" when it says nothing. */
std::string bar_says(Hintor *hintor) {
  return gtk_widget_get_visible(find_bar_status(hintor))
             ? gtk_label_get_text(GTK_LABEL(find_bar_status(hintor)))
             : "";
}

TEST_F(FindOrder, F3AndControlGGoForwardsAndShiftBackwards) {
  ASSERT_TRUE(xkeys_type(hintor->window, "author"));
  /* The bar's direction does not change theirs, and the keys work from the
   * page too. At either end they say so in the bar, with no dialog. */
  set(hintor->find_backwards, true);
  ASSERT_TRUE(xkeys_press(hintor->window, "F6"));
  struct Step {
    const char *chord;
    const char *shown;
    const char *said;
  } const steps[] = {
      {"F3", "AUTHOR", ""},       {"F3", "Author", ""},
      {"shift+F3", "AUTHOR", ""}, {"ctrl+g", "Author", ""},
      {"ctrl+g", "author", ""},   {"ctrl+shift+g", "Author", ""},
      {"shift+F3", "AUTHOR", ""}, {"shift+F3", "AUTHOR", "Reached the top of the page"},
      {"F3", "Author", ""},       {"F3", "author", ""},
      {"F3", "AuThOr", ""},       {"ctrl+g", "AuThOr", "Reached the end of the page"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.chord);
    EXPECT_EQ(press(step.chord), step.shown);
    EXPECT_EQ(bar_says(hintor), step.said);
  }
}

/* A text the page does not hold: F3 says so in the bar; Enter keeps its dialog. */
TEST_F(FindOrder, F3ForAnAbsentTextSaysSoInTheBar) {
  ASSERT_TRUE(xkeys_type(hintor->window, "haystack"));
  EXPECT_EQ(press("F3"), "");
  EXPECT_EQ(bar_says(hintor), "Text not found");
  /* A new text clears the bar's word about the old one. */
  ASSERT_TRUE(xkeys_type(hintor->find_entry, "x"));
  EXPECT_EQ(bar_says(hintor), "");
  EXPECT_EQ(press("Return"), " (not found)");
}

TEST_F(FindOrder, F3WithNoTextOpensTheBar) {
  // With no search waiting, Escape closes the bar. Nothing has been typed in this test, so F3
  // finds the entry empty.
  ASSERT_TRUE(xkeys_press(hintor->window, "Escape"));
  ASSERT_FALSE(gtk_widget_get_visible(hintor->find_bar));
  ASSERT_TRUE(xkeys_press(hintor->window, "F3"));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->find_entry);
  EXPECT_FALSE(hintor_find_bar_searching(hintor));
}

TEST_F(FindBar, ClearIconEmptiesAndKeepsTheBar) {
  open_with_ctrl_f();
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "needle");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_wrap), TRUE);
  TestDialogDriver driver(GTK_RESPONSE_CLOSE);
  // The signal carries the event of the click, so one is made by hand with the left button. It
  // belongs to the test and is freed after the emission.
  GdkEvent *event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.button = 1;
  g_signal_emit_by_name(hintor->find_entry, "icon-release", GTK_ENTRY_ICON_SECONDARY, event);
  gdk_event_free(event);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "");
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  // The icon clears the text only; the options stay as they were.
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hintor->find_wrap)));
  EXPECT_EQ(driver.seen(), 0);
}

TEST_F(FindBar, CloseHidesAndFindShowsTheSameState) {
  open_with_ctrl_f();
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "kept");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_case), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hintor->find_backwards), TRUE);
  gtk_button_clicked(GTK_BUTTON(test_children(hintor->find_bar).back()));
  EXPECT_FALSE(gtk_widget_get_visible(hintor->find_bar));
  // The entry is not hidden itself, but it is unmapped along with the bar around it.
  EXPECT_FALSE(gtk_widget_get_mapped(hintor->find_entry));

  // Reopens the bar through the menu, a different way from the Ctrl+F that built it.
  GtkWidget *item = test_menu_item(hintor->menubar, "_Edit", "_Find");
  ASSERT_NE(item, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->find_bar));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "kept");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hintor->find_case)));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hintor->find_backwards)));
  // Wrap was not switched on above, so the options come back as they were and not simply all on.
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hintor->find_wrap)));
}

TEST_F(FindBar, HostFindFillsAndShowsWithoutSearching) {
  TestDialogDriver driver(GTK_RESPONSE_CLOSE);
  // Called before any Ctrl+F, so the call has to build the bar itself.
  tarvel_find(hintor, "haystack");
  ASSERT_NE(hintor->find_bar, nullptr);
  GtkWidget *bar = hintor->find_bar;
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "haystack");
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->find_entry);

  gtk_widget_hide(bar);
  // A null text shows the hidden bar again and leaves the entry's text alone.
  tarvel_find(hintor, nullptr);
  EXPECT_EQ(hintor->find_bar, bar);
  EXPECT_TRUE(gtk_widget_get_visible(bar));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->find_entry)), "haystack");
  // An answer comes from the main loop, so the loop has to run for a while before the absence of a
  // dialog means anything. "haystack" is not on the page, so a search would have shown one.
  test_run_for(200);
  EXPECT_EQ(driver.seen(), 0);
}

TEST_F(FindBar, HostFindOnABlankRecordDoesNothing) {
  // A record made here and not by the fixture, so the test deletes it itself.
  Hintor *blank = tarvel_new(nullptr);
  ASSERT_NE(blank, nullptr);
  tarvel_find(blank, "text");
  EXPECT_EQ(blank->find_bar, nullptr);
  tarvel_delete(blank);
}

} // namespace
