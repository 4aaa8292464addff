/* The host functions the web view calls on the help window: the blank record,
 * the title, the two question dialogs and the requests passed to the view. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <webkit2/webkit2.h>

#include "dialogs.h"
#include "ghtml.h"
#include "ghtml_record.h"
#include "window_fixture.h"

namespace {

using Host = HintorWindowTest;

/* The question dialog's fixed parts, checked on every dialog a test answers. */
void expect_question(GtkDialog *dialog, Hintor *hintor, const char *message) {
  // Comes first because the properties read below belong to message dialogs. An ASSERT in a helper
  // leaves the helper alone; the calling test goes on.
  ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(dialog));
  // Starts at a type other than the expected one, so a value that was not filled in fails the
  // check.
  GtkMessageType type = GTK_MESSAGE_OTHER;
  // g_object_get hands out copies of string properties, which g_autofree releases when the helper
  // returns.
  g_autofree char *text = nullptr;
  g_autofree char *secondary = nullptr;
  g_object_get(dialog, "message-type", &type, "text", &text, "secondary-text", &secondary, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
  EXPECT_STREQ(text, "Question");
  EXPECT_STREQ(secondary, message);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Question");
  // Without a record there is no window to sit over, so the parent must be null and not some other
  // window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)),
            hintor != nullptr ? GTK_WINDOW(hintor->window) : nullptr);
  EXPECT_TRUE(gtk_window_get_destroy_with_parent(GTK_WINDOW(dialog)));
}

/* The button of the dialog's action area that gives the response. */
GtkWidget *dialog_button(GtkDialog *dialog, int response) {
  // Gives null when the dialog has no such button, which the tests use to check that a button
  // exists.
  return gtk_dialog_get_widget_for_response(dialog, response);
}

// Looks at the direct children of the content area and no deeper, and gives null when none is an
// entry. With several entries the last would win.
GtkWidget *prompt_entry(GtkDialog *dialog) {
  GtkWidget *found = nullptr;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
  for (GList *l = kids; l != nullptr; l = l->next)
    if (GTK_IS_ENTRY(l->data))
      found = GTK_WIDGET(l->data);
  // Frees the list cells; the widgets still belong to the dialog, so the returned entry is
  // borrowed.
  g_list_free(kids);
  return found;
}

/* Windows on screen, menus and tooltips aside. */
int shown_windows() {
  // Each comparison adds 0 or 1. Menus and tooltips are popup windows and fail the type test, and
  // a hidden window does not count.
  int n = 0;
  for (GtkWindow *window : test_toplevels())
    n += gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
         gtk_widget_get_visible(GTK_WIDGET(window));
  return n;
}

TEST(HostBlank, NewGivesABlankRecordWithoutView) {
  // The address is given but must leave no trace: no view, no window and no stored field.
  Hintor *blank = tarvel_new("file:///nowhere.html");
  ASSERT_NE(blank, nullptr);
  Hintor zero;
  // Clears padding as well as fields, since memcmp compares the whole struct byte by byte. A field
  // added to the record is covered without a change here.
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(blank, &zero, sizeof zero), 0);
  EXPECT_EQ(tarvel_get_view(blank), nullptr);
  EXPECT_EQ(shown_windows(), 0);
  tarvel_delete(blank);
}

