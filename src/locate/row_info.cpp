/* What a row of the index stands for: built from the row's own columns and
 * the documentation directories, the same way the locators build what they
 * load. */
#include "locate/row_info.h"

#include <algorithm>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>
#include <vector>

#include "corvane.h"
#include "index/info_stage.h"
#include "info_address.h"
#include "info_file.h"
#include "locate/urls.h"
#include "paths.h"
#include "rules.h"

namespace {

/* Manual roots end in one of these; what comes before says where the pages
 * were installed. */
constexpr const char *ROW_INFO_MANUAL_TAILS[] = {"/share/man", "/man"};

struct RowColumns {
  guint kind = G_MAXUINT;
  char *name = nullptr;
  char *book_dir = nullptr;
  char *section = nullptr;
  char *man_dir = nullptr;
  char *file = nullptr; /* the file the row was found as, when the loader kept it */
  bool page = false;
  char *group = nullptr; /* the group's name, for a page row */

  RowColumns(GtkTreeModel *model, GtkTreeIter *row) {
    gtk_tree_model_get(model, row, INDEX_COL_KIND, &kind, INDEX_COL_NAME, &name, INDEX_COL_BOOK_DIR,
                       &book_dir, INDEX_COL_SECTION, &section, INDEX_COL_MAN_DIR, &man_dir,
                       INDEX_COL_FILE, &file, -1);
    GtkTreeIter parent;
    page = gtk_tree_model_iter_parent(model, &parent, row);
    if (page)
      gtk_tree_model_get(model, &parent, INDEX_COL_NAME, &group, -1);
  }
  ~RowColumns() {
    g_free(name);
    g_free(book_dir);
    g_free(section);
    g_free(man_dir);
    g_free(file);
    g_free(group);
  }
  RowColumns(const RowColumns &) = delete;
  RowColumns &operator=(const RowColumns &) = delete;
};

/* A column of a group's first page: the book root of a book, the file of a
 * package page. */
char *row_info_first_page(GtkTreeModel *model, GtkTreeIter *group, int column) {
  GtkTreeIter page;
  char *value = nullptr;
  if (gtk_tree_model_iter_children(model, &page, group))
    gtk_tree_model_get(model, &page, column, &value, -1);
  return value;
}

char *row_info_gtkdoc_path(const char *root, const char *book) {
  StringOwner path = string_adopt(locate_gtkdoc_path(root, book));
  return g_strdup(path.get());
}

/* The distinct directories of a section's pages, in the order first met. */
std::vector<std::string> row_info_section_dirs(GtkTreeModel *model, GtkTreeIter *group,
                                               const char *key) {
  std::vector<std::string> dirs;
  GtkTreeIter page;
  for (gboolean more = gtk_tree_model_iter_children(model, &page, group); more;
       more = gtk_tree_model_iter_next(model, &page)) {
    GValue root = G_VALUE_INIT, file = G_VALUE_INIT;
    gtk_tree_model_get_value(model, &page, INDEX_COL_MAN_DIR, &root);
    gtk_tree_model_get_value(model, &page, INDEX_COL_FILE, &file);
    const char *root_dir = g_value_get_string(&root);
    const char *file_name = g_value_get_string(&file);
    if (root_dir != nullptr) {
      /* The directory the page was found in: a rendering's or a source's. */
      const char *slash = file_name != nullptr ? strrchr(file_name, '/') : nullptr;
      std::string dir = root_dir;
      if (slash != nullptr)
        dir.append("/").append(file_name, slash);
      else
        dir.append("/html").append(key);
      if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
        dirs.push_back(dir);
    }
    g_value_unset(&root);
    g_value_unset(&file);
  }
  return dirs;
}

std::string row_info_shown(const char *file_name) {
  g_autofree char *shown = g_filename_display_name(file_name);
  return shown;
}

/* The first file of the manual an Info row's address names, or NULL. */
char *row_info_manual_file(const char *file) {
  g_autoptr(InfoAddress) address = info_address_parse(file, nullptr);
  return address != nullptr
             ? info_file_find(paths_roots(), paths_get()->info_roots, address->manual)
             : nullptr;
}

/* "Info manual coreutils, node ls invocation" and the manual's file. */
char *row_info_info_tooltip(const RowColumns &c) {
  g_autoptr(InfoAddress) address = info_address_parse(c.file, nullptr);
  if (address == nullptr)
    return g_strdup("");
  g_autofree char *path = row_info_manual_file(c.file);
  g_autofree char *manual = g_utf8_make_valid(address->manual, -1);
  g_autofree char *text =
      c.page ? g_strdup_printf(_("Info manual %s, node “%s”"), manual, address->node)
             : g_strdup_printf(_("Info manual %s"), manual);
  if (path == nullptr)
    return static_cast<char *>(g_steal_pointer(&text));
  return g_strdup_printf("%s\n%s", text, row_info_shown(path).c_str());
}

} // namespace

