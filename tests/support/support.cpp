/* Helpers shared by the tests. */
#include "support.h"

#include <cstdlib>
#include <fstream>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include "ghtml_record.h"

namespace {

// The flag doubles as a record that the source is gone: once it is true GLib has dropped the
// timer, and its id must not be removed again.
gboolean support_on_timeout(gpointer flag) {
  *static_cast<bool *>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Depth first. g_file_test follows links, so a link to a directory also passes the IS_DIR test;
// the IS_SYMLINK test sends it to g_unlink, which drops the link and leaves its target alone.
// Without it a test's link out of the tree would have the target emptied.
void support_remove_tree(const std::string &path) {
  GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
  if (dir != nullptr) {
    for (const char *name; (name = g_dir_read_name(dir)) != nullptr;) {
      std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK))
        support_remove_tree(child);
      else
        g_unlink(child.c_str());
    }
    g_dir_close(dir);
  }
  // Succeeds only on an empty directory, hence after the children. A path that can't be opened as
  // a directory skips the loop, and errors are not reported.
  g_rmdir(path.c_str());
}

} // namespace

// The condition is tested before each turn of the loop, so one that already holds returns without
// running any events. The iteration blocks until something happens; the timer guarantees that
// something does, even when the program is idle.
bool test_run_until(const std::function<bool()> &done, int timeout_ms) {
  bool expired = false;
  guint timer = g_timeout_add(guint(timeout_ms) * TEST_WAIT_SCALE, support_on_timeout, &expired);
  while (!done() && !expired)
    g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has removed itself, and removing it twice would make GLib log a critical.
  // One still pending must go, since it points at a local.
  if (!expired)
    g_source_remove(timer);
  // Asked once more, so a condition met in the same turn as the timeout still counts as success.
  return done();
}

// The wait is not multiplied by TEST_WAIT_SCALE, unlike test_run_until. The loop ends only when
// the timer has fired, so there is no source left to remove.
void test_run_for(int ms) {
  bool expired = false;
  g_timeout_add(ms, support_on_timeout, &expired);
  while (!expired)
    g_main_context_iteration(nullptr, TRUE);
}

namespace {

gboolean support_quit_main(gpointer fired) {
  *static_cast<bool *>(fired) = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

} // namespace

// True when something else ended gtk_main, false when the guard had to. The bound is taken as
// given, without TEST_WAIT_SCALE.
bool test_run_main(int timeout_ms) {
  bool fired = false;
  guint guard = g_timeout_add(timeout_ms, support_quit_main, &fired);
  gtk_main();
  if (!fired)
    g_source_remove(guard);
  return !fired;
}

TestTree::TestTree() {
  // An array, not a pointer to a literal: g_mkdtemp writes the chosen name over the X's in place.
  char pattern[] = "/tmp/hintor-test-XXXXXX";
  root_ = g_mkdtemp(pattern);
}

TestTree::~TestTree() {
  support_remove_tree(root_);
}

std::string TestTree::dir(const std::string &relative) const {
  std::string full = path(relative);
  g_mkdir_with_parents(full.c_str(), 0755);
  return full;
}

// Missing parent directories are made first, and an existing file is replaced. The stream is a
// temporary, so it is flushed and closed before the path is returned.
std::string TestTree::file(const std::string &relative, const std::string &content) const {
  std::string full = path(relative);
  g_autofree char *parent = g_path_get_dirname(full.c_str());
  g_mkdir_with_parents(parent, 0755);
  std::ofstream(full) << content;
  return full;
}

// The view may be created late, so the loop runs until it exists. The outcome of the wait is not
// passed on; callers that can go on without a view compare the result with nullptr.
WebKitWebView *test_webview(GtkWidget *view, int timeout_ms) {
  test_run_until([&] { return ghtml_has_view(view) != 0; }, timeout_ms);
  return ghtml_record(view)->webview;
}

std::string test_view_uri(GtkWidget *view) {
  const char *uri = ghtml_get_location(view);
  return uri != nullptr ? uri : "";
}

/* The handler goes in first: a load may finish inside start(). */
bool test_until_loaded(GtkWidget *view, const std::function<void()> &start, int timeout_ms) {
  // The same bound is used for the view and again for the load, so a call can last up to twice
  // timeout_ms, before scaling.
  WebKitWebView *webview = test_webview(view, timeout_ms);
  if (webview == nullptr)
    return false;
  bool finished = false;
  gulong handler = g_signal_connect(
      webview, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *flag) {
        if (event == WEBKIT_LOAD_FINISHED)
          *flag = true;
      }),
      &finished);
  // An empty function means the load is already under way, as test_wait_loaded uses it.
  if (start)
    start();
  bool ok = test_run_until([&] { return finished; }, timeout_ms);
  // The handler writes to a local, so it is disconnected on success and on timeout alike.
  g_signal_handler_disconnect(webview, handler);
  return ok;
}

