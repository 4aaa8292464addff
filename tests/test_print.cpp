/* Printing the page through GTK's print dialog, to a PDF file with the
 * "Print to File" printer, which needs no print server. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <gtk/gtkunixprint.h>

#include "ghtml.h"
#include "window_fixture.h"
#include "xkeys.h"

namespace {

// Prints a small titled page from the key, the menu and the host call, then checks a cancelled
// dialog and a file that cannot be written. SetUp loads the page. Each test gives a
// TestDialogDriver a callback to answer(), which responds to the dialog and notes what it saw in
// an Answerer. The tests read that record once the print call returns, and pdf_text() polls for
// the file.
constexpr const char *PRINT_PAGE =
    "<html><head><title>ls(1)</title></head><body><p>printable words here</p></body></html>";
constexpr const char *PRINT_TO_FILE = "Print to File";

class Print : public HintorWindowTest {
protected:
  void SetUp() override {
    std::string page = tree.file("page.html", PRINT_PAGE);
    // A fatal failure inside a called function returns from that function alone, so the macro is
    // what stops SetUp before it uses hintor.
    ASSERT_NO_FATAL_FAILURE(HintorWindowTest::SetUp());
    ASSERT_TRUE(test_load_and_wait(hintor->view, "file://" + page));
    // Waited for apart from the load, because the parent_title check later compares with this
    // exact window title.
    ASSERT_TRUE(test_run_until([&] {
      return g_strcmp0(gtk_window_get_title(GTK_WINDOW(hintor->window)), "Help browser - ls(1)") ==
             0;
    }));
  }

  /* Answers the print dialog as a user does who picks "Print to File" and a
   * file name, and counts every other dialog it closes. */
  struct Answerer {
    std::string pdf;
    bool print = true;
    int print_dialogs = 0;
    std::string parent_title;
    std::vector<std::string> messages;
  };

  static void answer(Answerer &a, GtkDialog *dialog) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(dialog)) {
      g_autofree char *secondary = nullptr;
      if (GTK_IS_MESSAGE_DIALOG(dialog))
        g_object_get(dialog, "secondary-text", &secondary, nullptr);
      // An entry is added even without a secondary text, so an empty list proves that no other
      // dialog was closed.
      a.messages.push_back(secondary != nullptr ? secondary : "");
      gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
      return;
    }
    a.print_dialogs++;
    GtkWindow *parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    a.parent_title = parent != nullptr ? gtk_window_get_title(parent) : "";
    if (!a.print) {
      gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
      return;
    }
    GtkPrintUnixDialog *print = GTK_PRINT_UNIX_DIALOG(dialog);
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, PRINT_TO_FILE);
    g_autofree char *uri = g_filename_to_uri(a.pdf.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // The settings only name the wanted printer; the wait below lets the dialog list it and select
    // it before OK is sent.
    gtk_print_unix_dialog_set_settings(print, settings);
    /* The dialog finds its printers from the main loop. */
    EXPECT_TRUE(test_run_until([&] {
      GtkPrinter *printer = gtk_print_unix_dialog_get_selected_printer(print);
      return printer != nullptr && g_strcmp0(gtk_printer_get_name(printer), PRINT_TO_FILE) == 0;
    }));
    // Reached even if the wait failed, since EXPECT does not return, so the dialog is still
    // answered.
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  }

  /* The text of the PDF once it is written whole; "" when none came. */
  std::string pdf_text(const std::string &pdf, int timeout_ms = 20000) {
    std::string text;
    test_run_until(
        [&] {
          // The file may exist before it is complete, so pdftotext runs again on each poll until
          // the phrase from PRINT_PAGE appears. After a timeout the last text read is returned,
          // and the caller's own search for the phrase fails.
          if (!g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS))
            return false;
          text = test_spawn({"/usr/bin/pdftotext", pdf, "-"}).out;
          return text.find("printable words here") != std::string::npos;
        },
        timeout_ms);
    return text;
  }
};

TEST_F(Print, EveryWayToPrintWritesThePage) {
  struct Way {
    const char *name;
    std::function<void()> print;
  } const ways[] = {
      /* The dialog runs, and is answered, before the key is up. */
      {"ctrl_p", [&] { EXPECT_TRUE(xkeys_press(hintor->window, "ctrl+p", 60000)); }},
      {"menu",
       [&] {
         GtkWidget *item = test_menu_item(hintor->menubar, "_File", "_Print...");
         // This returns from the lambda only; the test goes on, and the count of print dialogs
         // then fails too.
         ASSERT_NE(item, nullptr);
         gtk_menu_item_activate(GTK_MENU_ITEM(item));
       }},
      {"host", [&] { tarvel_print(hintor); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    Answerer a;
    a.pdf = tree.path(std::string(way.name) + ".pdf");
    TestDialogDriver driver([&](GtkDialog *dialog) { answer(a, dialog); });
    way.print();
    EXPECT_EQ(a.print_dialogs, 1);
    EXPECT_EQ(a.parent_title, "Help browser - ls(1)");
    EXPECT_NE(pdf_text(a.pdf).find("printable words here"), std::string::npos);
    // Checked after the wait for the PDF, so an error dialog that comes up meanwhile is counted.
    EXPECT_TRUE(a.messages.empty());
  }
}

TEST_F(Print, CancelPrintsNothing) {
  Answerer a;
  a.pdf = tree.path("cancelled.pdf");
  a.print = false;
  TestDialogDriver driver([&](GtkDialog *dialog) { answer(a, dialog); });
  ghtml_print(hintor->view);
  EXPECT_EQ(a.print_dialogs, 1);
  // A file that must not appear gives no event to wait for, so the main loop gets a second in
  // which to write one.
  test_run_for(1000);
  EXPECT_FALSE(g_file_test(a.pdf.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(a.messages.empty());
}

TEST_F(Print, AFailureIsReported) {
  Answerer a;
  a.pdf = tree.path("missing/directory/page.pdf");
  TestDialogDriver driver([&](GtkDialog *dialog) { answer(a, dialog); });
  ghtml_print(hintor->view);
  EXPECT_EQ(a.print_dialogs, 1);
  // The directory does not exist, and the error may come after ghtml_print() has returned, so it
  // is waited for.
  ASSERT_TRUE(test_run_until([&] { return !a.messages.empty(); }, 20000));
  EXPECT_TRUE(g_str_has_prefix(a.messages[0].c_str(), "The page could not be printed: "))
      << a.messages[0];
}

} // namespace
