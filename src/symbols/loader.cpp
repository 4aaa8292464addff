/* The loader: one Worker whose job lists the books and pages (and loads the
 * cache), starts helper threads, and with them takes the next book or page
 * until none is left, each thread filling batches of its own; once it has
 * joined the helpers it writes the cache. Each batch is appended on the main
 * context as the worker's item, one per iteration; the worker's end trims
 * the index. */
#include "loader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include "book.h"
#include "books.h"
#include "cache.h"
#include "man_names.h"
#include "manpage.h"
#include "rules.h"
#include "worker.h"

namespace {

struct LoaderBook {
  std::string root, name;
};

struct LoaderPage {
  std::string path;  /* the page file */
  std::string dir;   /* its section directory, the "book" of its entry */
  std::string key;   /* the section key */
  std::string file;  /* the file's name in dir */
  std::string name;  /* the page's name */
  bool html = false; /* a rendering, else a roff source */
  int64_t mtime_sec = 0;
  uint32_t mtime_nsec = 0;
  uint64_t size = 0;
  int cached = -1;  /* the cache record that still holds for it, or -1 */
  std::string line; /* its NAME line, once known */
};

} // namespace

struct _SymbolsLoader {
  SymbolsIndex *index;
  SymbolsLoadedFunc loaded;
  void *data;
  std::vector<std::string> book_roots, manual_roots;
  std::string cache_path;
  int threads = 1; /* the job's thread and its helpers */
  Worker *worker = nullptr;

  /* Written by the job before it starts the helpers; read by the main
   * context once listing_done says so. */
  std::atomic<bool> listing_done{false};
  std::vector<LoaderBook> books;
  std::vector<LoaderPage> pages;
  std::vector<SymbolsCachedPage> cache;
  std::atomic<size_t> next{0};
  std::atomic<size_t> pages_read{0};
  std::atomic<int> cache_written{0};
  /* Main context only. */
  bool done = false;
  double longest_append = 0;
};