// Only a load that finishes after the handler is connected counts. If the page was already loaded,
// this waits out the whole bound and returns false.
bool test_wait_loaded(GtkWidget *view, int timeout_ms) {
  return test_until_loaded(view, nullptr, timeout_ms);
}

bool test_load_and_wait(GtkWidget *view, const std::string &url, int timeout_ms) {
  auto load = [&] { ghtml_load_url(view, url.c_str()); };
  return test_until_loaded(view, load, timeout_ms);
}

// Answers the bytes of the main resource as WebKit received them, not the document as scripts have
// changed it. Empty when there is no main resource or the read fails.
std::string test_view_data(GtkWidget *view) {
  WebKitWebResource *resource = webkit_web_view_get_main_resource(test_webview(view));
  if (resource == nullptr)
    return "";
  struct Read {
    bool done = false;
    std::string data;
  } read;
  webkit_web_resource_get_data(
      resource, nullptr,
      +[](GObject *source, GAsyncResult *result, gpointer data) {
        auto *r = static_cast<Read *>(data);
        gsize length = 0;
        g_autofree guchar *bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source),
                                                                       result, &length, nullptr);
        if (bytes != nullptr)
          r->data.assign(reinterpret_cast<char *>(bytes), length);
        // Set on failure too, because the loop below has no time limit and ends only on this flag.
        r->done = true;
      },
      &read);
  /* The callback holds the address of read: it must have run before it goes. */
  while (!read.done)
    g_main_context_iteration(nullptr, TRUE);
  return read.data;
}

/* A script's run goes to the web process, in order behind what was sent
 * before; its answer, value or error, comes back the same way. */
bool test_web_round_trip(GtkWidget *view, int timeout_ms) {
  WebKitWebView *webview = test_webview(view, timeout_ms);
  if (webview == nullptr)
    return false;
  // On the heap, because the callback can outlive this call when the wait times out.
  auto *done = new bool(false);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_view_run_javascript(
      webview, "0", nullptr,
      +[](GObject *source, GAsyncResult *result, gpointer data) {
        // A script error gives null here and still counts: only the trip matters, not the value.
        WebKitJavascriptResult *js =
            webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (js != nullptr)
          webkit_javascript_result_unref(js);
        *static_cast<bool *>(data) = true;
      },
      done);
  G_GNUC_END_IGNORE_DEPRECATIONS
  /* The answer may come after a bound that ran out: it then finds done. */
  bool ok = test_run_until([&] { return *done; }, timeout_ms);
  if (ok)
    delete done;
  return ok;
}

