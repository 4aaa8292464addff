/* The Search tab's result rows in a narrow side panel: one column as wide as
 * the view, each row cut in the middle when it is wider, so that rows that
 * differ only at their end ("GTK 3" and "GTK 4") still read apart, and the
 * whole row in the tooltip of a row that was cut. */
#ifndef HINTOR_INDEX_SEARCH_ROWS_H
#define HINTOR_INDEX_SEARCH_ROWS_H

#include <gtk/gtk.h>

/* Appends the markup column of text_column to the view, with tooltips: the
 * markup of tip_column (-1: none), after the whole row when it was cut. */
void search_rows_add_column(GtkTreeView *view, int text_column, int tip_column);

/* Whether the row's text in the column is wider than its cell: the cell is
 * made ready for the row first. */
bool search_rows_is_cut(GtkTreeView *view, GtkTreeViewColumn *column, GtkCellRenderer *cell,
                        GtkTreePath *path);

#endif
