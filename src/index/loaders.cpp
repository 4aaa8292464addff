/* The index loaders: one pipeline of stages that fills the index store from
 * the documentation directories, books, then packages, then manual sections.
 * Each stage is one idle source; a root that holds more entries than one
 * batch is read over several calls of the same source, so that the window
 * never waits long for the main loop. */
#include "hintor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "index/docbase_stage.h"
#include "index/loaders.h"
#include "rules.h"
#include "paths.h"

namespace {

/* Enough to keep one call well under a frame of work on a large tree. */
constexpr unsigned LOADERS_BATCH_DEFAULT = 1500;
/* GTK's own menu icon size, for a theme that does not answer the lookup. */
constexpr int LOADERS_ICON_SIZE_FALLBACK = 16;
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

struct DocbaseFree {
  void operator()(IndexDocbase *stage) const { index_docbase_free(stage); }
};

/* Takes one entry of the group directory being read. */
using LoadPage = void (*)(Hintor *hintor, IndexLoad *load, const char *file);

} // namespace

/* The scan state of one window's loaders, kept between the calls of a stage:
 * the root being read and the package or section directory open in it. The
 * place in a list of roots is Hintor.loader_dir. Between roots every member
 * is empty. */
struct _IndexLoad {
  std::string root_path;
  DirPtr root;             /* NULL between roots */
  DirPtr group;            /* NULL between groups */
  LoadPage page = nullptr; /* what the group's entries are taken by */
  GtkTreeIter group_row{}; /* the group's row in the store */
  std::string section;     /* the key of a section directory */
  PixbufPtr page_icon;     /* loaded at the group's first page, shared by its pages */
  /* Debian's manuals: what the earlier stages hand on to that stage, kept
   * from root to root. */
  std::unique_ptr<IndexDocbase, DocbaseFree> docbase;
};

namespace {

/* One stage of the pipeline. It reads either a list of roots, one root per
 * call with its place in Hintor.loader_dir, or a single root to its end. A
 * new stage is one row of LOAD_STAGES, its idle callback, and the function
 * that takes one entry of its roots. */
struct LoadStage {
  GSourceFunc idle;
  const char *const *HintorPaths::*roots; /* the list, or NULL for a single root */
  const char *HintorPaths::*root;         /* the single root */
  /* Takes one entry of a root: a book, or a package or section directory. */
  void (*take)(Hintor *hintor, IndexLoad *load, const char *name);
  /* A stage that reads no root of its own: one call; false when done. */
  bool (*step)(Hintor *hintor, IndexLoad *load);
  /* Its source, when it is no plain idle source. */
  guint (*schedule)(Hintor *hintor);
};

PixbufPtr loaders_icon(Hintor *hintor, const char *name) {
  int width = 0, height = 0;
  int size = gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height) ? width
                                                                       : LOADERS_ICON_SIZE_FALLBACK;
  return PixbufPtr(
      gtk_icon_theme_load_icon(hintor->icontheme, name, size, GtkIconLookupFlags(0), nullptr));
}

