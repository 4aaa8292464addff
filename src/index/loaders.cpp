/* The index loaders: one pipeline of stages that fills the index store from
 * the documentation directories, books, then packages (GNU Info manuals
 * among them), then manual sections (pages rendered to HTML and page
 * sources alike). Each stage is one idle source; a root that holds more
 * entries than one batch is read over several calls of the same source, so
 * that the window never waits long for the main loop. */
#include "hintor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "books.h"
#include "index/docbase_stage.h"
#include "index/fulltext_stage.h"
#include "index/info_stage.h"
#include "index/loaders.h"
#include "index/page_ids.h"
#include "man_dir.h"
#include "man_locale.h"
#include "man_names.h"
#include "rules.h"
#include "paths.h"
#include "roots.h"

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
struct ManDirCloser {
  void operator()(ManDir *dir) const { man_dir_close(dir); }
};
using ManDirPtr = std::unique_ptr<ManDir, ManDirCloser>;
struct InfoFree {
  void operator()(IndexInfo *stage) const { index_info_free(stage); }
};

/* Takes one entry of the group directory being read. */
using LoadPage = void (*)(Hintor *hintor, IndexLoad *load, const dirent *entry);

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
  std::string group_name;  /* the group directory's name in the root */
  std::string group_path;  /* the group directory as opened */
  std::string section;     /* the key of a section directory */
  PixbufPtr page_icon;     /* loaded at the group's first page, shared by its pages */
  /* Debian's manuals: what the earlier stages hand on to that stage, kept
   * from root to root. */
  std::unique_ptr<IndexDocbase, DocbaseFree> docbase;
  /* GNU Info manuals: their listing, kept until its stage is done. */
  std::unique_ptr<IndexInfo, InfoFree> info;
  /* Books: the root's books that only the wider naming rules make books,
   * listed after its others, and every book directory listed so far
   * (books_identity), kept from root to root. */
  std::vector<std::string> more_books;
  std::set<std::string> books_listed;

  /* A manual root is read as places: its localised directories for the
   * user's locale, best first, then the root itself; root_path is the place
   * being read. A place's entries are read first, then its html<key>
   * directories in their order, then its man<key> directories. */
  std::vector<std::string> places;
  size_t place = 0;
  std::vector<std::string> html_dirs, source_dirs;
  size_t next_html_dir = 0, next_source_dir = 0;
  ManDirPtr sources; /* the source directory being read, instead of group */
  /* Every page listed from this root (loaders_page_id), with the place that
   * listed it; id is where ids are made. */
  IndexPageIds listed;
  std::string id;
  /* Each section key's row, so that no directory walks the top level. */
  std::unordered_map<std::string, GtkTreeIter> section_rows;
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
  void (*take)(Hintor *hintor, IndexLoad *load, const dirent *entry);
  /* When not NULL: called once a root is open, and once its entries are read
   * through, to open what is read next (true) or end the root (false). */
  void (*begin)(Hintor *hintor, IndexLoad *load);
  bool (*more)(Hintor *hintor, IndexLoad *load);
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