TEST(HostBlank, EveryRequestAcceptsABlankRecord) {
  // In this record the window, view and menu pointers are null, so a request that used one of them
  // without a check would crash here.
  Hintor *blank = tarvel_new(nullptr);
  ASSERT_NE(blank, nullptr);
  tarvel_set_favicon(blank, nullptr);
  tarvel_set_fullscreen(blank, 1);
  tarvel_set_fullscreen(blank, 0);
  tarvel_set_location(blank, "file:///x");
  tarvel_set_progress(blank, 0.5);
  tarvel_set_security(blank, 1);
  tarvel_set_status(blank, "status");
  tarvel_set_title(blank, "title");
  tarvel_resize(blank, 10, 10);
  tarvel_show_console(blank);
  tarvel_show_location(blank, 1);
  tarvel_show_menubar(blank, 1);
  tarvel_show_statusbar(blank, 0);
  tarvel_show_toolbar(blank, 1);
  tarvel_show_window(blank, 1);
  tarvel_copy(blank);
  /* No view to save from: the failure is told by the result, with no dialog. */
  EXPECT_EQ(tarvel_download(blank, "file:///x", nullptr), -1);
  // Naming the target file does not help: without a view there is nothing to download with, so the
  // answer is again -1.
  EXPECT_EQ(tarvel_download(blank, "file:///x", "/tmp/x"), -1);
  EXPECT_EQ(tarvel_load_failed(blank, "file:///x", "gone"), 0);
  EXPECT_EQ(tarvel_go_back(blank), 0);
  EXPECT_EQ(tarvel_go_forward(blank), 0);
  tarvel_open(blank, "file:///x");
  tarvel_open_tab(blank, "file:///x");
  tarvel_print(blank);
  tarvel_refresh(blank);
  tarvel_save_dialog(blank);
  tarvel_select_all(blank);
  tarvel_view_source(blank);
  Hintor zero;
  memset(&zero, 0, sizeof zero);
  // A request must not store its arguments either; the status, title and full screen calls above
  // would show up here as bytes that are not zero.
  EXPECT_EQ(memcmp(blank, &zero, sizeof zero), 0);
  EXPECT_EQ(shown_windows(), 0);
  tarvel_delete(blank);
}

TEST_F(Host, GetViewGivesTheWindowsView) {
  EXPECT_EQ(tarvel_get_view(hintor), hintor->view);
}

TEST_F(Host, NoEffectRequestsChangeNothing) {
  // Copied, because the string GTK returns belongs to the window and would be gone after a title
  // change.
  std::string title = gtk_window_get_title(GTK_WINDOW(hintor->window));
  // A shallow copy: comparing it later shows changed fields or replaced pointers, but not changes
  // inside the widgets. That is why the title, visibility, address and window count are checked
  // apart.
  Hintor before = *hintor;
  tarvel_set_favicon(hintor, nullptr);
  tarvel_set_location(hintor, "file:///x");
  tarvel_set_progress(hintor, 1.0);
  tarvel_set_security(hintor, 2);
  tarvel_set_status(hintor, "Connecting...");
  tarvel_show_console(hintor);
  tarvel_show_location(hintor, 0);
  // Asks for hiding, where the menu bar is visible beforehand, so a request that took effect would
  // show.
  tarvel_show_menubar(hintor, 0);
  tarvel_show_statusbar(hintor, 0);
  tarvel_show_toolbar(hintor, 0);
  tarvel_show_window(hintor, 0);
  tarvel_open(hintor, "file:///x");
  tarvel_open_tab(hintor, "file:///x");
  /* No page yet: no source to show. */
  tarvel_view_source(hintor);
  EXPECT_EQ(memcmp(&before, hintor, sizeof before), 0);
  EXPECT_EQ(title, gtk_window_get_title(GTK_WINDOW(hintor->window)));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->menubar));
  EXPECT_TRUE(gtk_widget_get_visible(hintor->window));
  // The two open requests gave an address, yet neither the view nor a new window may take it.
  EXPECT_EQ(test_view_uri(hintor->view), "");
  EXPECT_EQ(shown_windows(), 1);
}

/* Saving asks where, in a file chooser over the window; a download that the
 * caller names needs none. */
