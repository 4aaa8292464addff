/* The names walk: one pass over the roots, by the loaders' rules, with no
 * store and no icons. */
#include "query_names.h"

#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "books.h"
#include "docbase.h"
#include "man_address.h"
#include "man_dir.h"
#include "man_names.h"
#include "rules.h"

namespace {

struct NamesDirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using NamesDir = std::unique_ptr<DIR, NamesDirCloser>;

struct NamesWalk {
  const QueryRoots *roots;
  SymbolsSink *sink;
  std::vector<QueryName> *names;
  size_t count = 0;
};

/* Names linked out of the documentation roots are neither listed nor opened. */
bool names_leaves(const NamesWalk &walk, const std::string &path) {
  return walk.roots->roots != nullptr && roots_path_leaves(walk.roots->roots, path.c_str());
}

bool names_entry_leaves(const NamesWalk &walk, const std::string &dir, const dirent *entry) {
  return walk.roots->roots != nullptr && roots_entry_leaves(walk.roots->roots, dir.c_str(), entry);
}

std::string names_file_url(const std::string &path) {
  g_autofree char *url = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return url != nullptr ? url : "";
}

std::string names_utf8(const std::string &bytes) {
  g_autofree char *valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
  return valid;
}

/* The names that follow belong to one group (a book root, a package, a
 * manual section of a root): a book of the index that no reader of
 * symbols can share, whatever its directory. */
void names_group(NamesWalk &walk, const char *tag, const std::string &where,
                 const std::string &dir) {
  std::string book_dir = std::string("hintor-names:") + tag + ":" + dir;
  std::string title = names_utf8(where);
  symbols_sink_begin_book(walk.sink, title.c_str(), title.c_str(), book_dir.c_str());
}

void names_add(NamesWalk &walk, QueryKind kind, const std::string &name, const std::string &where,
               const std::string &address) {
  if (address.empty())
    return;
  SymbolsRecord record;
  record.kind = SYMBOLS_KIND_PAGE;
  record.name = name;
  /* Every name is a record of its own: the sink's own merging of equal
   * names and links is left to the walk. */
  record.link = "n" + std::to_string(walk.count++);
  if (symbols_sink_add(walk.sink, &record))
    walk.names->push_back({kind, names_utf8(where), address});
}

/* Every entry of a list of roots once, in order. */
std::vector<std::string> names_distinct(const char *const *list) {
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (; list != nullptr && *list != nullptr; list++)
    if (seen.insert(*list).second)
      distinct.emplace_back(*list);
  return distinct;
}

bool names_is_file(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

/* The book's index that the API tab finds first (its probed ones, then
 * the others of books.h), or "". */
std::string names_book_index(const NamesWalk &walk, const std::string &root,
                             const std::string &name, bool probed) {
  for (int i = probed ? 0 : BOOKS_PROBED_INDEXES;
       i < (probed ? BOOKS_PROBED_INDEXES : BOOKS_N_INDEXES); i++) {
    g_autofree char *index = books_index_path(root.c_str(), name.c_str(), BooksIndex(i));
    if (names_is_file(index) && !names_leaves(walk, index))
      return index;
  }
  return "";
}

/* The books as the API tab lists them: each root's books of the probed
 * indexes, then its other books that no path listed before; each opens at
 * its start page. */
void names_read_books(NamesWalk &walk, std::vector<std::string> *indexes) {
  std::set<std::string> listed;
  for (const std::string &root : names_distinct(walk.roots->gtkdoc_roots)) {
    NamesDir dir(opendir(root.c_str()));
    if (dir == nullptr)
      continue;
    names_group(walk, "books", root, root);
    std::vector<std::string> others;
    auto add = [&](const std::string &name, const std::string &index) {
      indexes->push_back(index);
      g_autofree char *identity = books_identity((root + "/" + name).c_str());
      if (identity != nullptr)
        listed.insert(identity);
      g_autofree char *start = books_start_page(root.c_str(), name.c_str());
      names_add(walk, QUERY_KIND_BOOK, name, root, names_file_url(start));
    };
    while (const dirent *entry = readdir(dir.get())) {
      std::string name = entry->d_name;
      if (name[0] == '.')
        continue;
      std::string index = names_book_index(walk, root, name, true);
      if (!index.empty())
        add(name, index);
      else
        others.push_back(name);
    }
    for (const std::string &name : others) {
      std::string index = names_book_index(walk, root, name, false);
      g_autofree char *identity = books_identity((root + "/" + name).c_str());
      if (!index.empty() && identity != nullptr && listed.count(identity) == 0)
        add(name, index);
    }
  }
}

/* The pages of each package directory of the package root. */
void names_read_packages(NamesWalk &walk, std::set<std::string> *packages) {
  const char *doc_root = walk.roots->doc_root;
  NamesDir root(doc_root != nullptr ? opendir(doc_root) : nullptr);
  if (root == nullptr)
    return;
  while (const dirent *entry = readdir(root.get())) {
    std::string package = entry->d_name;
    if (package[0] == '.')
      continue;
    std::string path = std::string(doc_root) + "/" + package;
    if (names_leaves(walk, path))
      continue;
    NamesDir group(opendir(path.c_str()));
    if (group == nullptr)
      continue;
    packages->insert(package);
    names_group(walk, "package", package, path);
    while (const dirent *page = readdir(group.get())) {
      if (!index_is_page_file(page->d_name) || names_entry_leaves(walk, path, page))
        continue;
      std::string name(page->d_name, strlen(page->d_name) - strlen(INDEX_PAGE_SUFFIX));
      names_add(walk, QUERY_KIND_PACKAGE_PAGE, name, package,
                names_file_url(path + "/" + page->d_name));
    }
  }
}

/* Debian's manuals: each under its title, opening at its start page, and
 * its pages; not those whose name the package root has. */
void names_read_debian(NamesWalk &walk, const std::vector<std::string> &book_indexes,
                       const std::set<std::string> &packages) {
  if (walk.roots->debian_doc_root == nullptr)
    return;
  std::vector<const char *> indexes;
  for (const std::string &index : book_indexes)
    indexes.push_back(index.c_str());
  indexes.push_back(nullptr);
  static const char *const NAMES_NO_DIRS[] = {nullptr};
  DocbaseOptions options = {walk.roots->docbase_dirs != nullptr ? walk.roots->docbase_dirs
                                                                : NAMES_NO_DIRS,
                            walk.roots->debian_doc_root, indexes.data()};
  g_autoptr(GPtrArray) all = docbase_read_all(&options);
  for (guint i = 0; all != nullptr && i < all->len; i++) {
    auto *package = static_cast<const DocbasePackage *>(all->pdata[i]);
    if (packages.count(package->name) != 0)
      continue;
    names_group(walk, "debian", package->name, package->base_dir);
    auto *start = static_cast<const DocbasePage *>(package->pages->pdata[0]);
    names_add(walk, QUERY_KIND_PACKAGE_PAGE, package->name, package->name,
              names_file_url(start->path));
    for (guint p = 0; p < package->pages->len; p++) {
      auto *page = static_cast<const DocbasePage *>(package->pages->pdata[p]);
      names_add(walk, QUERY_KIND_PACKAGE_PAGE, page->name, package->name,
                names_file_url(page->path));
    }
  }
}

/* A manual root: its html<key> directories, then its man<key> sources where
 * no rendering of the same page and key was listed. */
void names_read_manual_root(NamesWalk &walk, const std::string &root) {
  NamesDir dir(opendir(root.c_str()));
  if (dir == nullptr)
    return;
  std::vector<std::string> html_dirs, source_dirs;
  while (const dirent *entry = readdir(dir.get())) {
    if (index_section_key(entry->d_name) != nullptr)
      html_dirs.emplace_back(entry->d_name);
    else if (man_section_key(entry->d_name) != nullptr)
      source_dirs.emplace_back(entry->d_name);
  }
  std::set<std::string> listed;
  for (const std::string &name : html_dirs) {
    std::string key = index_section_key(name.c_str());
    std::string path = root + "/" + name;
    NamesDir group(names_leaves(walk, path) ? nullptr : opendir(path.c_str()));
    if (group == nullptr)
      continue;
    names_group(walk, "manual", key, path);
    while (const dirent *page = readdir(group.get())) {
      if (!index_is_page_file(page->d_name) || names_entry_leaves(walk, path, page))
        continue;
      std::string stem(page->d_name, strlen(page->d_name) - strlen(INDEX_PAGE_SUFFIX));
      listed.insert(key + '\0' + stem);
      names_add(walk, QUERY_KIND_MANUAL_PAGE, stem, key, names_file_url(path + "/" + page->d_name));
    }
  }
  std::set<std::string> sources;
  for (const std::string &name : source_dirs) {
    std::string key = man_section_key(name.c_str());
    std::string path = root + "/" + name;
    g_autoptr(ManDir) group =
        names_leaves(walk, path) ? nullptr : man_dir_open(path.c_str(), key.c_str());
    if (group == nullptr)
      continue;
    names_group(walk, "manual", key, path);
    g_autoptr(GPtrArray) pages = man_dir_pages_new();
    while (man_dir_read(group, 4096, pages)) {
    }
    for (guint i = 0; i < pages->len; i++) {
      auto *page = static_cast<const ManDirPage *>(pages->pdata[i]);
      ManFileName parsed;
      if (listed.count(key + '\0' + page->name) != 0 ||
          !man_file_name_parse(page->file_name, key.c_str(), &parsed))
        continue;
      std::string extension(parsed.extension, parsed.extension_length);
      if (!sources.insert(extension + '\0' + page->name).second)
        continue;
      g_autofree char *address = man_address_build(page->name, extension.c_str(), nullptr);
      names_add(walk, QUERY_KIND_MANUAL_PAGE, page->name, key, address);
    }
  }
}

} // namespace

void query_names_read(const QueryRoots *roots, SymbolsSink *sink, std::vector<QueryName> *names) {
  NamesWalk walk{roots, sink, names};
  std::vector<std::string> book_indexes;
  names_read_books(walk, &book_indexes);
  std::set<std::string> packages;
  names_read_packages(walk, &packages);
  names_read_debian(walk, book_indexes, packages);
  for (const std::string &root : names_distinct(roots->manual_roots))
    names_read_manual_root(walk, root);
  symbols_sink_flush(sink);
}
