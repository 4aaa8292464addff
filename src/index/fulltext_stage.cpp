/* Page text indexing for a window: the store's page rows are read in place
 * in idle steps bounded by time and kept compactly, a worker (worker.h)
 * turns each into its documentation entry and that into files and
 * addresses (listing each book's directory), and the full-text indexer takes
 * the list on its own low-priority threads; manual page sources reach it as
 * mandoc's terminal text. What the threads read (the roots, the mandoc
 * program) is copied when indexing starts, never read from the globals that
 * tests replace. */
#include "index/fulltext_stage.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>

#include "page_table.h"
#include "text_searcher.h"
#include "locate/entry.h"
#include "locate/urls.h"
#include "info_address.h"
#include "info_file.h"
#include "info_html.h"
#include "info_manual.h"
#include "man_address.h"
#include "man_handle.h"
#include "man_names.h"
#include "man_render.h"
#include "man_source.h"
#include "paths.h"
#include "roots.h"
#include "rules.h"
#include "store_rows.h"
#include "worker.h"

namespace {

/* What one idle call gathers: rows for this long, the clock read after
 * every so many rows. */
constexpr gint64 FULLTEXT_STAGE_GATHER_US = 4000;
constexpr unsigned FULLTEXT_STAGE_CLOCK_ROWS = 256;
/* Rows kept together, and freed together once listed. */
constexpr size_t FULLTEXT_STAGE_CHUNK_ROWS = 4096;
/* StageRow.file_suffix of a file that does not hold the row's name. */
constexpr guint32 FULLTEXT_STAGE_FILE_WHOLE = G_MAXUINT32;
constexpr const char *FULLTEXT_STAGE_KIND_API = "api";
constexpr const char *FULLTEXT_STAGE_KIND_CONTENTS = "contents";
constexpr const char *FULLTEXT_STAGE_KIND_MANUAL = "manual";
constexpr const char *FULLTEXT_STAGE_KIND_INFO = "info";

/* A page row as gathered: its kind and where its texts are, each an offset
 * to a NUL-terminated text, 0 the empty one. What runs of rows share (the
 * group's name, book root, section, manual root, the file's parts around
 * the name) is in the gathering's shared text, once a run, as the store
 * pools it; the name, and a file that does not hold it, in its chunk's. */
struct StageRow {
  guint32 group = 0, book_dir = 0, section = 0, man_dir = 0;
  guint32 name = 0;
  /* The file: file_dir (shared), the name and file_suffix (shared); or,
   * when file_suffix is FULLTEXT_STAGE_FILE_WHOLE, file_dir in the chunk. */
  guint32 file_dir = 0, file_suffix = FULLTEXT_STAGE_FILE_WHOLE;
  guint kind = 0;
};

struct StageChunk {
  std::vector<StageRow> rows;
  std::string text;
};

/* The store's page rows, read through once. */
struct StageGathered {
  std::string shared;
  std::vector<std::unique_ptr<StageChunk>> chunks;
  size_t rows = 0;
};

/* The last pooled text of a field and its offset in the shared text. */
struct StageLast {
  const char *text = nullptr;
  guint32 at = 0;
};

/* What the threads read, copied from the window's tables when indexing
 * starts; the indexer's readers use it until the indexer is freed. */
struct StageSettings {
  Roots *roots = nullptr;        /* every documentation root: what may be listed or read */
  Roots *manual_roots = nullptr; /* where manual sources and their includes must lie */
  std::string mandoc;            /* the mandoc program */
  ManRenderConfig render{};      /* mandoc and its time bound, the program being mandoc */
  std::string doc_root;
  std::vector<std::string> info_roots; /* the Info directories, in lookup order */
  std::vector<const char *> info_dirs; /* the same, NULL-terminated */

  StageSettings() = default;
  StageSettings(const StageSettings &) = delete;
  StageSettings &operator=(const StageSettings &) = delete;
  ~StageSettings() {
    roots_free(roots);
    roots_free(manual_roots);
  }
};

/* The listing job: the rows to list, and the settings it reads. */
struct StageListJob {
  StageGathered gathered;
  const StageSettings *settings = nullptr;
};

struct StageListed {
  FulltextPageTable pages;
};

} // namespace

