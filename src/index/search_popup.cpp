/* The search entry's popup: a popup window under the entry holding a list of
 * the rows model. It is shown, placed and sized the moment its rows change,
 * with no timer of its own, and never takes the keyboard: the entry's window
 * keeps the focus, and the keys that steer the list are read on their way to
 * the entry. */
#include "search_popup.h"

#include <algorithm>

#include <glib/gi18n-lib.h>

namespace {

/* Pixels a row's text is given beyond its own width: the tree view's
 * separator, and a little slack so that a row that fits is not cut. */
constexpr int SEARCH_POPUP_ROW_SLACK = 4;

} // namespace

struct SearchPopup {
  GtkWidget *entry;
  GtkTreeModel *rows; /* a reference of its own */
  SearchPopupChosen chosen;
  gpointer data;
  GtkWidget *window; /* the popup, a GTK_WINDOW_POPUP */
  GtkWidget *scrolled;
  GtkWidget *view;
  GtkTreeViewColumn *column;
  GtkCellRenderer *cell;
  int text_column;
  GtkWidget *toplevel;   /* the entry's window once known, weakly held */
  GtkGesture *outside;   /* a press there, away from the entry, closes the popup */
  gulong toplevel_moved; /* its configure events */
};

namespace {

bool popup_shown(SearchPopup *popup) {
  return gtk_widget_get_visible(popup->window);
}

int popup_n_rows(SearchPopup *popup) {
  return gtk_tree_model_iter_n_children(popup->rows, nullptr);
}

/* The picked row's index, or -1 for none. */
int popup_selected(SearchPopup *popup) {
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(popup->view));
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection, &model, &iter))
    return -1;
  g_autoptr(GtkTreePath) path = gtk_tree_model_get_path(model, &iter);
  return gtk_tree_path_get_indices(path)[0];
}

/* Picks the row (-1: none, and the entry's text stands alone again). */
void popup_select(SearchPopup *popup, int index) {
  GtkTreeView *view = GTK_TREE_VIEW(popup->view);
  GtkTreeSelection *selection = gtk_tree_view_get_selection(view);
  if (index < 0) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  /* The cursor with the selection: the list's accessible tells a screen
   * reader of the row, though the keyboard stays in the entry. */
  g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
}

void popup_choose(SearchPopup *popup, GtkTreePath *path) {
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(popup->rows, &iter, path))
    return;
  search_popup_hide(popup);
  popup->chosen(popup->rows, &iter, popup->data);
}

/* The widest row's text, in pixels. */
int popup_rows_width(SearchPopup *popup) {
  int widest = 0;
  GtkTreeIter iter;
  for (gboolean more = gtk_tree_model_get_iter_first(popup->rows, &iter); more;
       more = gtk_tree_model_iter_next(popup->rows, &iter)) {
    gtk_tree_view_column_cell_set_cell_data(popup->column, popup->rows, &iter, FALSE, FALSE);
    int natural = 0;
    gtk_cell_renderer_get_preferred_width(popup->cell, popup->view, nullptr, &natural);
    widest = std::max(widest, natural);
  }
  int separator = 0;
  gtk_widget_style_get(popup->view, "horizontal-separator", &separator, nullptr);
  return widest + separator + SEARCH_POPUP_ROW_SLACK;
}

/* Places the popup under the entry, or above it where there is more room
 * there, as wide as its widest row and at least as the entry, its rows cut
 * in the middle where the screen's work area ends. */
void popup_place(SearchPopup *popup) {
  GtkWidget *entry = popup->entry;
  GdkWindow *entry_window = gtk_widget_get_window(entry);
  if (popup->toplevel == nullptr || entry_window == nullptr)
    return;
  int x = 0, y = 0, left = 0, top = 0;
  gtk_widget_translate_coordinates(entry, popup->toplevel, 0, 0, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(popup->toplevel), &left, &top);
  x += left;
  y += top;
  GtkAllocation allocation;
  gtk_widget_get_allocation(entry, &allocation);
  GdkRectangle area;
  GdkMonitor *monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(entry), entry_window);
  gdk_monitor_get_workarea(monitor, &area);

  /* A scroll bar only when the rows do not fit: it would make the popup
   * as high as the bar at least. */
  GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(popup->scrolled);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_NEVER);
  /* The frame around the rows: what the window asks for beyond them. */
  int text_width = std::max(popup_rows_width(popup), 1);
  gtk_tree_view_column_set_fixed_width(popup->column, text_width);
  int window_width = 0;
  gtk_widget_get_preferred_width(popup->window, nullptr, &window_width);
  int frame = std::max(window_width - text_width, 0);
  int width = std::max(text_width + frame, allocation.width);
  width = std::min(width, area.width);
  gtk_tree_view_column_set_fixed_width(popup->column, std::max(width - frame, 1));

  int height = 0;
  gtk_widget_get_preferred_height_for_width(popup->window, width, nullptr, &height);
  int below = area.y + area.height - (y + allocation.height);
  int above = y - area.y;
  bool up = height > below && above > below;
  int room = std::max(up ? above : below, 1);
  if (height > room) {
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    height = room;
  }

  x = std::min(x, area.x + area.width - width);
  x = std::max(x, area.x);
  gtk_window_resize(GTK_WINDOW(popup->window), width, height);
  gtk_window_move(GTK_WINDOW(popup->window), x, up ? y - height : y + allocation.height);
}

