/* Package records from doc-base documents and policy directories. */
#include "docbase_reader.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <glib/gi18n-lib.h>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "docbase_glob.h"
#include "docbase_path.h"
#include "base_report.h"

namespace {

constexpr char READER_PAGE_SUFFIX[] = ".html";
constexpr size_t READER_PAGE_SUFFIX_LEN = sizeof READER_PAGE_SUFFIX - 1;

struct ReaderDirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using ReaderDir = std::unique_ptr<DIR, ReaderDirCloser>;

/* One "hintor: ..." line on standard error, written in one piece so that
 * lines of two threads never mix. */
void reader_report(const DocbaseReader *reader, const char *format, ...) G_GNUC_PRINTF(2, 3);
void reader_report(const DocbaseReader *reader, const char *format, ...) {
  if (reader->quiet)
    return;
  va_list args;
  va_start(args, format);
  g_autofree char *message = g_strdup_vprintf(format, args);
  va_end(args);
  base_report("%s", message);
}

bool reader_cancelled(const DocbaseReader *reader) {
  return g_cancellable_is_cancelled(reader->cancellable);
}

/* The names of a directory's entries that do not begin with ".", by name. */
std::vector<std::string> reader_list(const std::string &dir) {
  std::vector<std::string> names;
  ReaderDir handle(opendir(dir.c_str()));
  if (handle == nullptr)
    return names;
  while (struct dirent *entry = readdir(handle.get()))
    if (entry->d_name[0] != '.')
      names.emplace_back(entry->d_name);
  std::sort(names.begin(), names.end());
  return names;
}

bool reader_in_book(const DocbaseReader *reader, const std::string &real_dir) {
  for (const std::string &book : reader->book_dirs)
    if (docbase_path_within(real_dir, book))
      return true;
  return false;
}

/* Only plain files are pages: a pipe named like one would hold the view. */
bool reader_is_file(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool reader_is_dir(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

char *reader_dup(const std::string &text) {
  return g_strndup(text.data(), text.size());
}

void reader_page_free(gpointer data) {
  auto *page = static_cast<DocbasePage *>(data);
  g_free(page->name);
  g_free(page->path);
  g_free(page);
}

void reader_add_page(DocbasePackage *package, const std::string &name, const std::string &path) {
  auto *page = g_new0(DocbasePage, 1);
  page->name = reader_dup(name);
  page->path = reader_dup(path);
  g_ptr_array_add(package->pages, page);
}

DocbasePackage *reader_package_new(DocbaseOrigin origin, const std::string &name,
                                   const std::string &key, const std::string &base_dir) {
  auto *package = g_new0(DocbasePackage, 1);
  package->origin = origin;
  package->name = reader_dup(name);
  package->key = reader_dup(key);
  package->base_dir = reader_dup(base_dir);
  package->pages = g_ptr_array_new_with_free_func(reader_page_free);
  return package;
}

/* A page's name: its path below base less ".html". */
std::string reader_page_name(const std::string &base, const std::string &path) {
  std::string below = path.substr(base == "/" ? 1 : base.size() + 1);
  return below.substr(0, below.size() - READER_PAGE_SUFFIX_LEN);
}

/* The real path of a package's html directory, when it is one inside the
 * tree and not in a listed book. */
bool reader_policy_dir(const DocbaseReader *reader, const std::string &package, std::string *real) {
  if (package.empty() || package[0] == '.' || package.find('/') != std::string::npos)
    return false;
  std::string html = docbase_path_join(reader->real_root, package) + "/html";
  return docbase_path_real(html, real) && docbase_path_within(*real, reader->real_root) &&
         reader_is_dir(*real) && !reader_in_book(reader, *real);
}

/* The record of a policy directory whose real path is known: its page
 * files, one level, "index" first and the others by name. */
DocbasePackage *reader_policy_record(const DocbaseReader *reader, const std::string &package,
                                     const std::string &dir) {
  ReaderDir handle(opendir(dir.c_str()));
  if (handle == nullptr)
    return nullptr;
  std::vector<std::pair<std::string, std::string>> pages;
  size_t entries = 0;
  bool capped = false;
  while (struct dirent *entry = readdir(handle.get())) {
    if (++entries >= DOCBASE_MAX_ENTRIES || pages.size() >= DOCBASE_MAX_PAGES) {
      capped = true;
      break;
    }
    std::string name = entry->d_name;
    if (!docbase_is_page_file(name))
      continue;
    std::string path = docbase_path_join(dir, name);
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      std::string real;
      if (!docbase_path_real(path, &real) || !docbase_path_within(real, reader->real_root) ||
          !reader_is_file(real))
        continue;
      path = real;
    } else if (entry->d_type != DT_REG) {
      continue;
    }
    pages.emplace_back(name.substr(0, name.size() - READER_PAGE_SUFFIX_LEN), path);
  }
  handle.reset();
  if (capped)
    reader_report(reader,
                  /* TRANSLATORS: %s is a file or directory path, %u a number of pages. */
                  _("%s: too many files; only the first %u pages are listed"), dir.c_str(),
                  static_cast<unsigned>(pages.size()));
  if (pages.empty())
    return nullptr;

  std::sort(pages.begin(), pages.end(), [](const auto &a, const auto &b) {
    if ((a.first == "index") != (b.first == "index"))
      return a.first == "index";
    return a.first < b.first;
  });
  DocbasePackage *package_record = reader_package_new(DOCBASE_ORIGIN_POLICY, package, package, dir);
  /* Without an index.html the first page by name starts the package, so
   * that asking for the package alone still opens something. */
  package_record->start_page = reader_dup(pages[0].first);
  for (const auto &page : pages)
    reader_add_page(package_record, page.first, page.second);
  return package_record;
}

} // namespace

DocbaseConfig docbase_config_from(const DocbaseOptions *options) {
  DocbaseConfig config;
  for (const char *const *dir = options->docbase_dirs; dir != nullptr && *dir != nullptr; dir++)
    config.docbase_dirs.emplace_back(*dir);
  if (options->doc_root != nullptr)
    config.doc_root = options->doc_root;
  for (const char *const *book = options->book_indexes; book != nullptr && *book != nullptr; book++)
    config.book_indexes.emplace_back(*book);
  return config;
}

void docbase_reader_init(DocbaseReader *reader, const DocbaseConfig &config,
                         GCancellable *cancellable, bool quiet) {
  reader->config = config;
  reader->cancellable = cancellable;
  reader->quiet = quiet;
  reader->have_root = docbase_path_normalise(config.doc_root, &reader->root) &&
                      docbase_path_real(reader->root, &reader->real_root);
  for (const std::string &book : config.book_indexes) {
    std::string real;
    if (docbase_path_real(docbase_path_dir(book), &real))
      reader->book_dirs.push_back(real);
  }
}

std::vector<std::string> docbase_reader_control_files(const DocbaseReader *reader) {
  std::vector<std::string> files;
  std::vector<std::string> read;
  for (const std::string &dir : reader->config.docbase_dirs) {
    std::string real;
    if (!docbase_path_real(dir, &real) || std::find(read.begin(), read.end(), real) != read.end())
      continue;
    read.push_back(real);
    for (const std::string &name : reader_list(dir))
      files.push_back(dir + "/" + name);
  }
  return files;
}

DocbasePackage *docbase_reader_document(DocbaseReader *reader, const std::string &control_file,
                                        const DocbaseControl *control) {
  const DocbaseFormat *html = docbase_control_html(control);
  if (html == nullptr || !reader->have_root)
    return nullptr;
  const char *file = control_file.c_str();

  /* An index in a listed book is that book: no record, and nothing to
   * report. */
  std::string index, index_real;
  bool absolute = docbase_path_normalise(html->index, &index);
  bool exists = absolute && docbase_path_real(index, &index_real);
  std::string index_dir = docbase_path_dir(index_real);
  if (exists && reader_in_book(reader, index_dir)) {
    reader->covered.insert(index_dir);
    return nullptr;
  }
  if (!absolute ||
      !(docbase_path_within(index, reader->root) ||
        docbase_path_within(index, reader->real_root)) ||
      (exists && !docbase_path_within(index_real, reader->real_root))) {
    reader_report(reader,
                  /* TRANSLATORS: the first %s is a file, the second an index file, the
                     third a directory such as /usr/share/doc. */
                  _("%s: the index file %s lies outside %s"), file, html->index,
                  reader->root.c_str());
    return nullptr;
  }
  /* A missing index file is a manual that is not installed: no record, and
   * nothing to report either. */
  if (!exists)
    return nullptr;
  if (!reader_is_file(index_real) || !docbase_is_page_file(docbase_path_base(index)))
    return nullptr;
  reader->covered.insert(index_dir);

  DocbaseGlob glob;
  glob.root = reader->root;
  glob.real_root = reader->real_root;
  glob.cancellable = reader->cancellable;
  glob.max_files = DOCBASE_MAX_PAGES - 1; /* the index page is one */
  glob.seen.insert(index_real);
  for (char **pattern = html->files; *pattern != nullptr; pattern++)
    docbase_glob_expand(&glob, *pattern);
  if (reader_cancelled(reader))
    return nullptr;
  if (glob.outside)
    reader_report(reader,
                  /* TRANSLATORS: the first %s is a file, the second a directory. */
                  _("%s: files outside %s are left out"), file, reader->root.c_str());
  else if (glob.capped)
    reader_report(reader, _("%s: too many files; only the first %u pages are listed"), file,
                  static_cast<unsigned>(glob.files.size() + 1));

  /* Pages are named as the globs reach them, so that a link index.html
   * gives the page "index" whatever file it points to. */
  std::string index_parent, index_reached = index_real;
  if (docbase_path_real(docbase_path_dir(index), &index_parent) &&
      docbase_path_within(index_parent, reader->real_root))
    index_reached = docbase_path_join(index_parent, docbase_path_base(index));
  std::string base = docbase_path_dir(index_reached);
  for (const auto &file : glob.files)
    while (!docbase_path_within(file.first, base))
      base = docbase_path_dir(base);
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto &file : glob.files) {
    pages.emplace_back(reader_page_name(base, file.first), file.second);
    reader->covered.insert(docbase_path_dir(file.second));
  }
  std::sort(pages.begin(), pages.end());

