/* The search entry's popup of hits while typing: a list under the entry that
 * follows every change of its rows at once, kept within the screen, while
 * the keyboard stays in the entry (Down and Up pick a row, Enter opens it,
 * Escape closes the list; a click opens a row). */
#ifndef HINTOR_INDEX_SEARCH_POPUP_H
#define HINTOR_INDEX_SEARCH_POPUP_H

#include <gtk/gtk.h>

struct SearchPopup;

/* Called when the user opens a row, with the rows model and the row. */
typedef void (*SearchPopupChosen)(GtkTreeModel *rows, GtkTreeIter *row, gpointer data);

/* A popup for the entry over the rows model, showing the markup of
 * text_column and the tooltip markup of tip_column. Hidden until
 * search_popup_update shows it. */
SearchPopup *search_popup_new(GtkWidget *entry, GtkTreeModel *rows, int text_column, int tip_column,
                              SearchPopupChosen chosen, gpointer data);
/* After the rows changed: shows the popup under the entry (or above it,
 * where the screen has more room there) at the size of its rows, within the
 * screen; hides it when there are no rows or the entry has no keyboard
 * focus. */
void search_popup_update(SearchPopup *popup);
/* Hides the popup; its rows stay. */
void search_popup_hide(SearchPopup *popup);
/* The popup's window, a GTK_WINDOW_POPUP attached to the entry. */
GtkWidget *search_popup_get_window(SearchPopup *popup);
/* The list in the popup. */
GtkWidget *search_popup_get_view(SearchPopup *popup);
/* Destroys the popup's window. NULL is allowed. */
void search_popup_free(SearchPopup *popup);

#endif