bool loaders_link_leaves(const char *path) {
  return roots_path_leaves(paths_roots(), path);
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

/* Opens the book's index file; *found receives its path. An index file
 * whose real path lies outside the roots (the book's directory linked out of
 * them, or the file itself) is refused as one that may not be read. */
FILE *loaders_probe_book(const char *root, const char *name, std::string *found) {
  for (int probed = 0; probed < BOOKS_PROBED_INDEXES; probed++) {
    g_autofree char *path = books_index_path(root, name, BooksIndex(probed));
    if (FILE *file = loaders_open_probe(path)) {
      if (!loaders_link_leaves(path)) {
        *found = path;
        return file;
      }
      fclose(file);
      errno = EACCES;
    }
    hintor_perror(path);
  }
  return nullptr;
}

/* The index of a book that only the wider rules make one (gi-docgen's
 * index.json, a compressed Devhelp index), when it lies within the roots;
 * "" for none. */
std::string loaders_other_index(const char *root, const char *name) {
  g_autofree char *devhelp = books_find_devhelp(root, name);
  g_autofree char *docgen = devhelp == nullptr ? books_find_docgen(root, name) : nullptr;
  const char *path = devhelp != nullptr ? devhelp : docgen;
  return path != nullptr && !loaders_link_leaves(path) ? path : "";
}

/* The folder row of a book and its one page row. */
void loaders_append_book(Hintor *hintor, IndexLoad *load, const char *name) {
  const char *root = load->root_path.c_str();
  g_autofree char *dir = g_strconcat(root, "/", name, nullptr);
  g_autofree char *identity = books_identity(dir);
  if (identity != nullptr)
    load->books_listed.emplace(identity);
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
}

void loaders_take_book(Hintor *hintor, IndexLoad *load, const dirent *entry) {
  const char *name = entry->d_name;
  if (name[0] == '.')
    return;
  const char *root = load->root_path.c_str();
  std::string index_path;
  FILE *index = loaders_probe_book(root, name, &index_path);
  if (index == nullptr) {
    /* Listed once the root's probed books are in. */
    if (!loaders_other_index(root, name).empty())
      load->more_books.emplace_back(name);
    return;
  }
  fclose(index);
  /* A directory listed before through another path (Debian links one book
   * from several roots) is the same book: it shows once, under its first
   * root. Two directories of one name stay two books. */
  g_autofree char *dir = g_strconcat(root, "/", name, nullptr);
  g_autofree char *identity = books_identity(dir);
  if (identity != nullptr && load->books_listed.count(identity) != 0)
    return;
  index_docbase_add_book(load->docbase.get(), index_path.c_str());
  loaders_append_book(hintor, load, name);
}

/* The root's other books, one per step, after its probed ones; each book
 * directory once, whatever path led to it before. */
bool loaders_more_books(Hintor *hintor, IndexLoad *load) {
  if (load->more_books.empty())
    return false;
  std::string name = std::move(load->more_books.front());
  load->more_books.erase(load->more_books.begin());
  const char *root = load->root_path.c_str();
  std::string index_path = loaders_other_index(root, name.c_str());
  g_autofree char *dir = g_strconcat(root, "/", name.c_str(), nullptr);
  g_autofree char *identity = books_identity(dir);
  if (index_path.empty() || identity == nullptr || load->books_listed.count(identity) != 0)
    return true;
  index_docbase_add_book(load->docbase.get(), index_path.c_str());
  loaders_append_book(hintor, load, name.c_str());
  return true;
}

/* Opens a package or section directory of the root as the group being read;
 * false when it is no directory that can be read, or one linked out of the
 * roots. */
bool loaders_open_group(IndexLoad *load, const char *name, LoadPage page) {
  load->group_path = load->root_path + "/" + name;
  const char *path = load->group_path.c_str();
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && !roots_check_dir(paths_roots(), path))
    return false;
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

void loaders_package_page(Hintor *hintor, IndexLoad *load, const dirent *entry) {
  std::string name;
  if (loaders_page_name(hintor, load, entry->d_name, &name) &&
      !roots_entry_leaves(paths_roots(), load->group_path.c_str(), entry))
    index_store_append(hintor->store, nullptr, &load->group_row, INDEX_KIND_CONTENTS,
                       load->page_icon.get(), name.c_str(), nullptr, nullptr, nullptr);
}

/* The books are all known once the package root opens: Debian's scan,
 * which leaves their documents out, runs while the root is read. */
void loaders_begin_contents(Hintor *, IndexLoad *load) {
  index_docbase_begin(load->docbase.get());
}

/* The package row is there even when its directory holds no page. */
void loaders_take_package(Hintor *hintor, IndexLoad *load, const dirent *entry) {
  const char *name = entry->d_name;
  if (name[0] == '.' || !loaders_open_group(load, name, loaders_package_page))
    return;
  PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
  index_store_append(hintor->store, &load->group_row, nullptr, INDEX_KIND_CONTENTS, folder.get(),
                     name, nullptr, nullptr, nullptr);
  index_docbase_add_taken(load->docbase.get(), name);
}

/* Every section row already in the store, by key: the first row of the key,
 * as a walk of the top level from the start would find it. */
void loaders_index_sections(Hintor *hintor, IndexLoad *load) {
  GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    guint kind = G_MAXUINT;
    g_autofree char *section = nullptr;
    gtk_tree_model_get(model, &row, INDEX_COL_KIND, &kind, INDEX_COL_SECTION, &section, -1);
    if (kind == INDEX_KIND_MANUAL && section != nullptr)
      load->section_rows.emplace(section, row);
  }
}