  DocbasePackage *package =
      reader_package_new(DOCBASE_ORIGIN_DOCUMENT, control->title, control->document, base);
  package->section = g_strdup(control->section);
  package->abstract = g_strdup(control->abstract);
  package->control_file = g_strdup(file);
  package->start_page = reader_dup(reader_page_name(base, index_reached));
  reader_add_page(package, package->start_page, index_real);
  for (const auto &page : pages)
    reader_add_page(package, page.first, page.second);
  return package;
}

DocbasePackage *docbase_reader_policy(DocbaseReader *reader, const std::string &package) {
  std::string dir;
  if (!reader->have_root || !reader_policy_dir(reader, package, &dir))
    return nullptr;
  return reader_policy_record(reader, package, dir);
}

void docbase_reader_run(DocbaseReader *reader, const std::function<void(DocbasePackage *)> &sink) {
  for (const std::string &file : docbase_reader_control_files(reader)) {
    if (reader_cancelled(reader))
      return;
    g_autoptr(GError) error = nullptr;
    g_autoptr(DocbaseControl) control = docbase_control_read(file.c_str(), &error);
    if (control == nullptr) {
      if (!g_error_matches(error, DOCBASE_ERROR, DOCBASE_ERROR_NOT_REGULAR))
        reader_report(reader, "%s", error->message);
      continue;
    }
    if (!reader->keys.insert(control->document).second) {
      reader_report(reader,
                    /* TRANSLATORS: the first %s is a file, the second a document key. */
                    _("%s: the document %s is already registered"), file.c_str(),
                    control->document);
      continue;
    }
    if (DocbasePackage *package = docbase_reader_document(reader, file, control))
      sink(package);
  }
  if (!reader->have_root)
    return;

  /* Several packages may share one directory through links (groff and
   * groff-base): it is listed once, under the package that holds it itself,
   * else under the first by name. */
  struct Candidate {
    std::string package;
    bool own = false;
  };
  std::map<std::string, Candidate> by_dir;
  for (const std::string &name : reader_list(reader->real_root)) {
    if (reader_cancelled(reader))
      return;
    std::string dir;
    if (!reader_policy_dir(reader, name, &dir) || reader->covered.count(dir) != 0)
      continue;
    bool own = dir == docbase_path_join(reader->real_root, name) + "/html";
    auto found = by_dir.find(dir);
    if (found == by_dir.end())
      by_dir[dir] = {name, own};
    else if (own && !found->second.own)
      found->second = {name, own};
  }
  std::vector<std::pair<std::string, std::string>> chosen;
  for (const auto &entry : by_dir)
    chosen.emplace_back(entry.second.package, entry.first);
  std::sort(chosen.begin(), chosen.end());
  for (const auto &entry : chosen) {
    if (reader_cancelled(reader))
      return;
    if (DocbasePackage *package = reader_policy_record(reader, entry.first, entry.second))
      sink(package);
  }
}

extern "C" void docbase_package_free(DocbasePackage *package) {
  if (package == nullptr)
    return;
  g_free(package->name);
  g_free(package->key);
  g_free(package->section);
  g_free(package->abstract);
  g_free(package->control_file);
  g_free(package->base_dir);
  g_free(package->start_page);
  g_ptr_array_unref(package->pages);
  g_free(package);
}

extern "C" const DocbaseOptions *docbase_options_default(void) {
  static const char *const dirs[] = {"/usr/share/doc-base", "/usr/local/share/doc-base", nullptr};
  static const DocbaseOptions options = {dirs, "/usr/share/doc", nullptr};
  return &options;
}

extern "C" GPtrArray *docbase_read_all(const DocbaseOptions *options) {
  GPtrArray *packages =
      g_ptr_array_new_with_free_func(reinterpret_cast<GDestroyNotify>(docbase_package_free));
  DocbaseReader reader;
  docbase_reader_init(&reader, docbase_config_from(options), nullptr, false);
  docbase_reader_run(&reader,
                     [packages](DocbasePackage *package) { g_ptr_array_add(packages, package); });
  return packages;
}
