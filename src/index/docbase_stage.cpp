/* Debian's package manuals in the index: the worker's batches wait in a
 * queue, and each call of the stage appends a bounded number of rows from
 * it, so that a package of thousands of pages never holds the main loop. */
#include "index/docbase_stage.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "docbase.h"
#include "index/loaders.h"
#include "paths.h"

namespace {

constexpr const char *DOCBASE_STAGE_ICON_FOLDER = "folder";
constexpr const char *DOCBASE_STAGE_ICON_PAGE = "help-contents";
/* Records per batch from the worker: a few main-loop iterations' worth. */
constexpr guint DOCBASE_STAGE_BATCH = 16;

struct ScanFree {
  void operator()(DocbaseScan *scan) const { docbase_scan_free(scan); }
};
struct ArrayUnref {
  void operator()(GPtrArray *array) const { g_ptr_array_unref(array); }
};
struct PixbufUnref {
  void operator()(GdkPixbuf *pixbuf) const { g_object_unref(pixbuf); }
};
struct SourceUnref {
  void operator()(GSource *source) const { g_source_unref(source); }
};

} // namespace

struct _IndexDocbase {
  std::vector<std::string> books;
  std::unordered_set<std::string> taken;
  bool started = false;
  bool scan_done = false;
  std::unique_ptr<DocbaseScan, ScanFree> scan;
  /* Batches as the worker made them; the front one is being appended from
   * its record next_record on. */
  std::deque<std::unique_ptr<GPtrArray, ArrayUnref>> batches;
  guint next_record = 0;
  /* The record being appended, once its group row is in: the row, the icon
   * its pages share, and its next page. */
  bool in_record = false;
  GtkTreeIter group_row{};
  std::unique_ptr<GdkPixbuf, PixbufUnref> page_icon;
  guint next_page = 0;
  /* The stage's own source, held so that new batches can wake it. */
  std::unique_ptr<GSource, SourceUnref> wake;
};

namespace {

/* A ready time of 0 is always past: the source runs at every iteration, as
 * an idle source does, until it is put back to sleep with -1. */
void stage_wake(IndexDocbase *stage, bool awake) {
  if (stage->wake != nullptr && !g_source_is_destroyed(stage->wake.get()))
    g_source_set_ready_time(stage->wake.get(), awake ? 0 : -1);
}

void stage_on_batch(GPtrArray *packages, gpointer data) {
  auto *stage = static_cast<IndexDocbase *>(data);
  stage->batches.emplace_back(packages);
  stage_wake(stage, true);
}

void stage_on_done(gpointer data) {
  auto *stage = static_cast<IndexDocbase *>(data);
  stage->scan_done = true;
  stage_wake(stage, true);
}

/* Starts the scan; false when no Debian tree is configured. */
bool stage_start(IndexDocbase *stage) {
  const HintorPaths *paths = paths_get();
  bool dirs = paths->docbase_dirs != nullptr && paths->docbase_dirs[0] != nullptr;
  if (!dirs && paths->debian_doc_root == nullptr)
    return false;
  std::vector<const char *> books;
  for (const std::string &book : stage->books)
    books.push_back(book.c_str());
  books.push_back(nullptr);
  const DocbaseOptions options = {paths->docbase_dirs, paths->debian_doc_root, books.data()};
  stage->scan.reset(
      docbase_scan_start(&options, DOCBASE_STAGE_BATCH, stage_on_batch, stage_on_done, stage));
  return true;
}

/* The record to append from next, passing over those whose name the
 * package root already gave; NULL when the queue is empty. */
DocbasePackage *stage_front(IndexDocbase *stage) {
  while (!stage->batches.empty()) {
    GPtrArray *batch = stage->batches.front().get();
    if (stage->next_record < batch->len) {
      auto *record = static_cast<DocbasePackage *>(g_ptr_array_index(batch, stage->next_record));
      if (stage->in_record || stage->taken.count(record->name) == 0)
        return record;
      stage->next_record++;
      continue;
    }
    stage->batches.pop_front();
    stage->next_record = 0;
  }
  return nullptr;
}

void stage_end_record(IndexDocbase *stage) {
  stage->in_record = false;
  stage->page_icon.reset();
  stage->next_page = 0;
  stage->next_record++;
}

/* Appends the record's group row, or as many of its pages as budget
 * allows; answers the rows appended. */
unsigned stage_append(IndexDocbase *stage, Hintor *hintor, DocbasePackage *record,
                      unsigned budget) {
  if (!stage->in_record) {
    std::unique_ptr<GdkPixbuf, PixbufUnref> folder(
        index_loaders_icon(hintor, DOCBASE_STAGE_ICON_FOLDER));
    index_store_append(hintor->store, &stage->group_row, nullptr, INDEX_KIND_CONTENTS, folder.get(),
                       record->name, nullptr, nullptr, nullptr);
    stage->in_record = true;
    return 1;
  }
  unsigned appended = 0;
  for (; appended < budget && stage->next_page < record->pages->len; appended++) {
    auto *page = static_cast<DocbasePage *>(g_ptr_array_index(record->pages, stage->next_page++));
    if (stage->page_icon == nullptr)
      stage->page_icon.reset(index_loaders_icon(hintor, DOCBASE_STAGE_ICON_PAGE));
    index_store_append_file(hintor->store, nullptr, &stage->group_row, INDEX_KIND_CONTENTS,
                            stage->page_icon.get(), page->name, nullptr, nullptr, nullptr,
                            page->path);
  }
  if (stage->next_page >= record->pages->len)
    stage_end_record(stage);
  return appended;
}

gboolean stage_dispatch(GSource *, GSourceFunc callback, gpointer data) {
  return callback != nullptr ? callback(data) : G_SOURCE_REMOVE;
}

/* Dispatched by its ready time alone. */
GSourceFuncs STAGE_SOURCE_FUNCS = {nullptr, nullptr, stage_dispatch, nullptr};

} // namespace

extern "C" IndexDocbase *index_docbase_new(void) {
  return new IndexDocbase{};
}

extern "C" void index_docbase_free(IndexDocbase *stage) {
  delete stage;
}

extern "C" void index_docbase_add_book(IndexDocbase *stage, const char *index_file) {
  stage->books.emplace_back(index_file);
}

extern "C" void index_docbase_add_taken(IndexDocbase *stage, const char *name) {
  stage->taken.emplace(name);
}

extern "C" guint index_docbase_schedule(IndexDocbase *stage, GSourceFunc idle, Hintor *hintor) {
  GSource *source = g_source_new(&STAGE_SOURCE_FUNCS, sizeof(GSource));
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_ready_time(source, 0);
  g_source_set_callback(source, idle, hintor, nullptr);
  g_source_set_name(source, "[hintor] Debian's package manuals");
  guint id = g_source_attach(source, nullptr);
  stage->wake.reset(source);
  return id;
}

extern "C" void index_docbase_begin(IndexDocbase *stage) {
  if (!stage->started) {
    stage->started = true;
    stage->scan_done = !stage_start(stage);
  }
}

extern "C" gboolean index_docbase_step(IndexDocbase *stage, Hintor *hintor, unsigned budget) {
  index_docbase_begin(stage);
  while (budget > 0) {
    DocbasePackage *record = stage_front(stage);
    if (record == nullptr)
      break;
    budget -= stage_append(stage, hintor, record, budget);
  }
  if (stage_front(stage) != nullptr)
    return TRUE;
  if (stage->scan_done) {
    stage->scan.reset();
    return FALSE;
  }
  /* Nothing to append until the worker hands over its next batch. */
  stage_wake(stage, false);
  return TRUE;
}