/* Entries equal to the list's first or second entry are read once only. */
bool loaders_passed_over(const char *const *list, const char *const *entry) {
  if (entry != list && strcmp(*entry, list[0]) == 0)
    return true;
  return entry - list > 1 && strcmp(*entry, list[1]) == 0;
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

/* Opens the book's index file; *found receives its path. */
FILE *loaders_probe_book(const char *root, const char *name, std::string *found) {
  for (const char *format : {"%s/%s/%s.devhelp2", "%s/%s/%s.devhelp"}) {
    g_autofree char *path = g_strdup_printf(format, root, name, name);
    if (FILE *file = loaders_open_probe(path)) {
      *found = path;
      return file;
    }
    hintor_perror(path);
  }
  return nullptr;
}

void loaders_take_book(Hintor *hintor, IndexLoad *load, const char *name) {
  if (name[0] == '.')
    return;
  const char *root = load->root_path.c_str();
  std::string index_path;
  FILE *index = loaders_probe_book(root, name, &index_path);
  if (index == nullptr)
    return;
  index_docbase_add_book(load->docbase.get(), index_path.c_str());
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

/* Opens a package or section directory of the root as the group being read;
 * false when it is no directory that can be read. */
bool loaders_open_group(IndexLoad *load, const char *name, LoadPage page) {
  g_autofree char *path = g_strdup_printf("%s/%s", load->root_path.c_str(), name);
  load->group.reset(opendir(path));
  load->page = page;
  return load->group != nullptr;
}

void loaders_close_group(IndexLoad *load) {
  load->group.reset();
  load->page_icon.reset();
}

/* The row name of a page file of the group, the group's page icon loaded at
 * its first page; false when the entry is no page. */
bool loaders_page_name(Hintor *hintor, IndexLoad *load, const char *file, std::string *name) {
  if (!index_is_page_file(file))
    return false;
  if (load->page_icon == nullptr)
    load->page_icon = loaders_icon(hintor, LOADERS_ICON_PAGE);
  name->assign(file, strlen(file) - strlen(INDEX_PAGE_SUFFIX));
  return true;
}

void loaders_package_page(Hintor *hintor, IndexLoad *load, const char *file) {
  std::string name;
  if (loaders_page_name(hintor, load, file, &name))
    index_store_append(hintor->store, nullptr, &load->group_row, INDEX_KIND_CONTENTS,
                       load->page_icon.get(), name.c_str(), nullptr, nullptr, nullptr);
}

/* The package row is there even when its directory holds no page. */
void loaders_take_package(Hintor *hintor, IndexLoad *load, const char *name) {
  if (name[0] == '.' || !loaders_open_group(load, name, loaders_package_page))
    return;
  PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
  index_store_append(hintor->store, &load->group_row, nullptr, INDEX_KIND_CONTENTS, folder.get(),
                     name, nullptr, nullptr, nullptr);
  index_docbase_add_taken(load->docbase.get(), name);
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

void loaders_section_page(Hintor *hintor, IndexLoad *load, const char *file) {
  std::string name;
  if (loaders_page_name(hintor, load, file, &name))
    index_store_append(hintor->store, nullptr, &load->group_row, INDEX_KIND_MANUAL,
                       load->page_icon.get(), name.c_str(), nullptr, load->section.c_str(),
                       load->root_path.c_str());
}

/* A section found under several roots or directory names keeps one row. */
void loaders_take_section(Hintor *hintor, IndexLoad *load, const char *name) {
  const char *key = index_section_key(name);
  if (key == nullptr || !loaders_open_group(load, name, loaders_section_page))
    return;
  load->section = key;
  PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
  if (!loaders_find_section(hintor, key, &load->group_row))
    index_store_append(hintor->store, &load->group_row, nullptr, INDEX_KIND_MANUAL, folder.get(),
                       loaders_section_title(key), nullptr, key, nullptr);
}

bool loaders_step_docbase(Hintor *hintor, IndexLoad *load) {
  return index_docbase_step(load->docbase.get(), hintor, loaders_batch) != FALSE;
}

guint loaders_schedule_docbase(Hintor *hintor) {
  return index_docbase_schedule(hintor->load->docbase.get(), hintor_idle_docbase, hintor);
}

/* The chain, in order: each stage schedules the one after it when it is done,
 * and the last one ends the loading. A stage is scheduled only once the one
 * before has read everything, so that two never run between each other's
 * calls. */
const LoadStage LOAD_STAGES[] = {
    {hintor_idle_gtkdoc, &HintorPaths::gtkdoc_roots, nullptr, loaders_take_book},
    {hintor_idle_contents, nullptr, &HintorPaths::doc_root, loaders_take_package},
    {hintor_idle_docbase, nullptr, nullptr, nullptr, loaders_step_docbase,
     loaders_schedule_docbase},
    {hintor_idle_manual, &HintorPaths::manual_roots, nullptr, loaders_take_section},
};

bool loaders_open_root(IndexLoad *load, const char *path) {
  if (path == nullptr)
    return false;
  load->root.reset(opendir(path));
  if (load->root == nullptr)
    return false;
  load->root_path = path;
  return true;
}

/* Empties the scan state between roots, but for what later stages take. */
void loaders_end_root(IndexLoad *load) {
  auto docbase = std::move(load->docbase);
  *load = _IndexLoad{};
  load->docbase = std::move(docbase);
}

/* Opens the stage's next root; false when none is left. Entries of a list
 * that are passed over or cannot be opened cost no call of their own. */
bool loaders_open_next_root(Hintor *hintor, const LoadStage &stage) {
  const HintorPaths *paths = paths_get();
  if (stage.roots == nullptr)
    return loaders_open_root(hintor->load, paths->*stage.root);
  const char *const *list = paths->*stage.roots;
  if (list == nullptr)
    return false;
  if (hintor->loader_dir == nullptr)
    hintor->loader_dir = list;
  for (; *hintor->loader_dir != nullptr; hintor->loader_dir++)
    if (!loaders_passed_over(list, hintor->loader_dir) &&
        loaders_open_root(hintor->load, *hintor->loader_dir))
      return true;
  return false;
}

/* Reads up to one batch of entries of the root and of the group open in it;
 * true when the root is done. */
bool loaders_read(Hintor *hintor, const LoadStage &stage, IndexLoad *load) {
  for (unsigned budget = loaders_batch; budget > 0; budget--) {
    if (load->group != nullptr) {
      if (const dirent *entry = readdir(load->group.get()))
        load->page(hintor, load, entry->d_name);
      else
        loaders_close_group(load);
      continue;
    }
    const dirent *entry = readdir(load->root.get());
    if (entry == nullptr)
      return true;
    stage.take(hintor, load, entry->d_name);
  }
  return false;
}

/* One call of a stage: reads on in its root, or opens the next one; false
 * when the stage is done. A list stage moves on after each root and finds
 * its list done in a call of its own; a single-root stage ends in the call
 * that finishes its root. */
bool loaders_stage_step(Hintor *hintor, const LoadStage &stage) {
  IndexLoad *load = hintor->load;
  if (stage.roots == nullptr)
    hintor->loader_dir = nullptr;
  if (stage.step != nullptr)
    return stage.step(hintor, load);
  if (load->root == nullptr && !loaders_open_next_root(hintor, stage))
    return false;
  if (!loaders_read(hintor, stage, load))
    return true;
  loaders_end_root(load);
  if (stage.roots == nullptr)
    return false;
  hintor->loader_dir++;
  return true;
}

/* The body of every stage's idle callback. */
gboolean loaders_run(gpointer data, GSourceFunc idle) {
  auto *hintor = static_cast<Hintor *>(data);
  const LoadStage *stage = std::begin(LOAD_STAGES);
  while (stage != std::end(LOAD_STAGES) && stage->idle != idle)
    stage++;
  g_return_val_if_fail(stage != std::end(LOAD_STAGES) && hintor->load != nullptr, G_SOURCE_REMOVE);
  if (loaders_stage_step(hintor, *stage))
    return G_SOURCE_CONTINUE;
  const LoadStage *next = stage + 1;
  if (next == std::end(LOAD_STAGES))
    hintor->source = 0;
  else
    hintor->source =
        next->schedule != nullptr ? next->schedule(hintor) : g_idle_add(next->idle, hintor);
  hintor->loader_dir = nullptr;
  return G_SOURCE_REMOVE;
}

} // namespace

extern "C" void index_load_start(Hintor *hintor) {
  hintor->load = new IndexLoad{};
  hintor->load->docbase.reset(index_docbase_new());
  hintor->source = g_idle_add(LOAD_STAGES[0].idle, hintor);
}

extern "C" void index_load_delete(IndexLoad *load) {
  delete load;
}

extern "C" unsigned index_loaders_set_batch(unsigned entries) {
  unsigned previous = loaders_batch;
  loaders_batch = entries != 0 ? entries : LOADERS_BATCH_DEFAULT;
  return previous;
}

extern "C" gboolean hintor_idle_gtkdoc(gpointer hintor) {
  return loaders_run(hintor, hintor_idle_gtkdoc);
}

extern "C" gboolean hintor_idle_contents(gpointer hintor) {
  return loaders_run(hintor, hintor_idle_contents);
}

extern "C" gboolean hintor_idle_docbase(gpointer hintor) {
  return loaders_run(hintor, hintor_idle_docbase);
}

extern "C" gboolean hintor_idle_manual(gpointer hintor) {
  return loaders_run(hintor, hintor_idle_manual);
}

extern "C" GdkPixbuf *index_loaders_icon(Hintor *hintor, const char *name) {
  return loaders_icon(hintor, name).release();
}
