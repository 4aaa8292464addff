/* Documentation entries: read from a row's own columns and turned into the
 * file, tooltip and detail the user is shown, built from the documentation
 * directories the same way the locators build what they load. */
#include "locate/entry.h"

#include <algorithm>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>
#include <vector>

#include "corvane.h"
#include "index/info_stage.h"
#include "info_address.h"
#include "info_file.h"
#include "locate/row_info.h"
#include "locate/urls.h"
#include "paths.h"
#include "rules.h"

namespace {

/* Manual roots end in one of these; what comes before says where the pages
 * were installed. */
constexpr const char *ENTRY_MANUAL_TAILS[] = {"/share/man", "/man"};

// The model hands back a newly allocated copy, freed here once the return value is built. An unset
// column comes back as an empty string, so callers test with empty() and never meet NULL.
std::string entry_column(GtkTreeModel *model, GtkTreeIter *row, int column) {
  g_autofree char *value = nullptr;
  gtk_tree_model_get(model, row, column, &value, -1);
  return value != nullptr ? value : "";
}

// Adopts a newly allocated C string: the std::string is built before the original is freed on
// return. NULL is accepted and becomes empty, which is how a failed lookup reaches the callers.
std::string entry_take(char *value) {
  g_autofree char *owned = value;
  return owned != nullptr ? owned : "";
}

// For display only: the result is UTF-8 and may differ from the bytes on disk, so it must not be
// used to open the file.
std::string entry_shown(const std::string &file_name) {
  g_autofree char *shown = g_filename_display_name(file_name.c_str());
  return shown;
}

std::string entry_join(const std::string &dir, const std::string &name) {
  return dir + "/" + name;
}

/* The distinct directories of a section's pages, in the order first met. */
std::vector<std::string> entry_section_dirs(GtkTreeModel *model, GtkTreeIter *group,
                                            const std::string &key) {
  std::vector<std::string> dirs;
  GtkTreeIter page;
  for (gboolean more = gtk_tree_model_iter_children(model, &page, group); more;
       more = gtk_tree_model_iter_next(model, &page)) {
    std::string root = entry_column(model, &page, INDEX_COL_MAN_DIR);
    // Without a root, the join below would give a path that starts at "/".
    if (root.empty())
      continue;
    /* The directory the page was found in: a rendering's or a source's. */
    std::string file = entry_column(model, &page, INDEX_COL_FILE);
    // With root "/usr/share/man" and section "1", the file "man1/ls.1.gz" gives
    // "/usr/share/man/man1"; a file without a slash, or none at all, gives "/usr/share/man/html1".
    size_t slash = file.rfind('/');
    std::string dir = slash != std::string::npos ? entry_join(root, file.substr(0, slash))
                                                 : entry_join(root, "html" + key);
    // A linear search keeps the order in which the rows name the directories, which a sorted set
    // would lose.
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
      dirs.push_back(dir);
  }
  return dirs;
}

/* The first file of the manual an Info entry's address names, or empty. */
std::string entry_info_manual_file(const std::string &address_text) {
  g_autoptr(InfoAddress) address = info_address_parse(address_text.c_str(), nullptr);
  if (address == nullptr)
    return "";
  return entry_take(info_file_find(paths_roots(), paths_get()->info_roots, address->manual));
}

/* "Info manual coreutils, node ls invocation" and the manual's file. */
std::string entry_info_tooltip(const LocateEntry &entry) {
  g_autoptr(InfoAddress) address = info_address_parse(entry.file.c_str(), nullptr);
  if (address == nullptr)
    return "";
  std::string path = entry_info_manual_file(entry.file);
  // The name may hold bytes that are not UTF-8, which a tooltip cannot show. Only this copy is
  // repaired; the file lookup above parses the address again and uses the name as it stands.
  g_autofree char *manual = g_utf8_make_valid(address->manual, -1);
  g_autofree char *text =
      entry.page ? g_strdup_printf(_("Info manual %s, node “%s”"), manual, address->node)
                 : g_strdup_printf(_("Info manual %s"), manual);
  if (path.empty())
    return text;
  return std::string(text) + "\n" + entry_shown(path);
}

} // namespace

LocateEntry locate_entry_read(IndexStore *store, GtkTreeIter *row) {
  GtkTreeModel *model = GTK_TREE_MODEL(store);
  LocateEntry entry;
  char *name = nullptr, *book_dir = nullptr, *section = nullptr, *man_dir = nullptr,
       *file = nullptr;
  // The kind is written straight into the entry; the strings arrive as allocated copies, each of
  // which must go through entry_take below to be freed.
  gtk_tree_model_get(model, row, INDEX_COL_KIND, &entry.kind, INDEX_COL_NAME, &name,
                     INDEX_COL_BOOK_DIR, &book_dir, INDEX_COL_SECTION, &section, INDEX_COL_MAN_DIR,
                     &man_dir, INDEX_COL_FILE, &file, -1);
  entry.name = entry_take(name);
  entry.book_dir = entry_take(book_dir);
  entry.section = entry_take(section);
  entry.man_dir = entry_take(man_dir);
  entry.file = entry_take(file);
  GtkTreeIter other;
  // Having a parent is what makes a row a page. The same iterator then serves as the parent of a
  // page or as the first child of a group; a group without children leaves both first_ fields
  // empty.
  entry.page = gtk_tree_model_iter_parent(model, &other, row);
  if (entry.page) {
    entry.group = entry_column(model, &other, INDEX_COL_NAME);
  } else if (gtk_tree_model_iter_children(model, &other, row)) {
    entry.first_book_dir = entry_column(model, &other, INDEX_COL_BOOK_DIR);
    entry.first_file = entry_column(model, &other, INDEX_COL_FILE);
  }
  return entry;
}

