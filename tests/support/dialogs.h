/* Answers modal dialogs from inside their nested main loop while the code
 * under test runs them; the tests and the benchmarks share it. */
#ifndef HINTOR_TEST_DIALOGS_H
#define HINTOR_TEST_DIALOGS_H

#include <functional>
#include <string>

#include <gtk/gtk.h>

/* How often the driver looks for a new dialog, when not told otherwise. */
constexpr int DIALOGS_POLL_MS = 10;

/* While the object lives, every new mapped GtkDialog among the toplevels is
 * handed once to answer(), which must respond to it, close it or leave it
 * be. The dialog is kept alive until answer() returns. */
class TestDialogDriver {
public:
  explicit TestDialogDriver(std::function<void(GtkDialog *)> answer, int poll_ms = DIALOGS_POLL_MS,
                            int priority = G_PRIORITY_DEFAULT);
  /* Answers every dialog with the response, as dialog_respond() gives it. */
  explicit TestDialogDriver(int response);
  ~TestDialogDriver();
  TestDialogDriver(const TestDialogDriver &) = delete;
  TestDialogDriver &operator=(const TestDialogDriver &) = delete;

  /* How many dialogs answer() was given. */
  int seen() const { return seen_; }

private:
  static gboolean on_tick(gpointer self);
  std::function<void(GtkDialog *)> answer_;
  int seen_ = 0;
  guint timer_ = 0;
};

/* Gives the dialog the response; GTK_RESPONSE_DELETE_EVENT closes it the way
 * the window manager does. */
void dialog_respond(GtkDialog *dialog, int response);
/* Closes a dialog the way the window manager does. */
void dialog_close_by_window_manager(GtkDialog *dialog);

/* Points the user's download folder, where a save dialog opens, at dir for
 * the life of the object, through $XDG_CONFIG_HOME/user-dirs.dirs. */
class TestDownloadDir {
public:
  explicit TestDownloadDir(const std::string &dir);
  ~TestDownloadDir();
  TestDownloadDir(const TestDownloadDir &) = delete;
  TestDownloadDir &operator=(const TestDownloadDir &) = delete;
};

/* Waits until a file chooser lists at least that many files of its folder.
 * GTK loses the error of a listing that it cancels, so a chooser answered
 * before its listing is done leaks; answer it after this. */
bool dialog_wait_chooser_listed(GtkDialog *dialog, int files = 1, int timeout_ms = 10000);

/* What a message dialog showed. */
struct SeenDialog {
  bool seen = false;
  std::string title;
  std::string text;
  std::string secondary;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  GtkWindow *transient_for = nullptr;
  bool destroy_with_parent = false;
};

/* An answer for TestDialogDriver that records the dialog into seen, then
 * gives it the response. */
std::function<void(GtkDialog *)> dialog_record(SeenDialog *seen, int response);

#endif
