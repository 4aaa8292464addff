/* Answers modal dialogs from the main loop. */
#include "dialogs.h"

namespace {

struct Waiter {
  std::function<void(GtkDialog *)> act;
  gint64 deadline;
};

GtkDialog *dialogs_find_visible() {
  GtkDialog *found = nullptr;
  GList *windows = gtk_window_list_toplevels();
  for (GList *l = windows; l != nullptr && found == nullptr; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
      found = GTK_DIALOG(l->data);
  g_list_free(windows);
  return found;
}

gboolean dialogs_poll(gpointer data) {
  auto *waiter = static_cast<Waiter *>(data);
  if (GtkDialog *dialog = dialogs_find_visible()) {
    waiter->act(dialog);
    delete waiter;
    return G_SOURCE_REMOVE;
  }
  if (g_get_monotonic_time() > waiter->deadline) {
    delete waiter;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

} // namespace

void dialog_answer_next(std::function<void(GtkDialog *)> act, int timeout_ms) {
  auto *waiter = new Waiter{std::move(act), g_get_monotonic_time() + gint64(timeout_ms) * 1000};
  g_timeout_add(20, dialogs_poll, waiter);
}

void dialog_answer_message(SeenDialog *seen, int response, int timeout_ms) {
  dialog_answer_next(
      [seen, response](GtkDialog *dialog) {
        seen->seen = true;
        if (const char *title = gtk_window_get_title(GTK_WINDOW(dialog)))
          seen->title = title;
        seen->transient_for = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        seen->destroy_with_parent = gtk_window_get_destroy_with_parent(GTK_WINDOW(dialog));
        if (GTK_IS_MESSAGE_DIALOG(dialog)) {
          g_autofree char *text = nullptr;
          g_autofree char *secondary = nullptr;
          g_object_get(dialog, "text", &text, "secondary-text", &secondary, "message-type",
                       &seen->type, nullptr);
          seen->text = text != nullptr ? text : "";
          seen->secondary = secondary != nullptr ? secondary : "";
        }
        if (response == GTK_RESPONSE_DELETE_EVENT)
          dialog_close_by_window_manager(dialog);
        else
          gtk_dialog_response(dialog, response);
      },
      timeout_ms);
}

void dialog_close_by_window_manager(GtkDialog *dialog) {
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}
