/* GNU Info manuals in the index: the worker's batches wait in a queue, and
 * each call of the stage appends a bounded number of rows from it. */
#include "index/info_stage.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "index/info_entries.h"
#include "index/loaders.h"
#include "info_address.h"
#include "info_scan.h"
#include "paths.h"

namespace {

// Turns the scanned manuals into Contents rows, resuming between main loop calls. The first
// index_info_step starts the scan, whose callbacks fill the queue and wake the source; later steps
// drain it through stage_front and stage_append. With the queue empty and the scan unfinished, the
// source sleeps until a callback wakes it. Once both are finished, the names gathered on the way
// go to the index entries reader. No lock guards the shared state, so the callbacks must not run
// at the same time as a step.
constexpr const char *INFO_STAGE_ICON_FOLDER = "folder";
constexpr const char *INFO_STAGE_ICON_PAGE = "help-contents";
/* Manuals per batch from the worker. */
constexpr guint INFO_STAGE_BATCH = 4;

struct ScanFree {
  void operator()(InfoScan *scan) const { info_scan_free(scan); }
};
struct PixbufUnref {
  void operator()(GdkPixbuf *pixbuf) const { g_object_unref(pixbuf); }
};
struct SourceUnref {
  void operator()(GSource *source) const { g_source_unref(source); }
};

} // namespace

// next_manual, in_manual and next_node together mark where the next step resumes: the manual
// within the front batch, whether its group row exists, and the first node not yet appended.
struct _IndexInfo {
  bool started = false;
  bool scan_done = false;
  std::unique_ptr<InfoScan, ScanFree> scan;
  std::deque<std::unique_ptr<std::vector<InfoListed>>> batches;
  size_t next_manual = 0;
  /* The manual being appended, once its group row is in. */
  bool in_manual = false;
  // Kept from one step to the next, which works because a GtkTreeStore iterator stays valid as
  // long as its row exists.
  GtkTreeIter group_row{};
  std::unique_ptr<GdkPixbuf, PixbufUnref> page_icon;
  size_t next_node = 0;
  std::unique_ptr<GSource, SourceUnref> wake;
  /* Every manual appended, by name and first file, for its index entries. */
  std::vector<std::pair<std::string, std::string>> listed;
};