const char *loaders_section_title(const char *key) {
  for (const ManualSection &section : LOADERS_SECTIONS)
    if (strcmp(section.key, key) == 0)
      return section.title;
  return key;
}

/* Makes the group's row the section row of the key, appending it for a new
 * key: a section found under several roots or directory names keeps one row. */
void loaders_section_row(Hintor *hintor, IndexLoad *load, const char *key) {
  load->section = key;
  PixbufPtr folder = loaders_icon(hintor, LOADERS_ICON_FOLDER);
  auto found = load->section_rows.find(load->section);
  if (found != load->section_rows.end()) {
    load->group_row = found->second;
    return;
  }
  index_store_append(hintor->store, &load->group_row, nullptr, INDEX_KIND_MANUAL, folder.get(),
                     loaders_section_title(key), nullptr, key, nullptr);
  load->section_rows.emplace(load->section, load->group_row);
}

/* The key of a page in IndexLoad.listed: what kind of file ('h' for HTML,
 * 's' for a source), then the section key of an HTML page's directory or a
 * source's own extension ("1ssl" for passwd.1ssl.gz), then the name; made in
 * IndexLoad.id. */
std::string_view loaders_page_id(IndexLoad *load, char kind, const char *extension, size_t length,
                                 const char *name) {
  std::string &id = load->id;
  id.assign(1, kind);
  id.append(extension, length);
  id += '\0';
  id += name;
  return id;
}

/* The first place that has a page keeps it: a localised page replaces the
 * English one. Within a place an HTML page stands beside the HTML pages of
 * the same name (html1 and HTML1), and a source gives way to the HTML page
 * of its directory's key and to a source of the same extension listed
 * before it (ls.1 and ls.1.gz); passwd.1 and passwd.1ssl are two pages. */
bool loaders_list_html(IndexLoad *load, const char *name) {
  const std::string &key = load->section;
  auto earlier = [&](char kind) {
    size_t place = index_page_ids_find(load->listed,
                                       loaders_page_id(load, kind, key.data(), key.size(), name));
    return place != INDEX_PAGE_IDS_NONE && place < load->place;
  };
  if (load->place > 0 && (earlier('h') || earlier('s')))
    return false;
  /* Kept only for what is still to come: the place's sources, later places. */
  if (!load->source_dirs.empty() || load->place + 1 < load->places.size())
    index_page_ids_add(load->listed, loaders_page_id(load, 'h', key.data(), key.size(), name),
                       load->place);
  return true;
}

bool loaders_list_source(IndexLoad *load, const ManDirPage *page) {
  const std::string &key = load->section;
  if (index_page_ids_find(load->listed, loaders_page_id(load, 'h', key.data(), key.size(),
                                                        page->name)) != INDEX_PAGE_IDS_NONE)
    return false;
  const char *extension = page->file_name + strlen(page->name) + 1;
  size_t length = strlen(extension) - strlen(man_compression_suffix(page->compression));
  return index_page_ids_add(load->listed, loaders_page_id(load, 's', extension, length, page->name),
                            load->place);
}

std::string loaders_page_file(const IndexLoad *load, const char *file) {
  return load->group_name + "/" + file;
}