TEST_F(Host, DownloadAndSaveDialogAskWhere) {
  // Plain text, so that the saved file can be compared with these exact words.
  std::string source = tree.file("pages/source.txt", "saved words");
  std::string source_url = "file://" + source;
  ASSERT_TRUE(test_load_and_wait(hintor->view, source_url));
  // What the dialogs showed, filled in by the driver. Count, title and parent come from file
  // choosers, while error comes from message dialogs, so a failure report does not raise the
  // count.
  struct Asked {
    int count = 0;
    std::string title;
    GtkWindow *parent = nullptr;
    std::string error;
  } asked;
  // Written before TestDownloadDir is given the folder's path, so the folder already exists with a
  // file in it.
  tree.file("downloads/already-there.txt", "here before");
  TestDownloadDir downloads(tree.path("downloads"));
  // Stays in place to the end of the test, because the report of the failed download comes long
  // after the call that started it. Both kinds of dialog must be answered here, and message
  // dialogs are sorted out first.
  TestDialogDriver driver([&](GtkDialog *dialog) {
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
      g_autofree char *secondary = nullptr;
      g_object_get(dialog, "secondary-text", &secondary, nullptr);
      asked.error = secondary != nullptr ? secondary : "";
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
      return;
    }
    asked.count++;
    asked.title = gtk_window_get_title(GTK_WINDOW(dialog));
    asked.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    EXPECT_TRUE(GTK_IS_FILE_CHOOSER(dialog));
    // Lets the chooser finish its listing before it is cancelled.
    EXPECT_TRUE(dialog_wait_chooser_listed(dialog));
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  });
  // Cancelling the chooser counts as no download, hence -1.
  EXPECT_EQ(tarvel_download(hintor, source_url.c_str(), nullptr), -1);
  EXPECT_EQ(asked.count, 1);
  EXPECT_EQ(asked.title, "Save as");
  EXPECT_EQ(asked.parent, GTK_WINDOW(hintor->window));
  tarvel_save_dialog(hintor);
  EXPECT_EQ(asked.count, 2);
  EXPECT_EQ(asked.title, "Save page as");
  // A missing address is turned down before the chooser opens, so the count stays at 2.
  EXPECT_EQ(tarvel_download(hintor, nullptr, nullptr), -1);
  EXPECT_EQ(asked.count, 2) << "no address, no question";

  /* A download the caller names starts at once and ends in the file. */
  std::string named = tree.path("named.txt");
  // The 0 tells that the download has started, not that the file is complete, so the content is
  // polled below.
  EXPECT_EQ(tarvel_download(hintor, source_url.c_str(), named.c_str()), 0);
  EXPECT_EQ(asked.count, 2);
  // A file that cannot be read yet gives an empty text, which lets the poll go on until the words
  // are there.
  auto content = [](const std::string &path) {
    g_autofree char *text = nullptr;
    return g_file_get_contents(path.c_str(), &text, nullptr, nullptr) ? std::string(text) : "";
  };
  EXPECT_TRUE(test_run_until([&] { return content(named) == "saved words"; }));
  /* One that fails on the way says so. */
  std::string nowhere = tree.path("no/such/dir/named.txt");
  // The missing folder does not show in the result, which is 0 as for a good path; the failure
  // comes later as a message dialog.
  EXPECT_EQ(tarvel_download(hintor, source_url.c_str(), nowhere.c_str()), 0);
  EXPECT_TRUE(test_run_until([&] { return !asked.error.empty(); }));
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  // The reason after the colon is left open.
  EXPECT_EQ(asked.error.rfind(source_url + " could not be saved: ", 0), 0u) << asked.error;
  EXPECT_EQ(asked.count, 2);
}

TEST_F(Host, SetTitle) {
  // A null title drops the separator, while an empty one keeps it: null gives "Help browser" and
  // "" gives "Help browser - ".
  struct Case {
    const char *title;
    const char *expected;
  } cases[] = {
      {"A page", "Help browser - A page"},
      {nullptr, "Help browser"},
      {"", "Help browser - "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title != nullptr ? c.title : "(null)");
    // The cases share one window, so the null case also shows that the earlier page title is taken
    // away.
    tarvel_set_title(hintor, c.title);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(hintor->window)), c.expected);
  }
}