struct _IndexFulltext {
  Hintor *hintor = nullptr;
  GtkWidget *label = nullptr; /* owned by the window; NULL when none was made */
  bool started = false;
  guint gather_source = 0;
  /* The gathering's place in the store: the group, its last page read (0:
   * none, its name not taken yet) and where its name went. */
  guint group = 0, page = 0;
  guint32 group_name = 0;
  StageGathered gathered;
  StageLast last_book_dir, last_section, last_man_dir, last_file_dir, last_file_suffix;
  /* Read by the lister and the indexer's readers, freed after both. */
  std::unique_ptr<StageSettings> settings;
  Worker *lister = nullptr;
  FulltextIndexer *indexer = nullptr;
  bool have_progress = false;
  FulltextProgress progress{};
};

namespace {

IndexFulltext *stage_get(Hintor *hintor) {
  if (hintor->fulltext == nullptr) {
    hintor->fulltext = new IndexFulltext{};
    hintor->fulltext->hintor = hintor;
  }
  return hintor->fulltext;
}

std::string stage_join(const std::string &dir, const std::string &name) {
  return dir + "/" + name;
}

/* The pages of a book: the HTML files of its directory, which is not
 * walked when it lies outside the roots. */
void stage_list_book(Worker *worker, const LocateEntry &row, const StageSettings &settings,
                     FulltextPageTable &pages) {
  if (row.book_dir.empty())
    return;
  std::string dir = stage_join(row.book_dir, row.name);
  if (!roots_check_dir(settings.roots, dir.c_str()))
    return;
  g_autoptr(GDir) listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr)
    return;
  while (const char *entry = g_dir_read_name(listing)) {
    /* A book may hold thousands of pages; the window waits for this. */
    if (worker_cancelled(worker))
      return;
    if (!index_is_page_file(entry))
      continue;
    FulltextOwnedPage page;
    page.path = stage_join(dir, entry);
    g_autofree char *url = locate_file_url(page.path.c_str());
    if (url == nullptr)
      continue;
    page.url = url;
    page.kind = FULLTEXT_STAGE_KIND_API;
    page.book = row.name;
    fulltext_page_table_add(pages, page);
  }
}

/* A node of an Info manual: its manual's first file, which tells a
 * changed manual, and its address, by which its text is read. */
void stage_list_info(const LocateEntry &row, const StageSettings &settings,
                     FulltextPageTable &pages) {
  g_autoptr(InfoAddress) address = info_address_parse(row.file.c_str(), nullptr);
  if (address == nullptr)
    return;
  g_autofree char *path =
      info_file_find(settings.roots, settings.info_dirs.data(), address->manual);
  if (path == nullptr)
    return;
  FulltextOwnedPage page;
  page.path = path;
  page.url = row.file;
  page.title = info_html_title(address->manual, address->node);
  page.kind = FULLTEXT_STAGE_KIND_INFO;
  page.book = row.group;
  page.format = FULLTEXT_FORMAT_READER;
  fulltext_page_table_add(pages, page);
}

/* A package page: the file Debian's trees gave, or the package root's. */
void stage_list_contents(const LocateEntry &row, const StageSettings &settings,
                         FulltextPageTable &pages) {
  if (info_address_is(row.file.c_str())) {
    stage_list_info(row, settings, pages);
    return;
  }
  FulltextOwnedPage page;
  page.path = !row.file.empty()
                  ? row.file
                  : stage_join(stage_join(settings.doc_root, row.group), row.name) + ".html";
  g_autofree char *url = locate_file_url(page.path.c_str());
  if (url == nullptr)
    return;
  page.url = url;
  page.title = row.name;
  page.kind = FULLTEXT_STAGE_KIND_CONTENTS;
  page.book = row.group;
  fulltext_page_table_add(pages, page);
}

/* A manual page: its HTML rendering by file:// URL, or its source by the
 * man: address the Manual tab opens it with, read through mandoc. */
void stage_list_manual(const LocateEntry &row, FulltextPageTable &pages) {
  if (row.man_dir.empty())
    return;
  FulltextOwnedPage page;
  page.kind = FULLTEXT_STAGE_KIND_MANUAL;
  page.section = row.section;
  page.title = row.name + "(" + row.section + ")";
  size_t slash = row.file.find('/');
  std::string dir = slash != std::string::npos ? row.file.substr(0, slash) : "";
  const char *key = slash != std::string::npos ? man_section_key(dir.c_str()) : nullptr;
  if (slash == std::string::npos || index_section_key(dir.c_str()) != nullptr || key == nullptr) {
    g_autofree char *path =
        row.file.empty() || slash == std::string::npos
            ? locate_manual_path(row.man_dir.c_str(), row.section.c_str(), row.name.c_str())
            : g_strdup(stage_join(row.man_dir, row.file).c_str());
    g_autofree char *url = path != nullptr ? locate_file_url(path) : nullptr;
    if (url == nullptr)
      return;
    page.path = path;
    page.url = url;
  } else {
    ManFileName parsed;
    if (!man_file_name_parse(row.file.c_str() + slash + 1, key, &parsed))
      return;
    std::string extension(parsed.extension, parsed.extension_length);
    page.path = stage_join(row.man_dir, row.file);
    g_autofree char *handle = man_handle_issue(page.path.c_str());
    g_autofree char *url = man_address_build(row.name.c_str(), extension.c_str(), handle);
    page.url = url;
    page.title = row.name + "(" + extension + ")";
    page.format = FULLTEXT_FORMAT_READER;
  }
  fulltext_page_table_add(pages, page);
}