extern "C" char *locate_row_path(Hintor *hintor, GtkTreeIter *row) {
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  RowColumns c(model, row);
  if (c.name == nullptr)
    return nullptr;
  switch (c.kind) {
  case INDEX_KIND_CONTENTS: {
    if (index_info_is_row_file(c.file))
      return row_info_manual_file(c.file);
    /* A package of Debian's trees keeps each page's own file. */
    if (c.page && c.file != nullptr)
      return g_strdup(c.file);
    if (c.page)
      return c.group != nullptr ? g_strconcat(paths_get()->doc_root, "/", c.group, "/", c.name,
                                              INDEX_PAGE_SUFFIX, nullptr)
                                : nullptr;
    g_autofree char *first = row_info_first_page(model, row, INDEX_COL_FILE);
    if (first != nullptr)
      return g_path_get_dirname(first);
    return g_build_filename(paths_get()->doc_root, c.name, nullptr);
  }
  case INDEX_KIND_API: {
    if (c.page)
      return row_info_gtkdoc_path(c.book_dir, c.name);
    g_autofree char *book_dir = row_info_first_page(model, row, INDEX_COL_BOOK_DIR);
    return book_dir != nullptr ? g_build_filename(book_dir, c.name, nullptr) : nullptr;
  }
  case INDEX_KIND_MANUAL:
    if (!c.page)
      return nullptr;
    /* The file it was found as, a rendering or a source. */
    if (c.file != nullptr && c.man_dir != nullptr)
      return g_build_filename(c.man_dir, c.file, nullptr);
    return locate_manual_path(c.man_dir, c.section, c.name);
  default:
    return nullptr;
  }
}

extern "C" char *locate_row_tooltip(Hintor *hintor, GtkTreeIter *row) {
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  RowColumns c(model, row);
  if (c.kind == INDEX_KIND_CONTENTS && index_info_is_row_file(c.file))
    return row_info_info_tooltip(c);
  g_autofree char *path = locate_row_path(hintor, row);
  if (c.kind == INDEX_KIND_MANUAL && c.section != nullptr) {
    if (c.page && path != nullptr) {
      std::string root = row_info_shown(c.man_dir);
      return g_strdup_printf(_("Manual section %s in %s\n%s"), c.section, root.c_str(),
                             row_info_shown(path).c_str());
    }
    g_autofree char *title = g_strdup_printf(_("Manual section %s"), c.section);
    std::string text = title;
    for (const std::string &dir : row_info_section_dirs(model, row, c.section))
      text += "\n" + row_info_shown(dir.c_str());
    return g_strdup(text.c_str());
  }
  if (path != nullptr)
    return g_strdup(row_info_shown(path).c_str());
  return g_strdup(c.name != nullptr ? row_info_shown(c.name).c_str() : "");
}

extern "C" char *locate_row_detail(Hintor *hintor, GtkTreeIter *row) {
  RowColumns c(GTK_TREE_MODEL(hintor->store), row);
  if (c.man_dir != nullptr) {
    std::string place = c.man_dir;
    for (const char *tail : ROW_INFO_MANUAL_TAILS)
      if (g_str_has_suffix(place.c_str(), tail) && place.size() > strlen(tail)) {
        place.resize(place.size() - strlen(tail));
        break;
      }
    place = row_info_shown(place.c_str());
    if (c.section == nullptr)
      return g_strdup(place.c_str());
    return g_strdup_printf("%s, %s", c.section, place.c_str());
  }
  if (c.book_dir != nullptr)
    return g_strdup(row_info_shown(c.book_dir).c_str());
  return nullptr;
}
