/* Helpers shared by the tests: main-loop waits, scratch directory trees and
 * page loads in the real web view. */
#ifndef HINTOR_TEST_SUPPORT_H
#define HINTOR_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "hintor.h"
#include "paths.h"

/* Runs the default main context until done() holds or timeout_ms passes;
 * answers done() at the end. */
bool test_run_until(const std::function<bool()> &done, int timeout_ms = 10000);
/* Runs the main context for a while, for work that has no end to wait for. */
void test_run_for(int ms);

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

/* The address the web view was last asked to load, or "" when none. */
std::string test_view_uri(GtkWidget *view);
/* Loads a URL in the view and waits until WebKit finished it. */
bool test_load_and_wait(GtkWidget *view, const std::string &url, int timeout_ms = 15000);
/* Waits for the current load of the view to finish. */
bool test_wait_loaded(GtkWidget *view, int timeout_ms = 15000);
/* The bytes of the page the view shows, as WebKit holds them; "" when none. */
std::string test_view_data(GtkWidget *view);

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

/* Answers modal dialogs from inside their nested main loop: while the object
 * lives, every new visible GtkDialog among the toplevels is handed once to
 * answer(), which must respond to it, close it or leave it be. */
class TestDialogDriver {
public:
  explicit TestDialogDriver(std::function<void(GtkDialog *)> answer);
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

/* The item of a menu bar whose menu title and item label (mnemonics
 * included) are given, or NULL. */
GtkWidget *test_menu_item(GtkWidget *menubar, const char *menu, const char *item);

/* The container's children, in order. */
std::vector<GtkWidget *> test_children(GtkWidget *container);

#endif
