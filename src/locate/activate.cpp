/* Row activation in the index tabs: a group row opens or closes one level,
 * a page row opens its page through the locator of its kind. */
#include "hintor.h"
#include "index/info_stage.h"
#include "index/view.h"

#include <cstring>

namespace {

/* Opens the page of a store row; parent is the row's group. */
using ActivateOpen = void (*)(Hintor *hintor, GtkTreeIter *row, GtkTreeIter *parent);

void activate_open_gtkdoc(Hintor *hintor, GtkTreeIter *row, GtkTreeIter *) {
  g_autofree char *name = nullptr;
  g_autofree char *book_dir = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), row, INDEX_COL_NAME, &name, INDEX_COL_BOOK_DIR,
                     &book_dir, -1);
  hintor_open_gtkdoc(hintor, book_dir, name);
}

/* A page of Debian's trees opens the file it was found as, a node of an
 * Info manual its address. */
bool activate_open_file(Hintor *hintor, GtkTreeIter *row) {
  g_autofree char *file = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), row, INDEX_COL_FILE, &file, -1);
  /* An Info node keeps its address instead. */
  if (index_info_is_row_file(file)) {
    hintor_open_info(hintor, file);
    return true;
  }
  g_autofree char *url = file != nullptr ? g_filename_to_uri(file, nullptr, nullptr) : nullptr;
  if (url == nullptr)
    return false;
  hintor_open(hintor, url);
  return true;
}

void activate_open_contents(Hintor *hintor, GtkTreeIter *row, GtkTreeIter *parent) {
  if (activate_open_file(hintor, row))
    return;
  GtkTreeModel *store = GTK_TREE_MODEL(hintor->store);
  g_autofree char *package = nullptr;
  g_autofree char *page = nullptr;
  gtk_tree_model_get(store, parent, INDEX_COL_NAME, &package, -1);
  gtk_tree_model_get(store, row, INDEX_COL_NAME, &page, -1);
  hintor_open_contents(hintor, package, page);
}

/* The row opens the file it was found as, which need not be the one its
 * section's name gives (HTML1/upper.html, man1/ls.1.gz). */
void activate_open_manual(Hintor *hintor, GtkTreeIter *row, GtkTreeIter *) {
  g_autofree char *man_dir = nullptr;
  g_autofree char *section = nullptr;
  g_autofree char *page = nullptr;
  g_autofree char *file = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), row, INDEX_COL_MAN_DIR, &man_dir,
                     INDEX_COL_SECTION, &section, INDEX_COL_NAME, &page, INDEX_COL_FILE, &file, -1);
  hintor_open_manual_file(hintor, section, page, man_dir, file);
}

/* The Search tab holds rows of every kind: each opens as in its own tab. */
void activate_open_any(Hintor *hintor, GtkTreeIter *row, GtkTreeIter *parent) {
  guint kind = G_MAXUINT;
  gtk_tree_model_get(GTK_TREE_MODEL(hintor->store), row, INDEX_COL_KIND, &kind, -1);
  switch (kind) {
  case INDEX_KIND_CONTENTS:
    activate_open_contents(hintor, row, parent);
    break;
  case INDEX_KIND_API:
    activate_open_gtkdoc(hintor, row, parent);
    break;
  case INDEX_KIND_MANUAL:
    activate_open_manual(hintor, row, parent);
    break;
  default:
    break;
  }
}

/* A row's link: the scheme, then this, then the store path ("3:5"); the
 * store only grows, so a path names the same row for the window's life. */
constexpr const char *ACTIVATE_LINK_ROW = ":row/";

/* Finds the store row behind the activated path: opens a page row, toggles
 * a group row. */
void activate_row(GtkTreeView *view, GtkTreePath *path, Hintor *hintor, ActivateOpen open) {
  GtkTreeIter row, parent;
  if (!index_view_get_store_row(view, path, &row))
    return;
  if (gtk_tree_model_iter_parent(GTK_TREE_MODEL(hintor->store), &parent, &row))
    open(hintor, &row, &parent);
  else if (gtk_tree_view_row_expanded(view, path))
    gtk_tree_view_collapse_row(view, path);
  else
    gtk_tree_view_expand_row(view, path, FALSE);
}

} // namespace

extern "C" void hintor_on_gtkdoc_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor, activate_open_gtkdoc);
}

extern "C" void hintor_on_contents_activated(GtkTreeView *view, GtkTreePath *path,
                                             GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor, activate_open_contents);
}

extern "C" void hintor_on_manual_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor, activate_open_manual);
}

extern "C" void hintor_on_search_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor, activate_open_any);
}

extern "C" int hintor_open_row(Hintor *hintor, GtkTreeIter *row) {
  GtkTreeIter parent;
  if (!gtk_tree_model_iter_parent(GTK_TREE_MODEL(hintor->store), &parent, row))
    return -1;
  activate_open_any(hintor, row, &parent);
  return 0;
}

extern "C" char *hintor_row_link(Hintor *hintor, GtkTreeIter *row) {
  g_autofree char *path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(hintor->store), row);
  return g_strconcat(TARVEL_LINK_SCHEME, ACTIVATE_LINK_ROW, path, nullptr);
}

extern "C" int hintor_open_link(Hintor *hintor, const char *url) {
  g_autofree char *prefix = g_strconcat(TARVEL_LINK_SCHEME, ACTIVATE_LINK_ROW, nullptr);
  if (url == nullptr || !g_str_has_prefix(url, prefix))
    return -1;
  const char *path = url + strlen(prefix);
  /* Only digits and one colon: a path that GTK reads as it is written. */
  if (path[0] == '\0' || strspn(path, "0123456789:") != strlen(path))
    return -1;
  GtkTreeIter row;
  if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(hintor->store), &row, path))
    return -1;
  return hintor_open_row(hintor, &row);
}
