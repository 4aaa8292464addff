/* Helpers for the index tests: reading a model back as lines of text, and
 * waiting for the loaders. */
#ifndef HINTOR_TEST_INDEX_SUPPORT_H
#define HINTOR_TEST_INDEX_SUPPORT_H

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include <atk/atk.h>
#include <gtk/gtk.h>

#include "hintor.h"
#include "support.h"

/* One row as "kind|icon|name|book_dir|section|man_dir", a null string as "-",
 * the icon as "I" or "-"; page rows are indented by two spaces. */
inline std::string index_row_text(GtkTreeModel *model, GtkTreeIter *iter) {
  guint kind = 0;
  GdkPixbuf *icon = nullptr;
  char *strings[4] = {};
  gtk_tree_model_get(model, iter, INDEX_COL_KIND, &kind, INDEX_COL_ICON, &icon, INDEX_COL_NAME,
                     &strings[0], INDEX_COL_BOOK_DIR, &strings[1], INDEX_COL_SECTION, &strings[2],
                     INDEX_COL_MAN_DIR, &strings[3], -1);
  std::string text = std::to_string(kind) + "|" + (icon != nullptr ? "I" : "-");
  for (char *s : strings) {
    text += "|";
    text += s != nullptr ? s : "-";
    g_free(s);
  }
  if (icon != nullptr)
    g_object_unref(icon);
  GtkTreeIter parent;
  return gtk_tree_model_iter_parent(model, &parent, iter) ? "  " + text : text;
}

/* The row's name, or none when it has no name. */
inline std::string index_row_name(GtkTreeModel *model, GtkTreeIter *iter, const char *none = "") {
  g_autofree char *name = nullptr;
  gtk_tree_model_get(model, iter, INDEX_COL_NAME, &name, -1);
  return name != nullptr ? name : none;
}

/* Every row of the model, groups followed by their pages. */
inline std::vector<std::string> index_model_lines(GtkTreeModel *model) {
  std::vector<std::string> lines;
  GtkTreeIter group, page;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    lines.push_back(index_row_text(model, &group));
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      lines.push_back(index_row_text(model, &page));
  }
  return lines;
}

/* The names only: groups, and pages indented by two spaces. */
inline std::vector<std::string> index_model_names(GtkTreeModel *model) {
  std::vector<std::string> lines;
  GtkTreeIter group, page;
  auto name = [model](GtkTreeIter *iter) { return index_row_name(model, iter, "-"); };
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    lines.push_back(name(&group));
    for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
         child = gtk_tree_model_iter_next(model, &page))
      lines.push_back("  " + name(&page));
  }
  return lines;
}

/* The given names of a directory in the order in which the directory yields
 * them. */
inline std::vector<std::string> index_dir_order(const std::string &dir,
                                                const std::vector<std::string> &names) {
  std::vector<std::string> ordered;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d))
      if (std::find(names.begin(), names.end(), entry->d_name) != names.end())
        ordered.push_back(entry->d_name);
    closedir(d);
  }
  return ordered;
}

/* The text cells that a view really displays, read through its accessible,
 * so that rows the view missed would show. */
inline std::vector<std::string> index_view_displayed(GtkWidget *view) {
  while (gtk_events_pending())
    gtk_main_iteration();
  AtkObject *accessible = gtk_widget_get_accessible(view);
  int columns = int(gtk_tree_view_get_n_columns(GTK_TREE_VIEW(view)));
  std::vector<std::string> texts;
  int n = atk_object_get_n_accessible_children(accessible);
  /* The first row of cells stands for the column headers; the name is the
   * last column. */
  for (int i = 2 * columns - 1; i < n; i += columns) {
    AtkObject *cell = atk_object_ref_accessible_child(accessible, i);
    const char *name = cell != nullptr ? atk_object_get_name(cell) : nullptr;
    texts.push_back(name != nullptr ? name : "");
    if (cell != nullptr)
      g_object_unref(cell);
  }
  return texts;
}

/* Runs the main loop until the loaders are done. */
inline bool index_wait_loaded(Hintor *hintor, int timeout_ms = 20000) {
  return test_run_until([hintor] { return hintor->source == 0; }, timeout_ms);
}

#endif