bool locate_entry_is_info(const LocateEntry &entry) {
  if (entry.kind != INDEX_KIND_CONTENTS)
    return false;
  // The kind is tested first because in the other kinds this column holds a file path, not an
  // address.
  return index_info_is_row_file(entry.file.c_str());
}

std::string locate_entry_file(const LocateEntry &entry) {
  if (entry.name.empty())
    return "";
  switch (entry.kind) {
  case INDEX_KIND_CONTENTS:
    // This must come before the test of the file below, which would return an Info address as if
    // it were a path.
    if (locate_entry_is_info(entry))
      return entry_info_manual_file(entry.file);
    /* A package of Debian's trees keeps each page's own file. */
    if (entry.page && !entry.file.empty())
      return entry.file;
    if (entry.page)
      return entry.group.empty() ? ""
                                 : entry_join(entry_join(paths_get()->doc_root, entry.group),
                                              entry.name + INDEX_PAGE_SUFFIX);
    // A group whose first page has its own file lies where that page does:
    // "/usr/share/doc/foo/html/index.html" gives "/usr/share/doc/foo/html". Other packages lie
    // under the documentation root by name.
    if (!entry.first_file.empty()) {
      g_autofree char *dir = g_path_get_dirname(entry.first_file.c_str());
      return dir;
    }
    return entry_join(paths_get()->doc_root, entry.name);
  case INDEX_KIND_API: {
    if (entry.page) {
      StringOwner path = string_adopt(locate_gtkdoc_path(
          entry.book_dir.empty() ? nullptr : entry.book_dir.c_str(), entry.name.c_str()));
      return path != nullptr ? path.get() : "";
    }
    // A book row takes its root from its first page, so a book without pages has no directory to
    // name.
    return entry.first_book_dir.empty() ? "" : entry_join(entry.first_book_dir, entry.name);
  }
  case INDEX_KIND_MANUAL:
    if (!entry.page)
      return "";
    /* The file it was found as, a rendering or a source. */
    if (!entry.file.empty() && !entry.man_dir.empty())
      return entry_join(entry.man_dir, entry.file);
    // With no file or no root recorded, the path is worked out from section and name; missing
    // parts are passed as NULL, not as empty strings.
    return entry_take(locate_manual_path(entry.man_dir.empty() ? nullptr : entry.man_dir.c_str(),
                                         entry.section.empty() ? nullptr : entry.section.c_str(),
                                         entry.name.c_str()));
  default:
    return "";
  }
}

std::string locate_entry_tooltip(const LocateEntry &entry, IndexStore *store, GtkTreeIter *row) {
  if (locate_entry_is_info(entry))
    return entry_info_tooltip(entry);
  std::string path = locate_entry_file(entry);
  if (entry.kind == INDEX_KIND_MANUAL && !entry.section.empty()) {
    if (entry.page && !path.empty()) {
      g_autofree char *text =
          g_strdup_printf(_("Manual section %s in %s\n%s"), entry.section.c_str(),
                          entry_shown(entry.man_dir).c_str(), entry_shown(path).c_str());
      return text;
    }
    // Reached by a section row, and by a page whose file could not be named; a row without
    // children gets the title alone.
    g_autofree char *title = g_strdup_printf(_("Manual section %s"), entry.section.c_str());
    std::string text = title;
    for (const std::string &dir : entry_section_dirs(GTK_TREE_MODEL(store), row, entry.section))
      text += "\n" + entry_shown(dir);
    return text;
  }
  if (!path.empty())
    return entry_shown(path);
  return entry.name.empty() ? "" : entry_shown(entry.name);
}

std::string locate_entry_detail(const LocateEntry &entry) {
  if (!entry.man_dir.empty()) {
    std::string place = entry.man_dir;
    // The longer tail is tried first: "/usr/local/share/man" becomes "/usr/local", where "/man"
    // alone would leave "/usr/local/share". A root that is nothing but a tail stays whole, so the
    // place is never empty.
    for (const char *tail : ENTRY_MANUAL_TAILS)
      if (g_str_has_suffix(place.c_str(), tail) && place.size() > strlen(tail)) {
        place.resize(place.size() - strlen(tail));
        // One tail at most is cut: "/opt/man/share/man" stops at "/opt/man".
        break;
      }
    place = entry_shown(place);
    return entry.section.empty() ? place : entry.section + ", " + place;
  }
  return entry.book_dir.empty() ? "" : entry_shown(entry.book_dir);
}

/* The C interface of the tabs and the Search groups, over the entry. */

extern "C" char *locate_row_path(Hintor *hintor, GtkTreeIter *row) {
  // An empty path becomes NULL, so the caller can tell that there is no file to name; otherwise
  // the caller owns the copy.
  std::string path = locate_entry_file(locate_entry_read(hintor->store, row));
  return path.empty() ? nullptr : g_strdup(path.c_str());
}

// Unlike its two neighbours, this returns an empty string, not NULL, when there is nothing to say.
// The caller frees it.
extern "C" char *locate_row_tooltip(Hintor *hintor, GtkTreeIter *row) {
  return g_strdup(
      locate_entry_tooltip(locate_entry_read(hintor->store, row), hintor->store, row).c_str());
}

extern "C" char *locate_row_detail(Hintor *hintor, GtkTreeIter *row) {
  std::string detail = locate_entry_detail(locate_entry_read(hintor->store, row));
  return detail.empty() ? nullptr : g_strdup(detail.c_str());
}