void loaders_section_page(Hintor *hintor, IndexLoad *load, const dirent *entry) {
  const char *file = entry->d_name;
  std::string name;
  if (loaders_page_name(hintor, load, file, &name) &&
      !roots_entry_leaves(paths_roots(), load->group_path.c_str(), entry) &&
      loaders_list_html(load, name.c_str()))
    index_store_append_file(hintor->store, nullptr, &load->group_row, INDEX_KIND_MANUAL,
                            load->page_icon.get(), name.c_str(), nullptr, load->section.c_str(),
                            load->root_path.c_str(), loaders_page_file(load, file).c_str());
}

/* A place's section directories are read once its entries are all known,
 * so that its HTML pages know whether any source is to follow. */
void loaders_take_section(Hintor *, IndexLoad *load, const dirent *entry) {
  const char *name = entry->d_name;
  if (index_section_key(name) != nullptr)
    load->html_dirs.emplace_back(name);
  else if (man_section_key(name) != nullptr)
    load->source_dirs.emplace_back(name);
}

/* Opens the first place from the given one that can be read as the root. */
bool loaders_open_place(IndexLoad *load, size_t place) {
  for (; place < load->places.size(); place++) {
    load->root.reset(opendir(load->places[place].c_str()));
    if (load->root != nullptr) {
      load->root_path = load->places[place];
      load->place = place;
      return true;
    }
  }
  return false;
}

/* A manual root that is open: its places, its localised ones first. */
void loaders_begin_manual(Hintor *hintor, IndexLoad *load) {
  g_auto(GStrv) names = man_locale_names(man_locale_current());
  g_auto(GStrv) localised = man_locale_dirs(load->root_path.c_str(), names);
  for (char **dir = localised; *dir != nullptr; dir++)
    load->places.emplace_back(*dir);
  load->places.push_back(load->root_path);
  load->place = load->places.size() - 1;
  loaders_index_sections(hintor, load);
  if (load->places.size() > 1 && !loaders_open_place(load, 0))
    load->root.reset();
}

/* The place's next section directory, HTML before sources, or else the next
 * place. */
bool loaders_more_manual(Hintor *hintor, IndexLoad *load) {
  while (load->next_html_dir < load->html_dirs.size()) {
    const std::string &name = load->html_dirs[load->next_html_dir++];
    if (!loaders_open_group(load, name.c_str(), loaders_section_page))
      continue;
    load->group_name = name;
    loaders_section_row(hintor, load, index_section_key(name.c_str()));
    return true;
  }
  while (load->next_source_dir < load->source_dirs.size()) {
    const std::string &name = load->source_dirs[load->next_source_dir++];
    g_autofree char *path = g_strdup_printf("%s/%s", load->root_path.c_str(), name.c_str());
    const char *key = man_section_key(name.c_str());
    load->sources.reset(man_dir_open(path, key));
    if (load->sources == nullptr)
      continue;
    load->group_name = name;
    loaders_section_row(hintor, load, key);
    return true;
  }
  load->html_dirs.clear();
  load->source_dirs.clear();
  load->next_html_dir = load->next_source_dir = 0;
  return loaders_open_place(load, load->place + 1);
}

void loaders_source_page(Hintor *hintor, IndexLoad *load, const ManDirPage *page) {
  if (!loaders_list_source(load, page))
    return;
  if (load->page_icon == nullptr)
    load->page_icon = loaders_icon(hintor, LOADERS_ICON_PAGE);
  index_store_append_file(hintor->store, nullptr, &load->group_row, INDEX_KIND_MANUAL,
                          load->page_icon.get(), page->name, nullptr, load->section.c_str(),
                          load->root_path.c_str(),
                          loaders_page_file(load, page->file_name).c_str());
}

/* Reads up to budget entries of the source directory; it is closed once read
 * through. */
