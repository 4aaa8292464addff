/* The Edit bookmarks dialog: the kept pages in their order, to rename (edit
 * the title), remove, and move by drag or with Alt+Up and Alt+Down. Each
 * change goes to the list at once. */
#include <glib/gi18n-lib.h>

#include "marks.h"
#include "marks_window.h"

namespace {

enum { DIALOG_COL_TITLE, DIALOG_COL_ADDRESS, DIALOG_COL_TIP, DIALOG_N_COLS };

/* Rows put in per turn of the main loop: a long list never holds it. */
constexpr size_t DIALOG_FILL_STEP = 2000;

constexpr const char *DIALOG_KEY = "hintor-bookmarks-dialog";

// The state of one open dialog, made by marks_bookmarks_dialog_show and deleted by
// dialog_on_destroy. The signal handlers, the idle source and the store's watch all hold a bare
// pointer to it.
struct BookmarksDialog {
  Hintor *hintor;
  GtkWidget *dialog;
  GtkListStore *rows;
  GtkTreeView *view;
  guint fill_source = 0;
  // Both the count of rows put in so far and the index of the next list entry to add.
  size_t filled = 0;
  // A count and not a flag, since the calls nest: dialog_apply raises it, and the store's notice
  // may then run dialog_fill, which raises it again.
  int quiet = 0;        /* the dialog changes its rows itself */
  long dropped_at = -1; /* where a drag put its row, until the old one goes */
};

MarkStore *dialog_store(BookmarksDialog *d) {
  return marks_bookmarks(d->hintor);
}

// Adds the next batch of rows, going on from filled. A list of 4500 entries takes three calls,
// ending at 2000, 4000 and 4500. The list is fetched anew on each call, and a change between two
// calls starts the fill over through dialog_on_changed.
gboolean dialog_on_fill(gpointer data) {
  auto *d = static_cast<BookmarksDialog *>(data);
  const MarkList &list = mark_store_list(dialog_store(d));
  d->quiet++;
  size_t end = std::min(list.size(), d->filled + DIALOG_FILL_STEP);
  for (; d->filled < end; d->filled++) {
    const MarkEntry &entry = list[d->filled];
    // The tooltip column is read as markup, so an "&" in an address has to be escaped.
    g_autofree char *tip = g_markup_escape_text(entry.address.c_str(), -1);
    gtk_list_store_insert_with_values(d->rows, nullptr, -1, DIALOG_COL_TITLE, entry.title.c_str(),
                                      DIALOG_COL_ADDRESS, entry.address.c_str(), DIALOG_COL_TIP,
                                      tip, -1);
  }
  d->quiet--;
  if (d->filled < list.size())
    return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten first; otherwise a later
  // g_source_remove would be given a dead id.
  d->fill_source = 0;
  return G_SOURCE_REMOVE;
}

// Empties the rows and starts again. The first batch goes in directly, so a short list is complete
// on return, and an idle source is made only for what is left.
void dialog_fill(BookmarksDialog *d) {
  if (d->fill_source != 0)
    g_source_remove(d->fill_source);
  d->quiet++;
  gtk_list_store_clear(d->rows);
  d->quiet--;
  d->filled = 0;
  if (dialog_on_fill(d) == G_SOURCE_CONTINUE)
    d->fill_source = g_idle_add(dialog_on_fill, d);
}

/* Whether the rows say what the list says. */
bool dialog_rows_current(BookmarksDialog *d) {
  // Rows still being filled count as out of date, so a change in the middle of a fill restarts it.
  if (d->fill_source != 0)
    return false;
  const MarkList &list = mark_store_list(dialog_store(d));
  GtkTreeModel *model = GTK_TREE_MODEL(d->rows);
  GtkTreeIter iter;
  size_t i = 0;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
       more = gtk_tree_model_iter_next(model, &iter), i++) {
    g_autofree char *title = nullptr;
    g_autofree char *address = nullptr;
    gtk_tree_model_get(model, &iter, DIALOG_COL_TITLE, &title, DIALOG_COL_ADDRESS, &address, -1);
    if (i >= list.size() || list[i].address != address || list[i].title != title)
      return false;
  }
  // Every row matched, but the list may still hold more entries than there are rows.
  return i == list.size();
}

// Also runs for the dialog's own changes. Those alter the rows before the list, so the two
// normally agree by now and the selection and scroll position are left alone.
void dialog_on_changed(gpointer data) {
  auto *d = static_cast<BookmarksDialog *>(data);
  if (!dialog_rows_current(d))
    dialog_fill(d);
}

std::string dialog_address(BookmarksDialog *d, GtkTreeIter *iter) {
  g_autofree char *address = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(d->rows), iter, DIALOG_COL_ADDRESS, &address, -1);
  return address != nullptr ? address : "";
}