namespace {

void stage_wake(IndexInfo *stage, bool awake) {
  // The stage holds its own reference, so a source already removed from the main loop can still be
  // asked here. Ready time 0 is already past and dispatches at once; -1 never comes due.
  if (stage->wake != nullptr && !g_source_is_destroyed(stage->wake.get()))
    g_source_set_ready_time(stage->wake.get(), awake ? 0 : -1);
}

void stage_on_batch(std::vector<InfoListed> *batch, gpointer data) {
  auto *stage = static_cast<IndexInfo *>(data);
  // The queue takes ownership of the batch.
  stage->batches.emplace_back(batch);
  stage_wake(stage, true);
}

void stage_on_done(gpointer data) {
  auto *stage = static_cast<IndexInfo *>(data);
  stage->scan_done = true;
  stage_wake(stage, true);
}

bool stage_start(IndexInfo *stage) {
  const char *const *dirs = paths_get()->info_roots;
  if (dirs == nullptr || dirs[0] == nullptr)
    return false;
  stage->scan.reset(info_scan_start(dirs, INFO_STAGE_BATCH, stage_on_batch, stage_on_done, stage));
  return true;
}

// The pointer points into the front batch and is good only until that batch is popped, which
// happens here once next_manual has passed its end. Empty batches are dropped the same way.
InfoListed *stage_front(IndexInfo *stage) {
  while (!stage->batches.empty()) {
    std::vector<InfoListed> &batch = *stage->batches.front();
    if (stage->next_manual < batch.size())
      return &batch[stage->next_manual];
    stage->batches.pop_front();
    stage->next_manual = 0;
  }
  return nullptr;
}

/* Appends the manual's group row, or as many of its nodes as budget
 * allows; answers the rows appended. */
unsigned stage_append(IndexInfo *stage, Hintor *hintor, InfoListed *manual, unsigned budget) {
  // The group row uses a call of its own. With a budget of 1500 and 2000 nodes, the first step
  // appends the group row and 1499 nodes, the next step the other 501.
  if (!stage->in_manual) {
    std::unique_ptr<GdkPixbuf, PixbufUnref> folder(
        index_loaders_icon(hintor, INFO_STAGE_ICON_FOLDER));
    g_autofree char *address = info_address_build(manual->manual.c_str(), nullptr);
    index_store_append_file(hintor->store, &stage->group_row, nullptr, INDEX_KIND_CONTENTS,
                            folder.get(), manual->title.c_str(), nullptr, nullptr, nullptr,
                            address);
    index_store_keep_page_order(hintor->store, &stage->group_row);
    // Copied, since the batch that holds the strings is freed before the list is handed on.
    stage->listed.emplace_back(manual->manual, manual->path);
    stage->in_manual = true;
    return 1;
  }
  unsigned appended = 0;
  for (; appended < budget && stage->next_node < manual->nodes.size(); appended++) {
    const std::string &node = manual->nodes[stage->next_node++];
    if (stage->page_icon == nullptr)
      stage->page_icon.reset(index_loaders_icon(hintor, INFO_STAGE_ICON_PAGE));
    g_autofree char *address = info_address_build(manual->manual.c_str(), node.c_str());
    index_store_append_file(hintor->store, nullptr, &stage->group_row, INDEX_KIND_CONTENTS,
                            stage->page_icon.get(), node.c_str(), nullptr, nullptr, nullptr,
                            address);
  }
  // A manual without nodes ends here with 0 rows appended, yet next_manual moves on, so the loop
  // in index_info_step still advances.
  if (stage->next_node >= manual->nodes.size()) {
    stage->in_manual = false;
    stage->page_icon.reset();
    stage->next_node = 0;
    stage->next_manual++;
  }
  return appended;
}

gboolean stage_dispatch(GSource *, GSourceFunc callback, gpointer data) {
  return callback != nullptr ? callback(data) : G_SOURCE_REMOVE;
}

/* Dispatched by its ready time alone. */
GSourceFuncs STAGE_SOURCE_FUNCS = {nullptr, nullptr, stage_dispatch, nullptr};

} // namespace

extern "C" IndexInfo *index_info_new(void) {
  return new IndexInfo{};
}

extern "C" void index_info_free(IndexInfo *stage) {
  delete stage;
}

extern "C" guint index_info_schedule(IndexInfo *stage, GSourceFunc idle, Hintor *hintor) {
  GSource *source = g_source_new(&STAGE_SOURCE_FUNCS, sizeof(GSource));
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_ready_time(source, 0);
  g_source_set_callback(source, idle, hintor, nullptr);
  g_source_set_name(source, "[hintor] GNU Info manuals");
  guint id = g_source_attach(source, nullptr);
  // The main context took its own reference on attaching; the one from g_source_new passes to the
  // stage.
  stage->wake.reset(source);
  return id;
}

extern "C" gboolean index_info_step(IndexInfo *stage, Hintor *hintor, unsigned budget) {
  if (!stage->started) {
    stage->started = true;
    // Without any Info directory the scan counts as done, so this same call finishes the stage.
    stage->scan_done = !stage_start(stage);
  }
  while (budget > 0) {
    InfoListed *manual = stage_front(stage);
    if (manual == nullptr)
      break;
    budget -= stage_append(stage, hintor, manual, budget);
  }
  if (stage_front(stage) != nullptr)
    return TRUE;
  // Looked at only after the queue is empty, since the scan can be done while batches still wait.
  if (stage->scan_done) {
    stage->scan.reset();
    /* The manuals' own indexes, for the Search tab, once they are listed. */
    index_info_entries_start(hintor, std::move(stage->listed));
    return FALSE;
  }
  stage_wake(stage, false);
  return TRUE;
}

extern "C" gboolean index_info_is_row_file(const char *file) {
  return info_address_is(file);
}
