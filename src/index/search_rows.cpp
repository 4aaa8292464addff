/* Result rows cut in the middle to the view's width, whole in their tooltips. */
#include "search_rows.h"

#include <string>

namespace {

// Sets up a result list's text column and answers the tooltip queries for its rows.
// search_rows_add_column leaves the tooltip column's number on the tree view column, where the
// query handler finds it. The handler relies on search_rows_is_cut both for its answer and for
// loading the row into the shared cell renderer.
constexpr const char *SEARCH_ROWS_TIP_KEY = "hintor-search-rows-tip";

gboolean search_rows_on_query_tooltip(GtkWidget *widget, int x, int y, gboolean keyboard,
                                      GtkTooltip *tooltip, GtkTreeViewColumn *column) {
  GtkTreeView *view = GTK_TREE_VIEW(widget);
  GtkTreeModel *model = nullptr;
  g_autoptr(GtkTreePath) path = nullptr;
  GtkTreeIter iter;
  // Also converts x and y in place; a keyboard query takes the cursor's row instead.
  if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, &iter))
    return FALSE;
  int tip_column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), SEARCH_ROWS_TIP_KEY)) - 1;
  g_autofree char *tip = nullptr;
  if (tip_column >= 0)
    gtk_tree_model_get(model, &iter, tip_column, &tip, -1);
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  auto *cell = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  std::string markup;
  if (search_rows_is_cut(view, column, cell, path)) {
    g_autofree char *text = nullptr;
    // The cell still holds this row from the width test. Its "text" is plain, with the markup
    // parsed away, so it must be escaped again.
    g_object_get(cell, "text", &text, nullptr);
    g_autofree char *escaped = g_markup_escape_text(text != nullptr ? text : "", -1);
    markup = escaped;
  }
  // The tip is markup already and goes in unescaped, on a line of its own after a cut row.
  if (tip != nullptr && tip[0] != '\0')
    markup += (markup.empty() ? "" : "\n") + std::string(tip);
  if (markup.empty())
    return FALSE;
  gtk_tooltip_set_markup(tooltip, markup.c_str());
  gtk_tree_view_set_tooltip_row(view, tooltip, path);
  return TRUE;
}

} // namespace

bool search_rows_is_cut(GtkTreeView *view, GtkTreeViewColumn *column, GtkCellRenderer *cell,
                        GtkTreePath *path) {
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  if (model == nullptr || !gtk_tree_model_get_iter(model, &iter, path))
    return false;
  gboolean expander = gtk_tree_model_iter_has_child(model, &iter);
  gtk_tree_view_column_cell_set_cell_data(column, model, &iter, expander,
                                          gtk_tree_view_row_expanded(view, path));
  GdkRectangle area;
  gtk_tree_view_get_cell_area(view, path, column, &area);
  /* Both hold the cell's padding. */
  int natural = 0;
  // Ellipsizing lowers only the minimum width; the natural one still measures the whole text.
  gtk_cell_renderer_get_preferred_width(cell, GTK_WIDGET(view), nullptr, &natural);
  // In a cell 200 pixels wide, 201 is cut and 200 is not.
  return area.width > 0 && natural > area.width;
}

void search_rows_add_column(GtkTreeView *view, int text_column, int tip_column) {
  GtkCellRenderer *cell = gtk_cell_renderer_text_new();
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  GtkTreeViewColumn *column =
      gtk_tree_view_column_new_with_attributes(nullptr, cell, "markup", text_column, nullptr);
  gtk_tree_view_column_set_expand(column, TRUE);
  /* The column takes the view's width whatever its rows: no row is measured
   * to size it (see search_groups_new_list). */
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(view, column);
  // Stored one higher, so that -1 becomes 0, the same as no data, and column 1 becomes 2.
  g_object_set_data(G_OBJECT(column), SEARCH_ROWS_TIP_KEY, GINT_TO_POINTER(tip_column + 1));
  // Without this, GTK would not emit "query-tooltip" for the view.
  gtk_widget_set_has_tooltip(GTK_WIDGET(view), TRUE);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(search_rows_on_query_tooltip), column);
}