void loaders_read_sources(Hintor *hintor, IndexLoad *load, unsigned budget) {
  g_autoptr(GPtrArray) pages = man_dir_pages_new();
  int more = man_dir_read(load->sources.get(), budget, pages);
  for (guint i = 0; i < pages->len; i++)
    loaders_source_page(hintor, load, static_cast<const ManDirPage *>(pages->pdata[i]));
  if (!more) {
    load->sources.reset();
    load->page_icon.reset();
  }
}

bool loaders_step_docbase(Hintor *hintor, IndexLoad *load) {
  return index_docbase_step(load->docbase.get(), hintor, loaders_batch) != FALSE;
}

guint loaders_schedule_docbase(Hintor *hintor) {
  return index_docbase_schedule(hintor->load->docbase.get(), hintor_idle_docbase, hintor);
}

bool loaders_step_info(Hintor *hintor, IndexLoad *load) {
  return index_info_step(load->info.get(), hintor, loaders_batch) != FALSE;
}

guint loaders_schedule_info(Hintor *hintor) {
  return index_info_schedule(hintor->load->info.get(), hintor_idle_info, hintor);
}

/* The chain, in order: each stage schedules the one after it when it is done,
 * and the last one ends the loading. A stage is scheduled only once the one
 * before has read everything, so that two never run between each other's
 * calls. */
const LoadStage LOAD_STAGES[] = {
    {hintor_idle_gtkdoc, &HintorPaths::gtkdoc_roots, nullptr, loaders_take_book, nullptr,
     loaders_more_books},
    {hintor_idle_contents, nullptr, &HintorPaths::doc_root, loaders_take_package,
     loaders_begin_contents},
    {hintor_idle_docbase, nullptr, nullptr, nullptr, nullptr, nullptr, loaders_step_docbase,
     loaders_schedule_docbase},
    {hintor_idle_info, nullptr, nullptr, nullptr, nullptr, nullptr, loaders_step_info,
     loaders_schedule_info},
    {hintor_idle_manual, &HintorPaths::manual_roots, nullptr, loaders_take_section,
     loaders_begin_manual, loaders_more_manual},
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
  auto info = std::move(load->info);
  auto books_listed = std::move(load->books_listed);
  *load = _IndexLoad{};
  load->docbase = std::move(docbase);
  load->info = std::move(info);
  load->books_listed = std::move(books_listed);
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
    /* The source reader says nothing of the entries it passed over: one
     * step of it ends the call. */
    if (load->sources != nullptr) {
      loaders_read_sources(hintor, load, budget);
      return false;
    }
    if (load->group != nullptr) {
      if (const dirent *entry = readdir(load->group.get()))
        load->page(hintor, load, entry);
      else
        loaders_close_group(load);
      continue;
    }
    const dirent *entry = load->root != nullptr ? readdir(load->root.get()) : nullptr;
    if (entry == nullptr) {
      if (stage.more == nullptr || !stage.more(hintor, load))
        return true;
      continue;
    }
    stage.take(hintor, load, entry);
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
  if (load->root == nullptr) {
    if (!loaders_open_next_root(hintor, stage))
      return false;
    if (stage.begin != nullptr)
      stage.begin(hintor, load);
  }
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
  if (next == std::end(LOAD_STAGES)) {
    hintor->source = 0;
    index_fulltext_start(hintor);
  } else
    hintor->source =
        next->schedule != nullptr ? next->schedule(hintor) : g_idle_add(next->idle, hintor);
  hintor->loader_dir = nullptr;
  return G_SOURCE_REMOVE;
}

} // namespace

extern "C" void index_load_start(Hintor *hintor) {
  hintor->load = new IndexLoad{};
  hintor->load->docbase.reset(index_docbase_new());
  hintor->load->info.reset(index_info_new());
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

extern "C" gboolean hintor_idle_info(gpointer hintor) {
  return loaders_run(hintor, hintor_idle_info);
}

extern "C" GdkPixbuf *index_loaders_icon(Hintor *hintor, const char *name) {
  return loaders_icon(hintor, name).release();
}

extern "C" gboolean index_load_running(Hintor *hintor) {
  return hintor->source != 0;
}
