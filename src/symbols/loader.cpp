/* The loader: the first worker lists the books and pages (and loads the
 * cache), then every worker takes the next book or page until none is left,
 * filling batches of its own; the last one out writes the cache. A source on
 * the main context appends one batch per dispatch. */
#include "loader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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

struct LoaderSource {
  GSource base;
  SymbolsLoader *loader;
};

} // namespace

struct _SymbolsLoader {
  SymbolsIndex *index;
  SymbolsLoadedFunc loaded;
  void *data;
  std::vector<std::string> book_roots, manual_roots;
  std::string cache_path;
  GMainContext *context = nullptr;
  GSource *source = nullptr;
  GAsyncQueue *batches = nullptr;
  std::vector<GThread *> threads;

  std::once_flag listed;
  std::atomic<bool> listing_done{false}; /* books, pages and cache may be read */
  std::vector<LoaderBook> books;
  std::vector<LoaderPage> pages;
  std::vector<SymbolsCachedPage> cache;
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};
  std::atomic<int> working{0};
  std::atomic<bool> finished{false};
  std::atomic<size_t> pages_read{0};
  std::atomic<int> cache_written{0};
  bool reported = false;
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

void loader_deliver(SymbolsBatch *batch, void *data) {
  auto *loader = static_cast<SymbolsLoader *>(data);
  g_async_queue_push(loader->batches, batch);
  g_main_context_wakeup(loader->context);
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

void loader_save_cache(SymbolsLoader *loader) {
  if (loader->cache_path.empty() || loader->cancelled || !loader_cache_stale(loader))
    return;
  std::vector<SymbolsCachedPage> pages;
  pages.reserve(loader->pages.size());
  for (const LoaderPage &page : loader->pages)
    pages.push_back({page.path, page.mtime_sec, page.mtime_nsec, page.size, page.line});
  if (symbols_cache_save(loader->cache_path.c_str(), pages) == 0)
    loader->cache_written = 1;
}

gpointer loader_work(gpointer data) {
  auto *loader = static_cast<SymbolsLoader *>(data);
  std::call_once(loader->listed, loader_list, loader);
  SymbolsSink *sink = symbols_sink_new(loader_deliver, loader);
  size_t books = loader->books.size(), total = books + loader->pages.size();
  for (size_t i; !loader->cancelled && (i = loader->next++) < total;) {
    if (i < books)
      symbols_read_book(sink, loader->books[i].root.c_str(), loader->books[i].name.c_str());
    else
      loader_read_page(loader, sink, loader->pages[i - books]);
  }
  symbols_sink_free(sink);
  /* The last worker out sees every page's line: the decrement orders the
   * others' writes before its reads. */
  if (--loader->working == 0) {
    loader_save_cache(loader);
    loader->finished = true;
    g_main_context_wakeup(loader->context);
  }
  return nullptr;
}

bool loader_ready(const SymbolsLoader *loader) {
  return g_async_queue_length(loader->batches) > 0 || (loader->finished && !loader->reported);
}

gboolean loader_prepare(GSource *source, gint *timeout) {
  *timeout = -1;
  return loader_ready(reinterpret_cast<LoaderSource *>(source)->loader);
}

gboolean loader_check(GSource *source) {
  return loader_ready(reinterpret_cast<LoaderSource *>(source)->loader);
}

gboolean loader_dispatch(GSource *source, GSourceFunc, gpointer) {
  SymbolsLoader *loader = reinterpret_cast<LoaderSource *>(source)->loader;
  auto *batch = static_cast<SymbolsBatch *>(g_async_queue_try_pop(loader->batches));
  if (batch != nullptr) {
    gint64 start = g_get_monotonic_time();
    symbols_index_append(loader->index, batch);
    loader->longest_append =
        std::max(loader->longest_append, double(g_get_monotonic_time() - start) / 1e6);
  }
  /* finished is set after the last push, so an empty queue then is final. */
  bool done = loader->finished && g_async_queue_length(loader->batches) == 0;
  if (done) {
    loader->reported = true;
    symbols_index_trim(loader->index);
  }
  if (loader->loaded != nullptr && (batch != nullptr || done))
    loader->loaded(loader->index, done ? 1 : 0, loader->data);
  return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

GSourceFuncs LOADER_SOURCE_FUNCS = {loader_prepare, loader_check, loader_dispatch,
                                    nullptr,        nullptr,      nullptr};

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
  loader->batches = g_async_queue_new_full(reinterpret_cast<GDestroyNotify>(symbols_batch_free));
  loader->context = g_main_context_ref_thread_default();

  loader->source = g_source_new(&LOADER_SOURCE_FUNCS, sizeof(LoaderSource));
  reinterpret_cast<LoaderSource *>(loader->source)->loader = loader;
  g_source_set_name(loader->source, "hintor symbols loader");
  g_source_attach(loader->source, loader->context);

  /* libxml2 sets itself up on first use, which is not safe to do from several
   * threads at once. */
  xmlInitParser();

  int threads = sources->threads;
  if (threads <= 0)
    threads = std::clamp(int(g_get_num_processors()) - 1, 1, 4);
  loader->working = threads;
  for (int i = 0; i < threads; i++)
    loader->threads.push_back(g_thread_new("hintor-symbols", loader_work, loader));
  return loader;
}

void symbols_loader_free(SymbolsLoader *loader) {
  if (loader == nullptr)
    return;
  loader->cancelled = true;
  for (GThread *thread : loader->threads)
    g_thread_join(thread);
  g_source_destroy(loader->source);
  g_source_unref(loader->source);
  g_async_queue_unref(loader->batches);
  g_main_context_unref(loader->context);
  delete loader;
}

int symbols_loader_done(const SymbolsLoader *loader) {
  return loader != nullptr && loader->reported ? 1 : 0;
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