TEST_F(Host, ConfirmAnswers) {
  // The result tells whether the question was answered, and the answer tells how: Yes gives 0 and
  // 1, No gives 0 and 0, and closing the window gives 1 with the answer unwritten.
  struct Case {
    const char *name;
    int response;
    int result;
    int answer; /* -1: left untouched */
  } cases[] = {
      {"Yes", GTK_RESPONSE_YES, 0, 1},
      {"No", GTK_RESPONSE_NO, 0, 0},
      {"window closed", GTK_RESPONSE_DELETE_EVENT, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDialogDriver driver([&](GtkDialog *dialog) {
      expect_question(dialog, hintor, "Go on?");
      ASSERT_NE(dialog_button(dialog, GTK_RESPONSE_YES), nullptr);
      ASSERT_NE(dialog_button(dialog, GTK_RESPONSE_NO), nullptr);
      if (c.response == GTK_RESPONSE_DELETE_EVENT)
        gtk_window_close(GTK_WINDOW(dialog)); /* as the window manager's close does */
      else
        gtk_button_clicked(GTK_BUTTON(dialog_button(dialog, c.response)));
    });
    // Starts at -1, which is neither Yes nor No, so an answer left alone can be told from No.
    int answer = -1;
    // The answer is ready when the call returns, so the driver that presses the button must be set
    // up before it.
    EXPECT_EQ(tarvel_confirm(hintor, "Go on?", &answer), c.result);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(driver.seen(), 1);
  }
}

TEST(HostQuestion, ConfirmWithoutARecordHasNoParent) {
  TestDialogDriver driver([&](GtkDialog *dialog) {
    expect_question(dialog, nullptr, "Alone?");
    gtk_button_clicked(GTK_BUTTON(dialog_button(dialog, GTK_RESPONSE_YES)));
  });
  // Starts at 0, so the 1 expected below can come from the Yes button alone.
  int answer = 0;
  EXPECT_EQ(tarvel_confirm(nullptr, "Alone?", &answer), 0);
  EXPECT_EQ(answer, 1);
}

TEST_F(Host, PromptAnswers) {
  // OK gives 0 and a string, even an empty one for an entry without text. Cancel and closing give
  // 1 and no string, whatever was typed.
  struct Case {
    const char *initial;
    const char *typed; /* nullptr: leave the entry as it starts */
    int response;
    int result;
    const char *answer; /* nullptr: left untouched */
  } cases[] = {
      {"start", nullptr, GTK_RESPONSE_OK, 0, "start"},
      {"start", "typed text", GTK_RESPONSE_OK, 0, "typed text"},
      {nullptr, nullptr, GTK_RESPONSE_OK, 0, ""},
      {"start", "", GTK_RESPONSE_OK, 0, ""},
      {"start", "typed", GTK_RESPONSE_CANCEL, 1, nullptr},
      {"start", "typed", GTK_RESPONSE_DELETE_EVENT, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.initial != nullptr ? c.initial : "(null)") + "/" +
                 (c.typed != nullptr ? c.typed : "-") + "/" + std::to_string(c.response));
    TestDialogDriver driver([&](GtkDialog *dialog) {
      expect_question(dialog, hintor, "Name?");
      GtkWidget *entry = prompt_entry(dialog);
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(gtk_widget_get_visible(entry));
      // A null initial text must show as an empty entry.
      EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), c.initial != nullptr ? c.initial : "");
      ASSERT_NE(dialog_button(dialog, GTK_RESPONSE_OK), nullptr);
      ASSERT_NE(dialog_button(dialog, GTK_RESPONSE_CANCEL), nullptr);
      // An empty typed text differs from null: it clears "start" from the entry, so the answer is
      // "" and not "start".
      if (c.typed != nullptr)
        gtk_entry_set_text(GTK_ENTRY(entry), c.typed);
      if (c.response == GTK_RESPONSE_DELETE_EVENT)
        gtk_window_close(GTK_WINDOW(dialog));
      else
        gtk_button_clicked(GTK_BUTTON(dialog_button(dialog, c.response)));
    });
    // The address of this array marks an unwritten answer: after a cancelled prompt the pointer
    // must still be the same one, which a comparison of text could not prove.
    char untouched[] = "untouched";
    char *answer = untouched;
    EXPECT_EQ(tarvel_prompt(hintor, "Name?", c.initial, &answer), c.result);
    if (c.answer == nullptr) {
      EXPECT_EQ(answer, untouched);
    } else {
      // Ends the test before g_free could be handed the local array. A written answer is a new
      // string that the caller frees.
      ASSERT_NE(answer, untouched);
      EXPECT_STREQ(answer, c.answer);
      g_free(answer);
    }
    EXPECT_EQ(driver.seen(), 1);
  }
}