// Runs a program while the main loop keeps turning, so the windows under test stay responsive.
// Both pipes are read as data arrives, which keeps a child with much output from blocking on a
// full pipe. If the program can't be started, err holds GLib's message and status keeps its
// initial value.
TestProcess test_spawn(const std::vector<std::string> &argv, int timeout_ms) {
  TestProcess result;
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  GPid pid;
  int out_fd, err_fd;
  GError *error = nullptr;
  // Without G_SPAWN_SEARCH_PATH, argv[0] must be a path, such as test_program_path gives.
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the child watch below.
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, &out_fd, &err_fd, &error)) {
    result.err = error->message;
    g_error_free(error);
    return result;
  }

  struct Reader {
    std::string *text;
    bool open = true;
  };
  Reader out{&result.out}, err{&result.err};
  auto watch = [](int fd, Reader *reader) {
    GIOChannel *channel = g_io_channel_unix_new(fd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    // No encoding means raw bytes; with the default, output that is not UTF-8 would end in a
    // conversion error.
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](GIOChannel *source, GIOCondition, gpointer data) -> gboolean {
          auto *r = static_cast<Reader *>(data);
          char buffer[4096];
          gsize read = 0;
          // Takes at most 4096 bytes a call; the watch stays on, so 10000 bytes need several calls
          // before the end of file closes the reader.
          GIOStatus status = g_io_channel_read_chars(source, buffer, sizeof buffer, &read, nullptr);
          r->text->append(buffer, read);
          if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
            r->open = false;
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        reader);
    // The watch holds its own reference, so the descriptor closes when the watch is removed.
    g_io_channel_unref(channel);
  };
  watch(out_fd, &out);
  watch(err_fd, &err);

  bool exited = false;
  int wait_status = 0;
  struct Child {
    bool *exited;
    int *status;
  } child{&exited, &wait_status};
  g_child_watch_add(
      pid,
      +[](GPid, int status, gpointer data) {
        auto *c = static_cast<Child *>(data);
        *c->status = status;
        *c->exited = true;
      },
      &child);

  // The exit and the two ends of file arrive in any order, and output may still be unread when the
  // child is gone, so all three are awaited.
  if (!test_run_until([&] { return exited && !out.open && !err.open; }, timeout_ms)) {
    kill(pid, SIGKILL);
    // The callbacks write into locals of this function, so the loop runs on to let them finish
    // after the kill.
    test_run_until([&] { return exited && !out.open && !err.open; }, 5000);
  }
  g_spawn_close_pid(pid);
  // A child ended by a signal has no exit code, so status keeps its initial value.
  if (exited && WIFEXITED(wait_status))
    result.status = WEXITSTATUS(wait_status);
  return result;
}

namespace {

/* The X server hands keys sent to a window only to core-event clients, and
 * GDK listens through XInput 2; so the event is made here as GDK would make
 * it from the keyboard, hardware key code included, and queued. */
bool support_put_key(GtkWidget *toplevel, guint keyval, GdkModifierType modifiers,
                     GdkEventType type) {
  GdkWindow *window = gtk_widget_get_window(toplevel);
  GdkDisplay *display = gtk_widget_get_display(toplevel);
  GdkKeymapKey *keys = nullptr;
  gint n_keys = 0;
  if (window == nullptr || !gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display),
                                                              keyval, &keys, &n_keys))
    return false;
  // A keyval can sit on several keys. The first entry is the fallback; one in group 0 at level 0,
  // typed without Shift in the first layout, is preferred.
  GdkKeymapKey key = keys[0];
  for (gint i = 0; i < n_keys; i++)
    if (keys[i].group == 0 && keys[i].level == 0) {
      key = keys[i];
      break;
    }
  g_free(keys);

  GdkEvent *event = gdk_event_new(type);
  // gdk_event_free drops a reference to the window, so the event needs one of its own.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  // A keyval found at level 1, such as a capital A on a common layout, carries Shift as it would
  // from the keyboard.
  event->key.state = modifiers | (key.level == 1 ? GDK_SHIFT_MASK : 0);
  event->key.keyval = keyval;
  event->key.hardware_keycode = static_cast<guint16>(key.keycode);
  event->key.group = static_cast<guint8>(key.group);
  event->key.is_modifier = FALSE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gdk_display_put_event(display, event);
  // The queue holds a copy, so this one is freed here.
  gdk_event_free(event);
  return true;
}

} // namespace

namespace {

struct SupportKeyWatch {
  guint keyval;
  bool released = false;
};

/* Sees every event before GTK does: the release may reach another window
 * when the press opened a modal dialog. */
void support_on_event(GdkEvent *event, gpointer data) {
  auto *watch = static_cast<SupportKeyWatch *>(data);
  // Both sides are in lower case, so a release of A matches a watch for a.
  if (event->type == GDK_KEY_RELEASE && gdk_keyval_to_lower(event->key.keyval) == watch->keyval)
    watch->released = true;
  gtk_main_do_event(event);
}

/* GTK's own handler, which takes no data. */
void support_pass_event(GdkEvent *event, gpointer) {
  gtk_main_do_event(event);
}

} // namespace