/* The documentation entry of a gathered page row, made in entry's own
 * strings, which keep their room from one row to the next. */
void stage_entry_of(const std::string &shared, const StageChunk &chunk, const StageRow &row,
                    LocateEntry &entry) {
  const char *common = shared.c_str(), *own = chunk.text.c_str();
  entry.kind = row.kind;
  entry.page = true;
  entry.group.assign(common + row.group);
  entry.name.assign(own + row.name);
  entry.book_dir.assign(common + row.book_dir);
  entry.section.assign(common + row.section);
  entry.man_dir.assign(common + row.man_dir);
  if (row.file_suffix == FULLTEXT_STAGE_FILE_WHOLE) {
    entry.file.assign(own + row.file_dir);
  } else {
    entry.file.assign(common + row.file_dir);
    entry.file.append(entry.name);
    entry.file.append(common + row.file_suffix);
  }
}

/* The lister: the pages of the rows, handed back to the main loop. Each
 * chunk of rows is freed once listed, so that the rows and their pages are
 * not all held at once. */
void stage_list(Worker *worker, gpointer data) {
  auto *job = static_cast<StageListJob *>(data);
  const StageSettings &settings = *job->settings;
  StageGathered &gathered = job->gathered;
  auto listed = std::make_unique<StageListed>();
  listed->pages.rows.reserve(gathered.rows);
  LocateEntry entry;
  for (std::unique_ptr<StageChunk> &chunk : gathered.chunks) {
    for (const StageRow &row : chunk->rows) {
      if (worker_cancelled(worker))
        return;
      stage_entry_of(gathered.shared, *chunk, row, entry);
      switch (entry.kind) {
      case INDEX_KIND_API:
        stage_list_book(worker, entry, settings, listed->pages);
        break;
      case INDEX_KIND_CONTENTS:
        stage_list_contents(entry, settings, listed->pages);
        break;
      case INDEX_KIND_MANUAL:
        stage_list_manual(entry, listed->pages);
        break;
      default:
        break;
      }
    }
    chunk.reset();
  }
  gathered = {};
  worker_send(worker, listed.release());
}

void stage_list_job_free(gpointer data) {
  delete static_cast<StageListJob *>(data);
}

void stage_listed_free(gpointer data) {
  delete static_cast<StageListed *>(data);
}

/* The text of a manual page source: mandoc's terminal output of the text
 * the reader checked, its ".so" files in place. The indexer's plain-text
 * reading drops the overstrikes. Runs on the indexer's workers. */
char *stage_read_manual(const char *path, gsize max_bytes, gsize *length, gpointer data) {
  auto *settings = static_cast<const StageSettings *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(ManSource) source = man_source_read(path, settings->manual_roots, &error);
  if (source == nullptr)
    return nullptr;
  /* Bounded as a page shown: the worker waits for its mandoc, so at most
   * one runs per worker. */
  return man_render_text(&settings->render, source->text, max_bytes, length);
}

/* The text of an Info node, or of a manual page source. The manual last
 * read stays with the worker thread: its nodes come one after another. */
char *stage_read_page(const char *path, const char *url, gsize max_bytes, gsize *length,
                      gpointer data) {
  if (!info_address_is(url))
    return stage_read_manual(path, max_bytes, length, data);
  g_autoptr(InfoAddress) address = info_address_parse(url, nullptr);
  if (address == nullptr)
    return nullptr;
  thread_local std::unique_ptr<InfoManual> manual;
  if (manual == nullptr || manual->path != path) {
    manual = std::make_unique<InfoManual>();
    auto *settings = static_cast<const StageSettings *>(data);
    if (!info_manual_open(manual.get(), settings->roots, address->manual, path, nullptr)) {
      manual.reset();
      return nullptr;
    }
  }
  InfoNode node;
  if (!info_manual_read_node(manual.get(), address->node, &node, nullptr) || node.text.empty())
    return nullptr;
  *length = MIN(node.text.size(), max_bytes);
  return static_cast<char *>(g_memdup2(node.text.data(), *length));
}

