/* The History window: every page read, newest first with the time it was
 * read, narrowed by a filter entry to the pages whose title or address
 * holds its text; a row opens its page. */
#include <glib/gi18n-lib.h>

#include "marks.h"
#include "marks_window.h"

namespace {

// Copies the history store into a list model, which a filter model narrows for the tree view. A
// change in the store rebuilds the rows, while a change in the entry reruns the filter over the
// rows already there. The callbacks share one heap record as their data; it lives from
// marks_history_window_show to the window's destroy signal, where the watch on the store has to
// end before the record is freed. The window pointer kept in the marks record limits this to one
// open window per help window.
enum { HISTORY_COL_WHEN, HISTORY_COL_TITLE, HISTORY_COL_ADDRESS, HISTORY_COL_KEY, HISTORY_N_COLS };

struct HistoryWindow {
  Hintor *hintor;
  GtkWidget *window;
  GtkWidget *entry;
  // The record holds its own reference on this list and on the filter, beside those GTK's objects
  // take; history_on_destroy drops both.
  GtkListStore *rows;
  GtkTreeModel *filter;
  std::string query; /* folded */
};

// Rebuilds the whole list in the store's order. The filter follows the row signals, so a query
// already typed still applies afterwards.
void history_fill(HistoryWindow *h) {
  gtk_list_store_clear(h->rows);
  for (const MarkEntry &entry : mark_store_list(marks_history(h->hintor))) {
    // A time that GLib cannot represent gives NULL here, and the row then has an empty time cell.
    g_autoptr(GDateTime) time = g_date_time_new_from_unix_local(entry.time);
    g_autofree char *when = time != nullptr ? g_date_time_format(time, "%x %X") : nullptr;
    g_autofree char *label = marks_label(entry.title.c_str(), entry.address.c_str());
    // Inserting with the values in one call lets history_visible see a filled key; a row added
    // first and set later would be tested with a NULL key.
    gtk_list_store_insert_with_values(
        h->rows, nullptr, -1, HISTORY_COL_WHEN, when, HISTORY_COL_TITLE, label, HISTORY_COL_ADDRESS,
        entry.address.c_str(), HISTORY_COL_KEY, entry.key.c_str(), -1);
  }
}

void history_on_changed(gpointer data) {
  history_fill(static_cast<HistoryWindow *>(data));
}

// A plain substring test on the folded key, without word boundaries: the query "ls" keeps a key
// holding "coreutils" too.
gboolean history_visible(GtkTreeModel *model, GtkTreeIter *iter, gpointer data) {
  auto *h = static_cast<HistoryWindow *>(data);
  if (h->query.empty())
    return TRUE;
  g_autofree char *key = nullptr;
  gtk_tree_model_get(model, iter, HISTORY_COL_KEY, &key, -1);
  return key != nullptr && strstr(key, h->query.c_str()) != nullptr;
}

void history_on_filter(GtkEditable *, HistoryWindow *h) {
  // g_strstrip works in place, hence the copy of the entry's own text; "  ls " becomes "ls".
  g_autofree char *text = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(h->entry))));
  h->query = marks_fold(text);
  gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(h->filter));
}

void history_on_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *,
                          HistoryWindow *h) {
  // The path counts visible rows, so it must be resolved in the filter: with the first list row
  // hidden, path 0 is the second.
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path))
    return;
  // This is a copy, which stays valid even if opening the page changes the history and rebuilds
  // the rows.
  g_autofree char *address = nullptr;
  gtk_tree_model_get(model, &iter, HISTORY_COL_ADDRESS, &address, -1);
  marks_open(h->hintor, address);
}

void history_on_destroy(GtkWidget *, HistoryWindow *h) {
  // Function and data must be the pair given to mark_store_watch, or a later change would call
  // back with a freed record.
  if (MarkStore *store = marks_history(h->hintor))
    mark_store_unwatch(store, history_on_changed, h);
  if (h->hintor->marks != nullptr)
    h->hintor->marks->history_window = nullptr;
  g_object_unref(h->filter);
  g_object_unref(h->rows);
  delete h;
}

GtkTreeViewColumn *history_column(const char *title, int column, PangoEllipsizeMode ellipsize) {
  GtkCellRenderer *cell = gtk_cell_renderer_text_new();
  g_object_set(cell, "ellipsize", ellipsize, nullptr);
  GtkTreeViewColumn *result =
      gtk_tree_view_column_new_with_attributes(title, cell, "text", column, nullptr);
  gtk_tree_view_column_set_resizable(result, TRUE);
  // Only ellipsized columns share the spare width; the time column keeps its natural one.
  gtk_tree_view_column_set_expand(result, ellipsize != PANGO_ELLIPSIZE_NONE);
  return result;
}

} // namespace

extern "C" void marks_history_window_show(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  if (marks == nullptr || marks_history(hintor) == nullptr)
    return;
  if (marks->history_window != nullptr) {
    gtk_window_present(GTK_WINDOW(marks->history_window));
    return;
  }
  auto *h = new HistoryWindow{};
  h->hintor = hintor;
  h->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  marks->history_window = h->window;
  gtk_window_set_title(GTK_WINDOW(h->window), _("History"));
  gtk_window_set_transient_for(GTK_WINDOW(h->window), GTK_WINDOW(hintor->window));
  gtk_window_set_destroy_with_parent(GTK_WINDOW(h->window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(h->window), 640, 440);
  h->rows = gtk_list_store_new(HISTORY_N_COLS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                               G_TYPE_STRING);
  h->filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(h->rows), nullptr);
  gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(h->filter), history_visible, h,
                                         nullptr);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  h->entry = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(h->entry), _("Filter"));
  g_signal_connect(h->entry, "changed", G_CALLBACK(history_on_filter), h);
  gtk_box_pack_start(GTK_BOX(box), h->entry, FALSE, TRUE, 0);
  GtkWidget *view = gtk_tree_view_new_with_model(h->filter);
  gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(view), -1);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                              history_column(_("Read"), HISTORY_COL_WHEN, PANGO_ELLIPSIZE_NONE));
  gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                              history_column(_("Title"), HISTORY_COL_TITLE, PANGO_ELLIPSIZE_END));
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), history_column(_("Address"), HISTORY_COL_ADDRESS,
                                                                  PANGO_ELLIPSIZE_MIDDLE));
  g_signal_connect(view, "row-activated", G_CALLBACK(history_on_activated), h);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(h->window), box);
  g_object_set_data(G_OBJECT(h->window), "hintor-history-view", view);
  g_signal_connect(h->window, "destroy", G_CALLBACK(history_on_destroy), h);
  // Paired with the unwatch in history_on_destroy.
  mark_store_watch(marks_history(hintor), history_on_changed, h);
  history_fill(h);
  gtk_widget_show_all(h->window);
  gtk_widget_grab_focus(h->entry);
}