// True means the release came through the event handler, not that a widget acted on the key. Press
// and release are both queued before the loop runs again.
bool test_send_key(GtkWidget *widget, guint keyval, GdkModifierType modifiers, int timeout_ms) {
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  if (!test_run_until([&] { return gtk_widget_get_mapped(toplevel); }, timeout_ms))
    return false;
  SupportKeyWatch watch{gdk_keyval_to_lower(keyval)};
  gdk_event_handler_set(support_on_event, &watch, nullptr);
  bool sent = support_put_key(toplevel, keyval, modifiers, GDK_KEY_PRESS) &&
              support_put_key(toplevel, keyval, modifiers, GDK_KEY_RELEASE);
  bool ok = sent && test_run_until([&] { return watch.released; }, timeout_ms);
  // Must run on every path past the set above, since the handler holds the address of a local.
  gdk_event_handler_set(support_pass_event, nullptr, nullptr);
  return ok;
}

// Labels are compared whole and as set, mnemonic underscores included. Null when no menu of that
// title has the item; the widget returned still belongs to its menu.
GtkWidget *test_menu_item(GtkWidget *menubar, const char *menu, const char *item) {
  GtkWidget *found = nullptr;
  GList *titles = gtk_container_get_children(GTK_CONTAINER(menubar));
  for (GList *t = titles; t != nullptr && found == nullptr; t = t->next) {
    GtkMenuItem *title = GTK_MENU_ITEM(t->data);
    if (g_strcmp0(gtk_menu_item_get_label(title), menu) != 0)
      continue;
    GtkWidget *submenu = gtk_menu_item_get_submenu(title);
    if (submenu == nullptr)
      continue;
    GList *items = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList *i = items; i != nullptr && found == nullptr; i = i->next)
      if (!GTK_IS_SEPARATOR_MENU_ITEM(i->data) &&
          g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)), item) == 0)
        found = GTK_WIDGET(i->data);
    g_list_free(items);
  }
  g_list_free(titles);
  return found;
}

// Includes hidden windows and popups. The pointers carry no references, so they hold only while
// the windows live.
std::vector<GtkWindow *> test_toplevels() {
  std::vector<GtkWindow *> windows;
  GList *toplevels = gtk_window_list_toplevels();
  for (GList *l = toplevels; l != nullptr; l = l->next)
    windows.push_back(GTK_WINDOW(l->data));
  g_list_free(toplevels);
  return windows;
}

// GTK puts a popped-up menu in a toplevel window of its own, so open menus and submenus are found
// as children of toplevels.
std::vector<GtkWidget *> test_mapped_menus() {
  std::vector<GtkWidget *> menus;
  for (GtkWindow *window : test_toplevels()) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(window));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
      menus.push_back(child);
  }
  return menus;
}

std::string test_program_path(const char *name) {
  g_autofree char *path = g_find_program_in_path(name);
  return path != nullptr ? path : "";
}

std::vector<GtkWidget *> test_children(GtkWidget *container) {
  std::vector<GtkWidget *> out;
  GList *list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList *l = list; l != nullptr; l = l->next)
    out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// Runs the program's main in this process, with ready and data set as its hook for this run only.
int test_hintor_main(const std::vector<std::string> &args, void (*ready)(Hintor *, gpointer),
                     gpointer data) {
  std::vector<std::string> words = {"hintor"};
  words.insert(words.end(), args.begin(), args.end());
  // Points into the strings of words, which must not change from here on. With args of two words
  // argc is 3, and argv has a fourth, null entry.
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  hintor_main_set_ready_hook(ready, data);
  int status = hintor_main(int(words.size()), argv.data());
  // Cleared so that a later run does not call back with data that is gone.
  hintor_main_set_ready_hook(nullptr, nullptr);
  return status;
}