void stage_show_progress(IndexFulltext *stage) {
  if (stage->label == nullptr)
    return;
  const FulltextProgress &progress = stage->progress;
  if (progress.state != FULLTEXT_STATE_RUNNING || progress.total == 0) {
    gtk_widget_hide(stage->label);
    return;
  }
  g_autofree char *text = index_fulltext_progress_text(progress.done, progress.total);
  gtk_label_set_text(GTK_LABEL(stage->label), text);
  gtk_widget_show(stage->label);
}

void stage_on_progress(const FulltextProgress *progress, gpointer data) {
  auto *stage = static_cast<IndexFulltext *>(data);
  stage->progress = *progress;
  stage->have_progress = true;
  stage_show_progress(stage);
}

void stage_on_listed(gpointer item, gpointer data) {
  std::unique_ptr<StageListed> listed(static_cast<StageListed *>(item));
  auto *stage = static_cast<IndexFulltext *>(data);
#ifdef __GLIBC__
  /* The rows the lister freed were gathered here, and this thread's heap
   * would keep their room, which the lister's and the indexer's do not use:
   * given back before the indexer plans. Here rather than on the lister,
   * whose low priority would hold this thread's heap locked for long. */
  malloc_trim(0);
#endif
  g_autofree char *dir = index_fulltext_dir();
  /* A failure is the indexer's to report, once, when it cannot make the
   * database there. */
  g_mkdir_with_parents(dir, 0700);
  g_autofree char *language = fulltext_default_language();
  FulltextOptions options{};
  options.language = language;
  options.read = stage_read_manual;
  options.read_page = stage_read_page;
  /* Only what may be shown is indexed. */
  options.roots = stage->settings->roots;
  options.read_data = stage->settings.get();
  /* Handed over, not copied: a copy of every page of a big index would
   * hold the main loop up. */
  stage->indexer = fulltext_indexer_start_table(dir, std::move(listed->pages), &options,
                                                stage_on_progress, stage);
}

/* The rows are read through: the lister takes them on a thread. */
void stage_start_lister(IndexFulltext *stage) {
  auto *job = new StageListJob;
  job->gathered = std::move(stage->gathered);
  stage->gathered = {};
  job->settings = stage->settings.get();
  WorkerSetup setup{};
  setup.name = "hintor-fulltext-list";
  setup.run = stage_list;
  setup.data = job;
  setup.data_free = stage_list_job_free;
  setup.on_item = stage_on_listed;
  setup.item_free = stage_listed_free;
  setup.user_data = stage;
  setup.priority = G_PRIORITY_LOW;
  setup.background = TRUE;
  stage->lister = worker_start(&setup);
}

/* Where text went in buf, NUL-terminated; 0, the empty text, for NULL or
 * empty. */
guint32 stage_add_text(std::string &buf, const char *text) {
  if (text == nullptr || *text == '\0')
    return 0;
  auto at = static_cast<guint32>(buf.size());
  buf.append(text, strlen(text) + 1);
  return at;
}

/* The same for a text the store pools, kept once a run of rows. */
guint32 stage_share(std::string &shared, StageLast &last, const char *text) {
  if (text != last.text) {
    last.text = text;
    last.at = stage_add_text(shared, text);
  }
  return last.at;
}

/* Reads one page row in place; group rows have no page of their own. */
void stage_take_row(IndexFulltext *stage, IndexStore *store, IndexRowId id) {
  StageGathered &gathered = stage->gathered;
  if (gathered.chunks.empty() || gathered.chunks.back()->rows.size() >= FULLTEXT_STAGE_CHUNK_ROWS) {
    gathered.chunks.push_back(std::make_unique<StageChunk>());
    gathered.chunks.back()->rows.reserve(FULLTEXT_STAGE_CHUNK_ROWS);
    gathered.chunks.back()->text.push_back('\0');
  }
  StageChunk &chunk = *gathered.chunks.back();
  IndexStorePeek peek;
  index_store_peek_row(store, id, &peek);
  StageRow row;
  row.kind = peek.kind;
  row.group = stage->group_name;
  row.name = stage_add_text(chunk.text, peek.name);
  row.book_dir = stage_share(gathered.shared, stage->last_book_dir, peek.book_dir);
  row.section = stage_share(gathered.shared, stage->last_section, peek.section);
  row.man_dir = stage_share(gathered.shared, stage->last_man_dir, peek.man_dir);
  if (peek.file_suffix != nullptr) {
    row.file_dir = stage_share(gathered.shared, stage->last_file_dir, peek.file_dir);
    row.file_suffix = stage_share(gathered.shared, stage->last_file_suffix, peek.file_suffix);
  } else {
    row.file_dir = stage_add_text(chunk.text, peek.file_dir);
  }
  chunk.rows.push_back(row);
  gathered.rows++;
}

