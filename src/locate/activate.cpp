/* Row activation in the index tabs: a group row opens or closes one level,
 * a page row opens its page through the locator of its kind. */
#include "hintor.h"

namespace {

/* Finds the store row behind the activated path. Answers TRUE for a page
 * row (row and parent filled in); toggles a group row and answers FALSE. */
gboolean activate_page_row(GtkTreeView *view, GtkTreePath *path, Hintor *hintor, GtkTreeIter *row,
                           GtkTreeIter *parent) {
  if (!index_view_get_store_row(view, path, row))
    return FALSE;
  if (gtk_tree_model_iter_parent(GTK_TREE_MODEL(hintor->store), parent, row))
    return TRUE;
  if (gtk_tree_view_row_expanded(view, path))
    gtk_tree_view_collapse_row(view, path);
  else
    gtk_tree_view_expand_row(view, path, FALSE);
  return FALSE;
}

} // namespace

extern "C" void hintor_on_gtkdoc_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  GtkTreeIter row, parent;
  if (!activate_page_row(view, path, hintor, &row, &parent))
    return;
  g_autofree char *name = nullptr;
  g_autofree char *book_dir = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), &row, INDEX_COL_NAME, &name, INDEX_COL_BOOK_DIR,
                     &book_dir, -1);
  hintor_open_gtkdoc(hintor, book_dir, name);
}

extern "C" void hintor_on_contents_activated(GtkTreeView *view, GtkTreePath *path,
                                             GtkTreeViewColumn *, Hintor *hintor) {
  GtkTreeIter row, parent;
  if (!activate_page_row(view, path, hintor, &row, &parent))
    return;
  GtkTreeModel *store = GTK_TREE_MODEL(hintor->store);
  g_autofree char *package = nullptr;
  g_autofree char *page = nullptr;
  gtk_tree_model_get(store, &parent, INDEX_COL_NAME, &package, -1);
  gtk_tree_model_get(store, &row, INDEX_COL_NAME, &page, -1);
  hintor_open_contents(hintor, package, page);
}

extern "C" void hintor_on_manual_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  GtkTreeIter row, parent;
  if (!activate_page_row(view, path, hintor, &row, &parent))
    return;
  g_autofree char *man_dir = nullptr;
  g_autofree char *section = nullptr;
  g_autofree char *page = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), &row, INDEX_COL_MAN_DIR, &man_dir,
                     INDEX_COL_SECTION, &section, INDEX_COL_NAME, &page, -1);
  hintor_open_manual(hintor, section, page, man_dir);
}

extern "C" void hintor_on_search_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *column, Hintor *hintor) {
  GtkTreeIter row, parent;
  if (!activate_page_row(view, path, hintor, &row, &parent))
    return;
  guint kind = G_MAXUINT;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), &row, INDEX_COL_KIND, &kind, -1);
  switch (kind) {
  case INDEX_KIND_CONTENTS:
    hintor_on_contents_activated(view, path, column, hintor);
    break;
  case INDEX_KIND_API:
    hintor_on_gtkdoc_activated(view, path, column, hintor);
    break;
  case INDEX_KIND_MANUAL:
    hintor_on_manual_activated(view, path, column, hintor);
    break;
  default:
    break;
  }
}
