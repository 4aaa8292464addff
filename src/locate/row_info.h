/* What a row of the index stands for, told to the user: the file or
 * directory behind it for tooltips and the page shown for a missing page,
 * and the detail that tells same-named pages apart. The C face of the
 * documentation entry (locate/entry.h) for the tabs and the Search groups. */
#ifndef HINTOR_LOCATE_ROW_INFO_H
#define HINTOR_LOCATE_ROW_INFO_H

#include "hintor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The page file that a page row opens, or the directory of a package or book
 * group row; NULL for a manual section, whose pages lie under several roots,
 * and for a kind this program does not know. row is a store row. A new
 * string in the file-name encoding that the caller frees with g_free. */
char *locate_row_path(Hintor *hintor, GtkTreeIter *row);

/* The row's tooltip: what it opens, in UTF-8; never NULL. g_free. */
char *locate_row_tooltip(Hintor *hintor, GtkTreeIter *row);

/* Where a page row comes from, beyond its name: the manual section and the
 * place of the manual root ("1, /usr/local"), or the book root; NULL when
 * the row holds neither. UTF-8; g_free. */
char *locate_row_detail(Hintor *hintor, GtkTreeIter *row);

#ifdef __cplusplus
}
#endif

#endif