TEST_F(Host, PromptIgnoresEnterInItsEntry) {
  int activated = 0;
  int responses = 0;
  TestDialogDriver driver([&](GtkDialog *dialog) {
    GtkWidget *entry = prompt_entry(dialog);
    ASSERT_NE(entry, nullptr);
    // The swapped form passes the counter as the first argument, so one parameter is enough. The
    // plus sign turns the lambda into a function pointer, which the cast in G_CALLBACK needs.
    g_signal_connect_swapped(entry, "activate", G_CALLBACK(+[](int *n) { (*n)++; }), &activated);
    g_signal_connect_swapped(dialog, "response", G_CALLBACK(+[](int *n) { (*n)++; }), &responses);
    gtk_widget_grab_focus(entry);
    gtk_entry_set_text(GTK_ENTRY(entry), "kept");
    EXPECT_TRUE(test_send_key(entry, GDK_KEY_Return));
    // The key did reach the entry, so the zero responses on the next line mean that Enter was
    // ignored and not that it was lost.
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(responses, 0);
    gtk_button_clicked(GTK_BUTTON(dialog_button(dialog, GTK_RESPONSE_OK)));
  });
  char *answer = nullptr;
  EXPECT_EQ(tarvel_prompt(hintor, "Name?", nullptr, &answer), 0);
  EXPECT_STREQ(answer, "kept");
  // The single response is the one from the OK button.
  EXPECT_EQ(responses, 1);
  g_free(answer);
}

TEST_F(Host, HistoryRequestsReachTheView) {
  std::string first = tree.file("first.html", "<html><body>first</body></html>");
  std::string second = tree.file("second.html", "<html><body>second</body></html>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + first));
  // A first page has nothing on either side, so both steps are refused with 0.
  EXPECT_EQ(tarvel_go_back(hintor), 0);
  EXPECT_EQ(tarvel_go_forward(hintor), 0);
  ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + second));

  EXPECT_EQ(tarvel_go_back(hintor), 1);
  // The step is accepted at once but the page changes later, so the address is polled. The forward
  // state gets a wait of its own before it is used, since it need not change at the same moment.
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == "file://" + first; }));
  ASSERT_TRUE(test_run_until([&] { return ghtml_can_go_forward(hintor->view) == 1; }));
  EXPECT_EQ(tarvel_go_forward(hintor), 1);
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == "file://" + second; }));
}

TEST_F(Host, RefreshLoadsThePageAgain) {
  std::string page = tree.file("page.html", "<html><body>one</body></html>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
  WebKitWebView *webview = test_webview(hintor->view);
  int finished = 0;
  // Connected after the first load has ended, so the count covers the refresh alone.
  gulong handler = g_signal_connect(webview, "load-changed",
                                    G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, int *n) {
                                      if (event == WEBKIT_LOAD_FINISHED)
                                        (*n)++;
                                    }),
                                    &finished);
  tarvel_refresh(hintor);
  EXPECT_TRUE(test_run_until([&] { return finished == 1; }));
  // The handler holds the address of a local variable, so it must be gone before the test returns.
  g_signal_handler_disconnect(webview, handler);
  EXPECT_EQ(test_view_uri(hintor->view), "file://" + page);
}

TEST_F(Host, SelectAllAndCopyReachThePage) {
  std::string page = tree.file("page.html", "<html><body><p>host copy text</p></body></html>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Puts known text in the clipboard, so words left from elsewhere cannot pass for a copy.
  gtk_clipboard_set_text(clipboard, "before", -1);
  tarvel_select_all(hintor);
  std::string text;
  // Copies again on each poll, because the selection and the clipboard are filled by WebKit after
  // the calls have returned, and one early copy could find nothing selected. The last text is kept
  // for the failure message.
  auto copied = [&] {
    tarvel_copy(hintor);
    g_autofree char *now = gtk_clipboard_wait_for_text(clipboard);
    text = now != nullptr ? now : "";
    return text.find("host copy text") != std::string::npos;
  };
  EXPECT_TRUE(test_run_until(copied)) << text;
}

TEST_F(Host, ResizeResizesTheWindow) {
  tarvel_resize(hintor, 640, 480);
  int width = 0, height = 0;
  // The window system decides when a resize takes effect, so the size is polled. Width and height
  // live outside the lambda so that a failure can print the last size seen.
  EXPECT_TRUE(test_run_until([&] {
    gtk_window_get_size(GTK_WINDOW(hintor->window), &width, &height);
    return width == 640 && height == 480;
  })) << width
      << "x" << height;
}

} // namespace
