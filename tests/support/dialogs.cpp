/* Answers modal dialogs from the main loop. */
#include "dialogs.h"

#include <glib/gstdio.h>

#include "support.h"

namespace {

/* Marked on the dialog itself: a later dialog may reuse a freed one's address. */
constexpr const char *DIALOGS_ANSWERED_KEY = "test-dialog-driver";

} // namespace

TestDialogDriver::TestDialogDriver(std::function<void(GtkDialog *)> answer, int poll_ms,
                                   int priority)
    : answer_(std::move(answer)) {
  // The source holds a bare pointer to the driver. It runs until the destructor removes it, since
  // on_tick keeps it alive on each return.
  timer_ = g_timeout_add_full(priority, guint(poll_ms), on_tick, this, nullptr);
}

TestDialogDriver::TestDialogDriver(int response)
    : TestDialogDriver([response](GtkDialog *dialog) { dialog_respond(dialog, response); }) {}

TestDialogDriver::~TestDialogDriver() {
  g_source_remove(timer_);
}

gboolean TestDialogDriver::on_tick(gpointer data) {
  auto *self = static_cast<TestDialogDriver *>(data);
  for (GtkWindow *window : test_toplevels()) {
    GtkWidget *widget = GTK_WIDGET(window);
    // A dialog not yet mapped is left unmarked, so a later tick can still answer it.
    if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_mapped(widget))
      continue;
    if (g_object_get_data(G_OBJECT(widget), DIALOGS_ANSWERED_KEY) != nullptr)
      continue;
    // Marked before the answer runs, so a dialog that stays open is not answered again. The value
    // is only compared with NULL.
    g_object_set_data(G_OBJECT(widget), DIALOGS_ANSWERED_KEY, self);
    self->seen_++;
    /* The answer may destroy the dialog; keep it alive until then. */
    g_object_ref(widget);
    self->answer_(GTK_DIALOG(widget));
    g_object_unref(widget);
    // One dialog a tick: the answer may open or destroy windows, so the list is fetched afresh
    // before the next.
    break;
  }
  return G_SOURCE_CONTINUE;
}

void dialog_respond(GtkDialog *dialog, int response) {
  // A real delete event also reaches the dialog's "delete-event" handlers, which a bare response
  // would pass by.
  if (response == GTK_RESPONSE_DELETE_EVENT)
    dialog_close_by_window_manager(dialog);
  else
    gtk_dialog_response(dialog, response);
}

void dialog_close_by_window_manager(GtkDialog *dialog) {
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the window, hence the one taken here. The dialog must be
  // realized to have a window.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The record is borrowed and must outlive the returned function. It is filled before the response,
// which may destroy the dialog.
std::function<void(GtkDialog *)> dialog_record(SeenDialog *seen, int response) {
  return [seen, response](GtkDialog *dialog) {
    seen->seen = true;
    if (const char *title = gtk_window_get_title(GTK_WINDOW(dialog)))
      seen->title = title;
    seen->transient_for = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    seen->destroy_with_parent = gtk_window_get_destroy_with_parent(GTK_WINDOW(dialog));
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
      g_autofree char *text = nullptr;
      g_autofree char *secondary = nullptr;
      g_object_get(dialog, "text", &text, "secondary-text", &secondary, "message-type", &seen->type,
                   nullptr);
      seen->text = text != nullptr ? text : "";
      seen->secondary = secondary != nullptr ? secondary : "";
    }
    dialog_respond(dialog, response);
  };
}

namespace {

std::string dialogs_user_dirs() {
  g_autofree char *path = g_build_filename(g_get_user_config_dir(), "user-dirs.dirs", nullptr);
  return path;
}

/* The tree view that lists a chooser's folder: the one over GTK's model of
 * files. */
GtkTreeView *dialogs_file_list(GtkWidget *widget) {
  if (GTK_IS_TREE_VIEW(widget)) {
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
    // Compared by name because the type is private to GTK.
    if (model != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(model), "GtkFileSystemModel") == 0)
      return GTK_TREE_VIEW(widget);
  }
  GtkTreeView *found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
      found = dialogs_file_list(GTK_WIDGET(l->data));
    // Frees the list alone; the widgets still belong to their container.
    g_list_free(children);
  }
  return found;
}

} // namespace

TestDownloadDir::TestDownloadDir(const std::string &dir) {
  g_mkdir_with_parents(g_get_user_config_dir(), 0700);
  std::string line = "XDG_DOWNLOAD_DIR=\"" + dir + "\"\n";
  g_file_set_contents(dialogs_user_dirs().c_str(), line.c_str(), -1, nullptr);
  // GLib caches these directories, so the new file counts only after a reload.
  g_reload_user_special_dirs_cache();
}

TestDownloadDir::~TestDownloadDir() {
  g_remove(dialogs_user_dirs().c_str());
  g_reload_user_special_dirs_cache();
}

bool dialog_wait_chooser_listed(GtkDialog *dialog, int files, int timeout_ms) {
  // In microseconds: 500 ms at a scale of 2 gives 500 * 2 * 1000 = 1000000, one second. With a
  // timeout of 0 the list is never looked at.
  gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * TEST_WAIT_SCALE * 1000;
  while (g_get_monotonic_time() < end) {
    GtkTreeView *list = dialogs_file_list(GTK_WIDGET(dialog));
    GtkTreeModel *model = list != nullptr ? gtk_tree_view_get_model(list) : nullptr;
    // Counts top-level rows; more than asked for also passes, and 0 passes once the model exists.
    if (model != nullptr && gtk_tree_model_iter_n_children(model, nullptr) >= files)
      return true;
    // The chooser fills its list from the main loop, so the wait must keep it turning; not
    // blocking here keeps the deadline in force.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return false;
}