/* The keys that steer the list while it is shown, seen before the entry's
 * own handling (and, as the window gives a text field its keys first,
 * before the window's shortcuts); every other key goes on to the entry. */
gboolean popup_on_key(GtkWidget *, GdkEventKey *event, SearchPopup *popup) {
  if (!popup_shown(popup))
    return FALSE;
  int n = popup_n_rows(popup);
  int at = popup_selected(popup);
  switch (event->keyval) {
  case GDK_KEY_Down:
  case GDK_KEY_KP_Down:
    popup_select(popup, at + 1 < n ? at + 1 : -1);
    return TRUE;
  case GDK_KEY_Up:
  case GDK_KEY_KP_Up:
    popup_select(popup, at < 0 ? n - 1 : at - 1);
    return TRUE;
  case GDK_KEY_Page_Down:
  case GDK_KEY_KP_Page_Down:
    popup_select(popup, n - 1);
    return TRUE;
  case GDK_KEY_Page_Up:
  case GDK_KEY_KP_Page_Up:
    popup_select(popup, 0);
    return TRUE;
  case GDK_KEY_Escape:
    search_popup_hide(popup);
    return TRUE;
  case GDK_KEY_Return:
  case GDK_KEY_KP_Enter:
  case GDK_KEY_ISO_Enter:
    if (at >= 0) {
      g_autoptr(GtkTreePath) path = gtk_tree_path_new_from_indices(at, -1);
      popup_choose(popup, path);
      return TRUE;
    }
    /* Nothing picked: the entry's own Enter runs the search. */
    search_popup_hide(popup);
    return FALSE;
  case GDK_KEY_Tab:
  case GDK_KEY_KP_Tab:
  case GDK_KEY_ISO_Left_Tab:
    search_popup_hide(popup);
    return FALSE;
  default:
    return FALSE;
  }
}

/* A press in the entry's window anywhere but on the entry. */
void popup_on_outside_press(GtkGestureMultiPress *, int, double x, double y, SearchPopup *popup) {
  if (!popup_shown(popup))
    return;
  int ex = 0, ey = 0;
  gtk_widget_translate_coordinates(popup->entry, popup->toplevel, 0, 0, &ex, &ey);
  bool in_entry = x >= ex && y >= ey && x < ex + gtk_widget_get_allocated_width(popup->entry) &&
                  y < ey + gtk_widget_get_allocated_height(popup->entry);
  if (!in_entry)
    search_popup_hide(popup);
}

gboolean popup_on_toplevel_moved(GtkWidget *, GdkEvent *, SearchPopup *popup) {
  if (popup_shown(popup))
    popup_place(popup);
  return FALSE;
}

void popup_forget_toplevel(SearchPopup *popup) {
  /* The gesture goes with the popup, whether or not its window is still there. */
  g_clear_object(&popup->outside);
  if (popup->toplevel == nullptr)
    return;
  g_signal_handler_disconnect(popup->toplevel, popup->toplevel_moved);
  g_object_remove_weak_pointer(G_OBJECT(popup->toplevel),
                               reinterpret_cast<gpointer *>(&popup->toplevel));
  popup->toplevel = nullptr;
}

/* The entry's window: the popup stands over it, and follows it when it
 * moves; a press in it away from the entry closes the popup. */
void popup_attach_toplevel(SearchPopup *popup) {
  GtkWidget *toplevel = gtk_widget_get_toplevel(popup->entry);
  if (!GTK_IS_WINDOW(toplevel) || toplevel == popup->toplevel)
    return;
  popup_forget_toplevel(popup);
  popup->toplevel = toplevel;
  g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer *>(&popup->toplevel));
  gtk_window_set_transient_for(GTK_WINDOW(popup->window), GTK_WINDOW(toplevel));
  popup->toplevel_moved =
      g_signal_connect(toplevel, "configure-event", G_CALLBACK(popup_on_toplevel_moved), popup);
  popup->outside = gtk_gesture_multi_press_new(toplevel);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(popup->outside),
                                             GTK_PHASE_CAPTURE);
  g_signal_connect(popup->outside, "pressed", G_CALLBACK(popup_on_outside_press), popup);
}

