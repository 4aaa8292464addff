/* Helpers shared by the tests and the benchmarks: main-loop waits, scratch
 * directory trees, page loads in the real web view, key presses and the
 * widgets a test looks for. */
#ifndef HINTOR_TEST_SUPPORT_H
#define HINTOR_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "dialogs.h"
#include "hintor.h"

/* Waits end on the awaited event; their bounds are only there to end a run
 * that would hang, and are stretched this much so that a loaded two-core
 * machine (or a sanitizer build, several times slower) never reaches them. */
constexpr unsigned TEST_WAIT_SCALE = 4;

/* Runs the default main context until done() holds or timeout_ms passes;
 * answers done() at the end. */
bool test_run_until(const std::function<bool()> &done, int timeout_ms = 10000);
/* Runs the main context for a while, for work that has no end to wait for. */
void test_run_for(int ms);
/* Runs gtk_main as the program does, quitting it after timeout_ms should
 * nothing else; false when it had to. */
bool test_run_main(int timeout_ms = 10000);

/* Runs the whole program as main does, as "hintor" with args, ready called
 * with the window once its first page was asked for; answers the exit status. */
int test_hintor_main(const std::vector<std::string> &args, void (*ready)(Hintor *, gpointer),
                     gpointer data);

/* A scratch directory removed with everything in it when the object goes. */
class TestTree {
public:
  TestTree();
  ~TestTree();
  TestTree(const TestTree &) = delete;
  TestTree &operator=(const TestTree &) = delete;

  const std::string &root() const { return root_; }
  std::string path(const std::string &relative) const { return root_ + "/" + relative; }
  /* Makes the directory and its parents. */
  std::string dir(const std::string &relative) const;
  /* Writes a file, making its directory first. */
  std::string file(const std::string &relative, const std::string &content = "") const;

private:
  std::string root_;
};

/* The web view of a ghtml widget, once the widget has made it; NULL when it
 * has none after timeout_ms. */
WebKitWebView *test_webview(GtkWidget *view, int timeout_ms = 15000);
/* The address the web view was last asked to load (or will load, while
 * pages wait for it), or "" when none. */
std::string test_view_uri(GtkWidget *view);
/* Loads a URL in the view and waits until WebKit finished it. */
bool test_load_and_wait(GtkWidget *view, const std::string &url, int timeout_ms = 15000);
/* Waits for the current load of the view to finish. */
bool test_wait_loaded(GtkWidget *view, int timeout_ms = 15000);
/* The bytes of the page the view shows, as WebKit holds them; "" when none. */
std::string test_view_data(GtkWidget *view);
/* Waits until the web process has answered a request sent after everything
 * the view sent it before (input, loads): what that would start has been
 * asked of the program by then. Used before judging that nothing happened. */
bool test_web_round_trip(GtkWidget *view, int timeout_ms = 10000);
/* Runs start() when given, then the main loop until the view finished a load. */
bool test_until_loaded(GtkWidget *view, const std::function<void()> &start, int timeout_ms = 15000);

/* Runs a command and collects its exit status and standard error. */
struct TestProcess {
  int status = -1;
  std::string out;
  std::string err;
};
TestProcess test_spawn(const std::vector<std::string> &argv, int timeout_ms = 20000);

/* Presses and releases a key on the widget's toplevel through the X server,
 * the way a user's key press arrives (accelerators first, then the focus
 * widget); answers once GTK has seen the release. */
bool test_send_key(GtkWidget *widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0),
                   int timeout_ms = 5000);

/* The item of a menu bar whose menu title and item label (mnemonics
 * included) are given, or NULL. */
GtkWidget *test_menu_item(GtkWidget *menubar, const char *menu, const char *item);

/* Every toplevel window, popups included, in GTK's order. */
std::vector<GtkWindow *> test_toplevels();
/* The menus on screen, each found through the popup window that holds it. */
std::vector<GtkWidget *> test_mapped_menus();

/* The program's full path as the search path finds it, or "". */
std::string test_program_path(const char *name);

/* The container's children, in order. */
std::vector<GtkWidget *> test_children(GtkWidget *container);

#endif