// The store tells its watchers before mark_store_apply returns, so dialog_on_changed runs inside
// this call.
void dialog_apply(BookmarksDialog *d, const MarkOp &op) {
  d->quiet++;
  mark_store_apply(dialog_store(d), op);
  d->quiet--;
}

void dialog_on_edited(GtkCellRendererText *, const char *path, const char *text,
                      BookmarksDialog *d) {
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(d->rows), &iter, path))
    return;
  // Cleaned before it is shown, so that the row holds the same text that is sent to the list.
  std::string title = marks_clean_title(text);
  d->quiet++;
  gtk_list_store_set(d->rows, &iter, DIALOG_COL_TITLE, title.c_str(), -1);
  d->quiet--;
  dialog_apply(d, MarkOp{MARK_OP_RENAME, dialog_address(d, &iter), title, 0, 0});
}

bool dialog_selected(BookmarksDialog *d, GtkTreeIter *iter) {
  return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(d->view), nullptr, iter);
}

void dialog_remove(BookmarksDialog *d) {
  GtkTreeIter iter;
  if (!dialog_selected(d, &iter))
    return;
  // Read before the row goes: the removal moves iter on to the next row, or makes it invalid after
  // the last.
  std::string address = dialog_address(d, &iter);
  d->quiet++;
  /* The next row takes the selection, so that Delete goes on down the list. */
  if (gtk_list_store_remove(d->rows, &iter))
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(d->view), &iter);
  d->quiet--;
  dialog_apply(d, MarkOp{MARK_OP_REMOVE, address, "", 0, 0});
}

// Moves the selected row one place, with by as -1 or 1. Only for neighbours is a swap the same as
// a move: swapping the ends of a, b, c gives c, b, a, while moving a to the end gives b, c, a.
void dialog_move(BookmarksDialog *d, int by) {
  GtkTreeIter iter;
  if (!dialog_selected(d, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(d->rows), &iter);
  int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  int to = index + by;
  int n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(d->rows), nullptr);
  // The first row cannot go up nor the last one down; nothing is sent to the list then.
  if (to < 0 || to >= n)
    return;
  GtkTreeIter other;
  gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(d->rows), &other, nullptr, to);
  d->quiet++;
  gtk_list_store_swap(d->rows, &iter, &other);
  d->quiet--;
  // After the swap iter still names the moved row, now at its new place, so both the path here and
  // the address below are that row's.
  GtkTreePath *moved = gtk_tree_model_get_path(GTK_TREE_MODEL(d->rows), &iter);
  gtk_tree_view_scroll_to_cell(d->view, moved, nullptr, FALSE, 0, 0);
  // The cursor goes along with the row, so that pressing the key again moves the same row further.
  gtk_tree_view_set_cursor(d->view, moved, nullptr, FALSE);
  gtk_tree_path_free(moved);
  dialog_apply(d, MarkOp{MARK_OP_MOVE, dialog_address(d, &iter), "", 0, size_t(to)});
}

gboolean dialog_on_key(GtkWidget *, GdkEventKey *event, BookmarksDialog *d) {
  // The mask leaves out Caps Lock and Num Lock, which would otherwise make the comparisons below
  // fail.
  GdkModifierType mods = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
  if (mods == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up)) {
    dialog_move(d, -1);
    // TRUE keeps the tree view from acting on the key as well.
    return TRUE;
  }
  if (mods == GDK_MOD1_MASK &&
      (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down)) {
    dialog_move(d, 1);
    return TRUE;
  }
  if (mods == 0 && (event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete)) {
    dialog_remove(d);
    return TRUE;
  }
  return FALSE;
}

/* A drag within the list puts a copy of the row where it was dropped, then
 * takes the old one out: the move is known then. */
void dialog_on_row_inserted(GtkTreeModel *, GtkTreePath *path, GtkTreeIter *, BookmarksDialog *d) {
  // With quiet at 0 the row comes from a drag. Only its place is noted, as a new row may still be
  // empty when it is announced.
  if (d->quiet == 0)
    d->dropped_at = gtk_tree_path_get_indices(path)[0];
}

// Second half of a drag: turns the two places into one move. In a, b, c, d, dragging a to before d
// inserts at 3 and deletes at 0, so the row ends at 2. Dragging d to before b inserts at 1 and
// deletes at 4, so it stays at 1.
void dialog_on_row_deleted(GtkTreeModel *model, GtkTreePath *path, BookmarksDialog *d) {
  if (d->quiet > 0 || d->dropped_at < 0)
    return;
  long from = gtk_tree_path_get_indices(path)[0];
  long to = from < d->dropped_at ? d->dropped_at - 1 : d->dropped_at;
  d->dropped_at = -1;
  GtkTreeIter iter;
  if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, int(to)))
    return;
  // The old row is already out of the model, so the index to finds the dropped copy, whose address
  // names the page to move.
  dialog_apply(d, MarkOp{MARK_OP_MOVE, dialog_address(d, &iter), "", 0, size_t(to)});
}

