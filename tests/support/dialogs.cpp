/* Answers modal dialogs from the main loop. */
#include "dialogs.h"

#include "support.h"

namespace {

/* Marked on the dialog itself: a later dialog may reuse a freed one's address. */
constexpr const char *DIALOGS_ANSWERED_KEY = "test-dialog-driver";

} // namespace

TestDialogDriver::TestDialogDriver(std::function<void(GtkDialog *)> answer, int poll_ms,
                                   int priority)
    : answer_(std::move(answer)) {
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
    if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_mapped(widget))
      continue;
    if (g_object_get_data(G_OBJECT(widget), DIALOGS_ANSWERED_KEY) != nullptr)
      continue;
    g_object_set_data(G_OBJECT(widget), DIALOGS_ANSWERED_KEY, self);
    self->seen_++;
    /* The answer may destroy the dialog; keep it alive until then. */
    g_object_ref(widget);
    self->answer_(GTK_DIALOG(widget));
    g_object_unref(widget);
    break;
  }
  return G_SOURCE_CONTINUE;
}

void dialog_respond(GtkDialog *dialog, int response) {
  if (response == GTK_RESPONSE_DELETE_EVENT)
    dialog_close_by_window_manager(dialog);
  else
    gtk_dialog_response(dialog, response);
}

void dialog_close_by_window_manager(GtkDialog *dialog) {
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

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
