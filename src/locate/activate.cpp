/* Row activation in the index tabs: a group row opens or closes one level,
 * a page row opens its page through the locator of its kind. */
#include "hintor.h"
#include "index/view.h"
#include "locate/entry.h"

#include <cstring>

namespace {

const char *activate_or_null(const std::string &value) {
  return value.empty() ? nullptr : value.c_str();
}

/* A page of Debian's trees opens the file it was found as, a node of an
 * Info manual its address. */
bool activate_open_file(Hintor *hintor, const LocateEntry &entry) {
  if (locate_entry_is_info(entry)) {
    hintor_open_info(hintor, entry.file.c_str());
    return true;
  }
  g_autofree char *url =
      !entry.file.empty() ? g_filename_to_uri(entry.file.c_str(), nullptr, nullptr) : nullptr;
  if (url == nullptr)
    return false;
  hintor_open(hintor, url);
  return true;
}

/* Activates the store row behind a path of one of the tabs' views: opens a
 * page row, toggles a group row. */
void activate_row(GtkTreeView *view, GtkTreePath *path, Hintor *hintor) {
  GtkTreeIter row, parent;
  if (!index_view_get_store_row(view, path, &row))
    return;
  if (gtk_tree_model_iter_parent(GTK_TREE_MODEL(hintor->store), &parent, &row))
    locate_entry_open(hintor, locate_entry_read(hintor->store, &row));
  else if (gtk_tree_view_row_expanded(view, path))
    gtk_tree_view_collapse_row(view, path);
  else
    gtk_tree_view_expand_row(view, path, FALSE);
}

} // namespace

/* Every tab's rows, the Search tab's of every kind, open as in their own
 * tab. A manual row opens the file it was found as, which need not be the
 * one its section's name gives (HTML1/upper.html, man1/ls.1.gz). */
int locate_entry_open(Hintor *hintor, const LocateEntry &entry) {
  if (!entry.page)
    return -1;
  switch (entry.kind) {
  case INDEX_KIND_CONTENTS:
    if (activate_open_file(hintor, entry))
      return 0;
    return hintor_open_contents(hintor, activate_or_null(entry.group),
                                activate_or_null(entry.name));
  case INDEX_KIND_API:
    return hintor_open_gtkdoc(hintor, activate_or_null(entry.book_dir),
                              activate_or_null(entry.name));
  case INDEX_KIND_MANUAL:
    return hintor_open_manual_file(hintor, activate_or_null(entry.section),
                                   activate_or_null(entry.name), activate_or_null(entry.man_dir),
                                   activate_or_null(entry.file));
  default:
    return -1;
  }
}

namespace {

/* A row's link: the scheme, then this, then the store path ("3:5"); the
 * store only grows, so a path names the same row for the window's life. */
constexpr const char *ACTIVATE_LINK_ROW = ":row/";

} // namespace

extern "C" void hintor_on_gtkdoc_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor);
}

extern "C" void hintor_on_contents_activated(GtkTreeView *view, GtkTreePath *path,
                                             GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor);
}

extern "C" void hintor_on_manual_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor);
}

extern "C" void hintor_on_search_activated(GtkTreeView *view, GtkTreePath *path,
                                           GtkTreeViewColumn *, Hintor *hintor) {
  activate_row(view, path, hintor);
}

extern "C" int hintor_open_row(Hintor *hintor, GtkTreeIter *row) {
  LocateEntry entry = locate_entry_read(hintor->store, row);
  if (!entry.page)
    return -1;
  locate_entry_open(hintor, entry);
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