gboolean stage_on_gather(gpointer data) {
  auto *stage = static_cast<IndexFulltext *>(data);
  IndexStore *store = stage->hintor->store;
  gint64 end = g_get_monotonic_time() + FULLTEXT_STAGE_GATHER_US;
  for (unsigned count = 1;; count++) {
    if (stage->group >= index_store_n_groups(store)) {
      stage->gather_source = 0;
      stage_start_lister(stage);
      return G_SOURCE_REMOVE;
    }
    if (stage->page == 0)
      stage->group_name =
          stage_add_text(stage->gathered.shared, index_store_peek_name(store, {stage->group, 0}));
    if (stage->page < index_store_n_pages(store, stage->group)) {
      stage->page++;
      stage_take_row(stage, store, {stage->group, stage->page});
    } else {
      stage->group++;
      stage->page = 0;
    }
    if (count % FULLTEXT_STAGE_CLOCK_ROWS == 0 && g_get_monotonic_time() >= end)
      return G_SOURCE_CONTINUE;
  }
}

} // namespace

extern "C" GtkWidget *index_fulltext_progress_label(Hintor *hintor) {
  IndexFulltext *stage = stage_get(hintor);
  g_return_val_if_fail(stage->label == nullptr, stage->label);
  stage->label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(stage->label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(stage->label), PANGO_ELLIPSIZE_END);
  /* Shown by the progress only, never by a show_all of the window. */
  gtk_widget_set_no_show_all(stage->label, TRUE);
  return stage->label;
}

extern "C" void index_fulltext_start(Hintor *hintor) {
  IndexFulltext *stage = stage_get(hintor);
  if (stage->started)
    return;
  stage->started = true;
  const HintorPaths *paths = paths_get();
  auto settings = std::make_unique<StageSettings>();
  settings->roots = roots_new(roots_list(paths_roots()));
  std::vector<const char *> manual_dirs;
  for (const char *const *list : {paths->manual_roots, paths->manual_probe})
    for (const char *const *dir = list; dir != nullptr && *dir != nullptr; dir++)
      manual_dirs.push_back(*dir);
  if (paths->own_manual_root != nullptr)
    manual_dirs.push_back(paths->own_manual_root);
  manual_dirs.push_back(nullptr);
  settings->manual_roots = roots_new(manual_dirs.data());
  settings->mandoc = man_render_config(paths->render)->program;
  settings->render = *man_render_config(paths->render);
  settings->render.program = settings->mandoc.c_str();
  settings->doc_root = paths->doc_root != nullptr ? paths->doc_root : "";
  for (const char *const *dir = paths->info_roots; dir != nullptr && *dir != nullptr; dir++)
    settings->info_roots.emplace_back(*dir);
  for (const std::string &dir : settings->info_roots)
    settings->info_dirs.push_back(dir.c_str());
  settings->info_dirs.push_back(nullptr);
  stage->settings = std::move(settings);
  stage->gather_source = g_idle_add_full(G_PRIORITY_LOW, stage_on_gather, stage, nullptr);
}

extern "C" void index_fulltext_delete(IndexFulltext *stage) {
  if (stage == nullptr)
    return;
  if (stage->gather_source != 0)
    g_source_remove(stage->gather_source);
  worker_free(stage->lister);
  fulltext_indexer_free(stage->indexer);
  delete stage;
}

extern "C" char *index_fulltext_dir(void) {
  return fulltext_cache_dir();
}

extern "C" int index_fulltext_get_progress(Hintor *hintor, FulltextProgress *progress) {
  if (hintor->fulltext == nullptr || !hintor->fulltext->have_progress)
    return -1;
  *progress = hintor->fulltext->progress;
  return 0;
}

extern "C" char *index_fulltext_progress_text(guint done, guint total) {
  /* The ' flag groups digits as the locale's LC_NUMERIC does. */
  g_autofree char *done_text = g_strdup_printf("%'u", done);
  g_autofree char *total_text = g_strdup_printf("%'u", total);
  /* TRANSLATORS: pages indexed so far, of all that are to be indexed. */
  return g_strdup_printf(_("Indexing pages: %s of %s"), done_text, total_text);
}