namespace {

std::vector<std::string> loader_copy(const char *const *list) {
  std::vector<std::string> out;
  for (; list != nullptr && *list != nullptr; list++)
    if (std::find(out.begin(), out.end(), *list) == out.end())
      out.push_back(*list);
  return out;
}

/* The names in dir, sorted, leaving out those beginning with ".". */
std::vector<std::string> loader_names(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr)
    return names;
  while (struct dirent *entry = readdir(d))
    if (entry->d_name[0] != '.')
      names.push_back(entry->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool loader_is_dir(const std::string &path) {
  GStatBuf info;
  return g_stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/* The page a roff source file of the section is the source of, by the
 * Manual tab's rules: "ls.1.gz" -> "ls", "LS.1.xz" -> "LS"; "" for a file
 * that is no page of the section. */
std::string loader_source_page(const std::string &file, const char *key) {
  ManFileName parsed;
  if (!man_file_name_parse(file.c_str(), key, &parsed))
    return "";
  return file.substr(0, parsed.name_length);
}

void loader_add_pages(SymbolsLoader *loader, const std::string &root, const std::string &dir_name,
                      bool html, std::set<std::string> &rendered) {
  /* The same section directories and page files as the Manual tab's. */
  std::string key = html ? index_section_key(dir_name.c_str()) : man_section_key(dir_name.c_str());
  std::string dir = root + "/" + dir_name;
  for (const std::string &file : loader_names(dir)) {
    LoaderPage page;
    page.html = html;
    if (html) {
      if (!index_is_page_file(file.c_str()))
        continue;
      page.name = file.substr(0, file.size() - strlen(".html"));
      rendered.insert(key + "/" + page.name);
    } else {
      page.name = loader_source_page(file, key.c_str());
      if (page.name.empty() || rendered.count(key + "/" + page.name) != 0)
        continue;
    }
    page.path = dir + "/" + file;
    GStatBuf info;
    if (g_stat(page.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    page.dir = dir;
    page.key = key;
    page.file = file;
    page.mtime_sec = int64_t(info.st_mtim.tv_sec);
    page.mtime_nsec = uint32_t(info.st_mtim.tv_nsec);
    page.size = uint64_t(info.st_size);
    loader->pages.push_back(std::move(page));
  }
}

void loader_list(SymbolsLoader *loader) {
  /* One book once: a directory reached again through another root or a
   * link is read under the first path only. */
  std::set<std::string> seen;
  for (const std::string &root : loader->book_roots)
    for (const std::string &name : loader_names(root)) {
      std::string dir = root + "/" + name;
      g_autofree char *identity = books_identity(dir.c_str());
      if (identity != nullptr && seen.insert(identity).second)
        loader->books.push_back({root, name});
    }

  for (const std::string &root : loader->manual_roots) {
    std::vector<std::string> names = loader_names(root);
    std::set<std::string> rendered;
    /* Renderings first, so that a source with a rendering is left out. */
    for (const std::string &name : names)
      if (index_section_key(name.c_str()) != nullptr && loader_is_dir(root + "/" + name))
        loader_add_pages(loader, root, name, true, rendered);
    for (const std::string &name : names)
      if (man_section_key(name.c_str()) != nullptr && loader_is_dir(root + "/" + name))
        loader_add_pages(loader, root, name, false, rendered);
  }

  if (!loader->cache_path.empty() && !loader->pages.empty()) {
    symbols_cache_load(loader->cache_path.c_str(), &loader->cache);
    std::unordered_map<std::string, int> known;
    for (size_t i = 0; i < loader->cache.size(); i++)
      known.emplace(loader->cache[i].path, int(i));
    for (LoaderPage &page : loader->pages) {
      auto found = known.find(page.path);
      if (found == known.end())
        continue;
      const SymbolsCachedPage &cached = loader->cache[size_t(found->second)];
      if (cached.mtime_sec == page.mtime_sec && cached.mtime_nsec == page.mtime_nsec &&
          cached.size == page.size)
        page.cached = found->second;
    }
  }
  loader->listing_done = true;
}

/* What each reading thread works with. */
struct LoaderThread {
  SymbolsLoader *loader;
  Worker *worker;
};

void loader_deliver(SymbolsBatch *batch, void *data) {
  worker_send(static_cast<LoaderThread *>(data)->worker, batch);
}

void loader_read_page(SymbolsLoader *loader, SymbolsSink *sink, LoaderPage &page) {
  if (page.cached >= 0) {
    page.line = loader->cache[size_t(page.cached)].line;
  } else {
    page.line = page.html ? symbols_manpage_html_line(page.path.c_str())
                          : symbols_manpage_roff_line(page.path.c_str());
    loader->pages_read++;
  }
  if (page.line.empty())
    return;
  symbols_sink_begin_book(sink, page.key.c_str(), page.key.c_str(), page.dir.c_str());
  SymbolsRecord record;
  record.kind = SYMBOLS_KIND_MANUAL;
  record.name = page.line;
  /* The link is a URL path: characters such as '#', '%' or ':' in a file
   * name must not read as URL syntax. */
  g_autofree char *link = g_uri_escape_string(page.file.c_str(), "!$&'()*+,;=@", FALSE);
  record.link = link;
  record.detail = page.name;
  symbols_sink_add(sink, &record);
}

/* Whether the pages found differ from what the cache file holds. */
bool loader_cache_stale(const SymbolsLoader *loader) {
  if (loader->pages.size() != loader->cache.size())
    return true;
  for (size_t i = 0; i < loader->pages.size(); i++)
    if (loader->pages[i].cached != int(i))
      return true;
  return false;
}

void loader_save_cache(SymbolsLoader *loader, Worker *worker) {
  if (loader->cache_path.empty() || worker_cancelled(worker) || !loader_cache_stale(loader))
    return;
  std::vector<SymbolsCachedPage> pages;
  pages.reserve(loader->pages.size());
  for (const LoaderPage &page : loader->pages)
    pages.push_back({page.path, page.mtime_sec, page.mtime_nsec, page.size, page.line});
  if (symbols_cache_save(loader->cache_path.c_str(), pages) == 0)
    loader->cache_written = 1;
}

/* On the job's thread and on each helper: takes the next book or page
 * until none is left or the owner cancels. */
gpointer loader_read(gpointer data) {
  auto *thread = static_cast<LoaderThread *>(data);
  SymbolsLoader *loader = thread->loader;
  SymbolsSink *sink = symbols_sink_new(loader_deliver, thread);
  size_t books = loader->books.size(), total = books + loader->pages.size();
  for (size_t i; !worker_cancelled(thread->worker) && (i = loader->next++) < total;) {
    if (i < books)
      symbols_read_book(sink, loader->books[i].root.c_str(), loader->books[i].name.c_str());
    else
      loader_read_page(loader, sink, loader->pages[i - books]);
  }
  symbols_sink_free(sink);
  return nullptr;
}

/* The worker's job. The helpers start once the listing is done, and the
 * joins order their pages' lines before the cache is written. */
void loader_run(Worker *worker, gpointer data) {
  auto *loader = static_cast<SymbolsLoader *>(data);
  loader_list(loader);
  LoaderThread thread = {loader, worker};
  std::vector<GThread *> helpers;
  for (int i = 1; i < loader->threads && !worker_cancelled(worker); i++)
    helpers.push_back(g_thread_new("hintor-symbols", loader_read, &thread));
  loader_read(&thread);
  for (GThread *helper : helpers)
    g_thread_join(helper);
  loader_save_cache(loader, worker);
}

void loader_on_batch(gpointer item, gpointer data) {
  auto *loader = static_cast<SymbolsLoader *>(data);
  gint64 start = g_get_monotonic_time();
  symbols_index_append(loader->index, static_cast<SymbolsBatch *>(item));
  loader->longest_append =
      std::max(loader->longest_append, double(g_get_monotonic_time() - start) / 1e6);
  /* It may free the loader. */
  if (loader->loaded != nullptr)
    loader->loaded(loader->index, 0, loader->data);
}

void loader_on_done(gpointer data) {
  auto *loader = static_cast<SymbolsLoader *>(data);
  loader->done = true;
  symbols_index_trim(loader->index);
  if (loader->loaded != nullptr)
    loader->loaded(loader->index, 1, loader->data);
}

} // namespace

SymbolsLoader *symbols_loader_start(SymbolsIndex *index, const SymbolsSources *sources,
                                    SymbolsLoadedFunc loaded, void *data) {
  auto *loader = new SymbolsLoader();
  loader->index = index;
  loader->loaded = loaded;
  loader->data = data;
  loader->book_roots = loader_copy(sources->book_roots);
  loader->manual_roots = loader_copy(sources->manual_roots);
  loader->cache_path = sources->cache_path != nullptr ? sources->cache_path : "";

  /* libxml2 sets itself up on first use, which is not safe to do from several
   * threads at once. */
  xmlInitParser();

  loader->threads = sources->threads;
  if (loader->threads <= 0)
    loader->threads = std::clamp(int(g_get_num_processors()) - 1, 1, 4);
  WorkerSetup setup{};
  setup.name = "hintor-symbols";
  setup.run = loader_run;
  setup.data = loader;
  setup.on_item = loader_on_batch;
  setup.item_free = reinterpret_cast<GDestroyNotify>(symbols_batch_free);
  setup.on_done = loader_on_done;
  setup.user_data = loader;
  /* At the default priority, ahead of the index loaders' idle steps, as
   * input events are. */
  setup.priority = G_PRIORITY_DEFAULT;
  setup.priority_given = TRUE;
  loader->worker = worker_start(&setup);
  return loader;
}

void symbols_loader_free(SymbolsLoader *loader) {
  if (loader == nullptr)
    return;
  worker_free(loader->worker);
  delete loader;
}

int symbols_loader_done(const SymbolsLoader *loader) {
  return loader != nullptr && loader->done ? 1 : 0;
}

void symbols_loader_stats(const SymbolsLoader *loader, SymbolsLoaderStats *stats) {
  bool listed = loader->listing_done;
  stats->books = listed ? loader->books.size() : 0;
  stats->pages = listed ? loader->pages.size() : 0;
  stats->pages_read = loader->pages_read;
  stats->cache_pages = listed ? loader->cache.size() : 0;
  stats->cache_written = loader->cache_written;
  stats->longest_append = loader->longest_append;
}
