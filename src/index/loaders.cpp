/* The idle loaders that fill the index store from the documentation
 * directories: books, then packages, then manual sections. A root that holds
 * more entries than one batch is read over several calls of the same source,
 * so that the window never waits long for the main loop. */
#include "hintor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "index/loaders.h"
#include "rules.h"
#include "paths.h"

namespace {

/* Enough to keep one call well under a frame of work on a large tree. */
constexpr unsigned LOADERS_BATCH_DEFAULT = 1500;
constexpr const char *LOADERS_SCAN_KEY = "hintor-loader-scan";
constexpr const char *LOADERS_ICON_FOLDER = "folder";
constexpr const char *LOADERS_ICON_PAGE = "help-contents";

unsigned loaders_batch = LOADERS_BATCH_DEFAULT;

struct ManualSection {
  const char *key;
  const char *title;
};

/* Titles stay untranslated. */
const ManualSection LOADERS_SECTIONS[] = {
    {"1", "General commands (tools and utilities)"},
    {"2", "System calls and error numbers"},
    {"3", "System libraries"},
    {"3f", "System libraries (Fortran)"},
    {"3lua", "System libraries (Lua)"},
    {"4", "Kernel interfaces"},
    {"5", "File formats"},
    {"6", "Online games"},
    {"7", "Miscellaneous information pages"},
    {"8", "System maintenance procedures and commands"},
    {"9", "Kernel internals"},
    {"9lua", "Kernel internals (Lua)"},
};

struct DirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

struct PixbufUnref {
  void operator()(GdkPixbuf *pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

PixbufPtr loaders_icon(Hintor *hintor, const char *name) {
  int width = 0, height = 0;
  int size = gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height) ? width : 16;
  return PixbufPtr(
      gtk_icon_theme_load_icon(hintor->icontheme, name, size, GtkIconLookupFlags(0), nullptr));
}

enum class ScanKind { BOOKS, PACKAGES, MANUAL };

/* One root being read, with the package or section directory inside it that
 * is being read, kept between calls on the store. */
struct Scan {
  ScanKind kind;
  std::string root_path;
  DirPtr root;
  DirPtr group;
  GtkTreeIter group_row{};
  std::string section;
  PixbufPtr page_icon;
};

Scan *loaders_scan(Hintor *hintor) {
  return static_cast<Scan *>(g_object_get_data(G_OBJECT(hintor->store), LOADERS_SCAN_KEY));
}

void loaders_scan_set(Hintor *hintor, Scan *scan) {
  g_object_set_data_full(G_OBJECT(hintor->store), LOADERS_SCAN_KEY, scan,
                         [](gpointer data) { delete static_cast<Scan *>(data); });
}

void loaders_scan_start(Hintor *hintor, ScanKind kind, const char *root_path, DIR *root) {
  auto *scan = new Scan{kind, root_path, DirPtr(root), nullptr};
  loaders_scan_set(hintor, scan);
}

/* Entries equal to the list's first or second entry are read once only. */
bool loaders_passed_over(const char *const *list, const char *const *entry) {
  if (entry != list && strcmp(*entry, list[0]) == 0)
    return true;
  return entry - list > 1 && strcmp(*entry, list[1]) == 0;
}

void loaders_report_probe(const char *path) {
  int error = errno;
  fputs("hintor: ", stderr);
  errno = error;
  perror(path);
}

/* Opens for reading without waiting: an index file that is a pipe with no
 * writer would otherwise stop the main loop for good. */
FILE *loaders_open_probe(const char *path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  FILE *file = fdopen(fd, "r");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

FILE *loaders_probe_book(const char *root, const char *name) {
  for (const char *format : {"%s/%s/%s.devhelp2", "%s/%s/%s.devhelp"}) {
    g_autofree char *path = g_strdup_printf(format, root, name, name);
    if (FILE *file = loaders_open_probe(path))
      return file;
    loaders_report_probe(path);
  }
  return nullptr;
}

void loaders_add_book(Hintor *hintor, const char *root, const char *name) {
  FILE *index = loaders_probe_book(root, name);
  if (index == nullptr)
    return;
  GtkTreeIter book;
  {
    PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
    index_store_append(hintor->store, &book, nullptr, INDEX_KIND_API, folder.get(), name, nullptr,
                       nullptr, nullptr);
  }
  {
    PixbufPtr page = loaders_icon(hintor, LOADERS_ICON_PAGE);
    index_store_append(hintor->store, nullptr, &book, INDEX_KIND_API, page.get(), name, root,
                       nullptr, nullptr);
  }
  fclose(index);
}

/* The first section row of the key, walking the top level from the start. */
bool loaders_find_section(Hintor *hintor, const char *key, GtkTreeIter *row) {
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  for (gboolean more = gtk_tree_model_get_iter_first(model, row); more;
       more = gtk_tree_model_iter_next(model, row)) {
    guint kind = G_MAXUINT;
    g_autofree char *section = nullptr;
    gtk_tree_model_get(model, row, INDEX_COL_KIND, &kind, INDEX_COL_SECTION, &section, -1);
    if (kind == INDEX_KIND_MANUAL && section != nullptr && strcmp(section, key) == 0)
      return true;
  }
  return false;
}

const char *loaders_section_title(const char *key) {
  for (const ManualSection &section : LOADERS_SECTIONS)
    if (strcmp(section.key, key) == 0)
      return section.title;
  return key;
}

/* Opens a package or section directory of the root as the group being read;
 * false when it is no directory that can be read. */
bool loaders_open_group(Scan *scan, const char *name) {
  g_autofree char *path = g_strdup_printf("%s/%s", scan->root_path.c_str(), name);
  scan->group.reset(opendir(path));
  return scan->group != nullptr;
}

void loaders_start_group(Hintor *hintor, Scan *scan, const char *name) {
  if (scan->kind == ScanKind::PACKAGES) {
    PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
    index_store_append(hintor->store, &scan->group_row, nullptr, INDEX_KIND_CONTENTS, folder.get(),
                       name, nullptr, nullptr, nullptr);
    return;
  }
  scan->section = index_section_key(name);
  PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
  if (!loaders_find_section(hintor, scan->section.c_str(), &scan->group_row))
    index_store_append(hintor->store, &scan->group_row, nullptr, INDEX_KIND_MANUAL, folder.get(),
                       loaders_section_title(scan->section.c_str()), nullptr, scan->section.c_str(),
                       nullptr);
}

void loaders_add_page(Hintor *hintor, Scan *scan, const char *file) {
  if (!index_is_page_file(file))
    return;
  if (scan->page_icon == nullptr)
    scan->page_icon = loaders_icon(hintor, LOADERS_ICON_PAGE);
  std::string name(file, strlen(file) - strlen(".html"));
  if (scan->kind == ScanKind::PACKAGES)
    index_store_append(hintor->store, nullptr, &scan->group_row, INDEX_KIND_CONTENTS,
                       scan->page_icon.get(), name.c_str(), nullptr, nullptr, nullptr);
  else
    index_store_append(hintor->store, nullptr, &scan->group_row, INDEX_KIND_MANUAL,
                       scan->page_icon.get(), name.c_str(), nullptr, scan->section.c_str(),
                       scan->root_path.c_str());
}

/* Reads up to one batch of entries of the scan; true when the root is done. */
bool loaders_scan_step(Hintor *hintor, Scan *scan) {
  for (unsigned budget = loaders_batch; budget > 0; budget--) {
    if (scan->group != nullptr) {
      if (const dirent *entry = readdir(scan->group.get())) {
        loaders_add_page(hintor, scan, entry->d_name);
        continue;
      }
      scan->group.reset();
      scan->page_icon.reset();
      continue;
    }
    const dirent *entry = readdir(scan->root.get());
    if (entry == nullptr)
      return true;
    const char *name = entry->d_name;
    switch (scan->kind) {
    case ScanKind::BOOKS:
      if (name[0] != '.')
        loaders_add_book(hintor, scan->root_path.c_str(), name);
      break;
    case ScanKind::PACKAGES:
      if (name[0] != '.' && loaders_open_group(scan, name))
        loaders_start_group(hintor, scan, name);
      break;
    case ScanKind::MANUAL:
      if (index_section_key(name) != nullptr && loaders_open_group(scan, name))
        loaders_start_group(hintor, scan, name);
      break;
    }
  }
  return false;
}

/* One call of a loader that walks a list of roots: goes on with the root being
 * read, or opens the next one; false when the list is done. */
bool loaders_list_step(Hintor *hintor, const char *const *list, ScanKind kind) {
  if (Scan *scan = loaders_scan(hintor)) {
    if (loaders_scan_step(hintor, scan)) {
      loaders_scan_set(hintor, nullptr);
      hintor->loader_dir++;
    }
    return true;
  }
  if (list == nullptr)
    return false;
  if (hintor->loader_dir == nullptr)
    hintor->loader_dir = list;
  for (; *hintor->loader_dir != nullptr; hintor->loader_dir++) {
    if (loaders_passed_over(list, hintor->loader_dir))
      continue;
    DIR *root = opendir(*hintor->loader_dir);
    if (root == nullptr)
      continue;
    loaders_scan_start(hintor, kind, *hintor->loader_dir, root);
    if (loaders_scan_step(hintor, loaders_scan(hintor))) {
      loaders_scan_set(hintor, nullptr);
      hintor->loader_dir++;
    }
    return true;
  }
  return false;
}

} // namespace

extern "C" unsigned index_loaders_set_batch(unsigned entries) {
  unsigned previous = loaders_batch;
  loaders_batch = entries != 0 ? entries : LOADERS_BATCH_DEFAULT;
  return previous;
}

extern "C" gboolean hintor_idle_gtkdoc(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  if (loaders_list_step(hintor, paths_get()->gtkdoc_roots, ScanKind::BOOKS))
    return G_SOURCE_CONTINUE;
  hintor->source = g_idle_add(hintor_idle_contents, hintor);
  hintor->loader_dir = nullptr;
  return G_SOURCE_REMOVE;
}

/* The manual loader is scheduled only once the package root is read, so that
 * it never runs between two calls of this one. */
extern "C" gboolean hintor_idle_contents(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  hintor->loader_dir = nullptr;
  Scan *scan = loaders_scan(hintor);
  if (scan == nullptr) {
    const char *root_path = paths_get()->doc_root;
    DIR *root = root_path != nullptr ? opendir(root_path) : nullptr;
    if (root != nullptr) {
      loaders_scan_start(hintor, ScanKind::PACKAGES, root_path, root);
      scan = loaders_scan(hintor);
    }
  }
  if (scan != nullptr && !loaders_scan_step(hintor, scan))
    return G_SOURCE_CONTINUE;
  loaders_scan_set(hintor, nullptr);
  hintor->source = g_idle_add(hintor_idle_manual, hintor);
  return G_SOURCE_REMOVE;
}

extern "C" gboolean hintor_idle_manual(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  if (loaders_list_step(hintor, paths_get()->manual_roots, ScanKind::MANUAL))
    return G_SOURCE_CONTINUE;
  hintor->source = 0;
  hintor->loader_dir = nullptr;
  return G_SOURCE_REMOVE;
}
