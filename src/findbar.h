/* The find bar's own state: what it keeps beside the specified widgets of
 * the window record, and its end with the window. */
#ifndef HINTOR_FINDBAR_H
#define HINTOR_FINDBAR_H

#include "hintor.h"

/* Gives up a search still waiting and frees the bar's state; the bar's
 * widgets go with the window. */
void find_bar_free(Hintor *hintor);

/* The label beside the close button that tells a search's progress and
 * misses; NULL until the bar is first made. */
GtkWidget *find_bar_status(Hintor *hintor);

#endif