void popup_on_row_activated(GtkTreeView *, GtkTreePath *path, GtkTreeViewColumn *,
                            SearchPopup *popup) {
  popup_choose(popup, path);
}

gboolean popup_on_focus_out(GtkWidget *, GdkEvent *, SearchPopup *popup) {
  search_popup_hide(popup);
  return FALSE;
}

void popup_on_entry_moved(GtkWidget *, GdkRectangle *, SearchPopup *popup) {
  if (popup_shown(popup))
    popup_place(popup);
}

/* The list is announced as what the entry controls, so that a screen
 * reader can tell the user of it. */
void popup_relate(SearchPopup *popup) {
  AtkObject *entry = gtk_widget_get_accessible(popup->entry);
  AtkObject *list = gtk_widget_get_accessible(popup->view);
  atk_object_set_name(list, _("Best matches"));
  atk_object_add_relationship(entry, ATK_RELATION_CONTROLLER_FOR, list);
  atk_object_add_relationship(list, ATK_RELATION_CONTROLLED_BY, entry);
}

} // namespace

SearchPopup *search_popup_new(GtkWidget *entry, GtkTreeModel *rows, int text_column, int tip_column,
                              SearchPopupChosen chosen, gpointer data) {
  auto *popup = new SearchPopup{};
  popup->entry = entry;
  popup->rows = GTK_TREE_MODEL(g_object_ref(rows));
  popup->chosen = chosen;
  popup->data = data;
  popup->text_column = text_column;

  popup->window = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWindow *window = GTK_WINDOW(popup->window);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_COMBO);
  gtk_window_set_attached_to(window, entry);
  gtk_window_set_resizable(window, FALSE);

  popup->view = gtk_tree_view_new_with_model(rows);
  GtkTreeView *view = GTK_TREE_VIEW(popup->view);
  gtk_tree_view_set_headers_visible(view, FALSE);
  gtk_tree_view_set_enable_search(view, FALSE);
  gtk_tree_view_set_hover_selection(view, TRUE);
  gtk_tree_view_set_activate_on_single_click(view, TRUE);
  gtk_tree_view_set_tooltip_column(view, tip_column);
  /* The keyboard stays in the entry: a click picks a row, nothing more. */
  gtk_widget_set_can_focus(popup->view, FALSE);
  popup->cell = gtk_cell_renderer_text_new();
  /* Long rows are cut in the middle, where the screen ends; the tooltip
   * holds the whole row. */
  g_object_set(popup->cell, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  popup->column = gtk_tree_view_column_new_with_attributes(nullptr, popup->cell, "markup",
                                                           text_column, nullptr);
  gtk_tree_view_column_set_sizing(popup->column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(view, popup->column);
  gtk_tree_view_set_fixed_height_mode(view, TRUE);
  g_signal_connect(view, "row-activated", G_CALLBACK(popup_on_row_activated), popup);

  popup->scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(popup->scrolled);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_IN);
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  gtk_container_add(GTK_CONTAINER(popup->scrolled), popup->view);
  gtk_container_add(GTK_CONTAINER(popup->window), popup->scrolled);
  gtk_widget_show_all(popup->scrolled);
  popup_relate(popup);

  g_signal_connect(entry, "key-press-event", G_CALLBACK(popup_on_key), popup);
  g_signal_connect(entry, "focus-out-event", G_CALLBACK(popup_on_focus_out), popup);
  g_signal_connect_swapped(entry, "unmap", G_CALLBACK(search_popup_hide), popup);
  g_signal_connect(entry, "size-allocate", G_CALLBACK(popup_on_entry_moved), popup);
  return popup;
}

void search_popup_update(SearchPopup *popup) {
  if (popup_n_rows(popup) == 0 || !gtk_widget_has_focus(popup->entry) ||
      !gtk_widget_get_mapped(popup->entry)) {
    search_popup_hide(popup);
    return;
  }
  popup_attach_toplevel(popup);
  if (popup->toplevel == nullptr)
    return;
  popup_place(popup);
  gtk_widget_show(popup->window);
}

void search_popup_hide(SearchPopup *popup) {
  if (!popup_shown(popup))
    return;
  gtk_widget_hide(popup->window);
  popup_select(popup, -1);
}

GtkWidget *search_popup_get_window(SearchPopup *popup) {
  return popup->window;
}

GtkWidget *search_popup_get_view(SearchPopup *popup) {
  return popup->view;
}

void search_popup_free(SearchPopup *popup) {
  if (popup == nullptr)
    return;
  popup_forget_toplevel(popup);
  g_signal_handlers_disconnect_by_data(popup->entry, popup);
  gtk_widget_destroy(popup->window);
  g_object_unref(popup->rows);
  delete popup;
}