// The numbers are those given to the buttons in marks_bookmarks_dialog_show. Any other response,
// such as Close or the window being closed, destroys the dialog.
void dialog_on_response(GtkDialog *dialog, int response, BookmarksDialog *d) {
  if (response == 1)
    dialog_remove(d);
  else if (response == 2)
    dialog_move(d, -1);
  else if (response == 3)
    dialog_move(d, 1);
  else
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The idle source and the watch both hold d, so they have to go before it is deleted; a later fill
// or notice would otherwise use freed memory.
void dialog_on_destroy(GtkWidget *, BookmarksDialog *d) {
  if (d->fill_source != 0)
    g_source_remove(d->fill_source);
  if (MarkStore *store = dialog_store(d))
    mark_store_unwatch(store, dialog_on_changed, d);
  // With the pointer cleared, the next request builds a new dialog instead of presenting a
  // destroyed one.
  if (d->hintor->marks != nullptr)
    d->hintor->marks->bookmarks_dialog = nullptr;
  // Gives up the reference from gtk_list_store_new; the view holds one of its own.
  g_object_unref(d->rows);
  delete d;
}

} // namespace

// Shows the dialog, at most one for each MarksWindow: a second request raises the one that is
// open. Without a bookmarks store it does nothing.
extern "C" void marks_bookmarks_dialog_show(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  if (marks == nullptr || marks_bookmarks(hintor) == nullptr)
    return;
  if (marks->bookmarks_dialog != nullptr) {
    gtk_window_present(GTK_WINDOW(marks->bookmarks_dialog));
    return;
  }
  auto *d = new BookmarksDialog{};
  d->hintor = hintor;
  // GTK's own response ids are negative, so 1, 2 and 3 cannot clash with them.
  d->dialog = gtk_dialog_new_with_buttons(
      _("Edit bookmarks"), GTK_WINDOW(hintor->window), GTK_DIALOG_DESTROY_WITH_PARENT, _("_Remove"),
      1, _("Move _up"), 2, _("Move _down"), 3, _("_Close"), GTK_RESPONSE_CLOSE, nullptr);
  marks->bookmarks_dialog = d->dialog;
  gtk_window_set_default_size(GTK_WINDOW(d->dialog), 520, 400);
  d->rows = gtk_list_store_new(DIALOG_N_COLS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(d->rows));
  d->view = GTK_TREE_VIEW(view);
  gtk_tree_view_set_reorderable(d->view, TRUE);
  gtk_tree_view_set_tooltip_column(d->view, DIALOG_COL_TIP);
  GtkCellRenderer *title = gtk_cell_renderer_text_new();
  g_object_set(title, "editable", TRUE, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  g_signal_connect(title, "edited", G_CALLBACK(dialog_on_edited), d);
  GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(_("Title"), title, "text",
                                                                       DIALOG_COL_TITLE, nullptr);
  gtk_tree_view_column_set_expand(column, TRUE);
  // Fixed height mode, set below, requires this sizing of every column in the view.
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(d->view, column);
  GtkCellRenderer *address = gtk_cell_renderer_text_new();
  g_object_set(address, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  column = gtk_tree_view_column_new_with_attributes(_("Address"), address, "text",
                                                    DIALOG_COL_ADDRESS, nullptr);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(d->view, column);
  /* Every row one line high: a long list is never measured row by row. */
  gtk_tree_view_set_fixed_height_mode(d->view, TRUE);
  g_signal_connect(view, "key-press-event", G_CALLBACK(dialog_on_key), d);
  // Connected before the first fill, so the fill has to raise quiet or its rows would pass for
  // drops.
  g_signal_connect(d->rows, "row-inserted", G_CALLBACK(dialog_on_row_inserted), d);
  g_signal_connect(d->rows, "row-deleted", G_CALLBACK(dialog_on_row_deleted), d);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(d->dialog));
  gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
  // No free function is given: dialog_on_destroy remains the one place that deletes d.
  g_object_set_data(G_OBJECT(d->dialog), DIALOG_KEY, d);
  g_signal_connect(d->dialog, "response", G_CALLBACK(dialog_on_response), d);
  g_signal_connect(d->dialog, "destroy", G_CALLBACK(dialog_on_destroy), d);
  // A store that has not read its file yet gives an empty list to the fill below; the watch brings
  // the rows in once the reading is done.
  mark_store_watch(marks_bookmarks(hintor), dialog_on_changed, d);
  dialog_fill(d);
  gtk_widget_show_all(d->dialog);
  gtk_widget_grab_focus(view);
}

// Destroying the dialog runs dialog_on_destroy, which reaches for the store and for hintor->marks,
// so this has to be called while both are still there.
extern "C" void marks_dialogs_free(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  if (marks->bookmarks_dialog != nullptr)
    gtk_widget_destroy(marks->bookmarks_dialog);
  if (marks->history_window != nullptr)
    gtk_widget_destroy(marks->history_window);
}
