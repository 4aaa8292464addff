/* Listing the Info manuals: the first file of each, read in a worker
 * thread, its records queued and drained by an idle source of the starting
 * thread's context. */
#include "info_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "info_file.h"
#include "info_manual.h"
#include "roots.h"
#include "base_report.h"

struct _InfoScan {
  std::atomic<int> refs{1};
  GStrv dirs = nullptr;
  guint batch_size = 1;
  InfoScanBatchFunc on_batch = nullptr;
  InfoScanDoneFunc on_done = nullptr;
  gpointer user_data = nullptr;
  GMainContext *context = nullptr;
  GCancellable *cancellable = nullptr;

  std::mutex lock;
  /* Guarded by lock. */
  std::deque<std::vector<InfoListed> *> queue;
  bool worker_done = false;
  bool idle_attached = false;
};

namespace {

/* Directory entries one directory may hold before the rest is passed over. */
constexpr size_t SCAN_MAX_ENTRIES = 100000;

InfoScan *scan_ref(InfoScan *scan) {
  scan->refs.fetch_add(1);
  return scan;
}

void scan_unref(gpointer data) {
  auto *scan = static_cast<InfoScan *>(data);
  if (scan->refs.fetch_sub(1) != 1)
    return;
  for (std::vector<InfoListed> *batch : scan->queue)
    delete batch;
  g_strfreev(scan->dirs);
  g_object_unref(scan->cancellable);
  g_main_context_unref(scan->context);
  delete scan;
}

gboolean scan_on_idle(gpointer data) {
  auto *scan = static_cast<InfoScan *>(data);
  std::vector<InfoListed> *batch = nullptr;
  bool finished = false;
  {
    std::lock_guard<std::mutex> guard(scan->lock);
    if (g_cancellable_is_cancelled(scan->cancellable)) {
      scan->idle_attached = false;
      return G_SOURCE_REMOVE;
    }
    if (!scan->queue.empty()) {
      batch = scan->queue.front();
      scan->queue.pop_front();
    }
    /* The end is told in an iteration of its own, after the last batch. */
    if (batch == nullptr) {
      finished = scan->worker_done;
      scan->idle_attached = false;
    }
  }
  if (batch != nullptr) {
    scan->on_batch(batch, scan->user_data);
    return G_SOURCE_CONTINUE;
  }
  if (finished && scan->on_done != nullptr)
    scan->on_done(scan->user_data);
  return G_SOURCE_REMOVE;
}

/* With the lock held: an idle source will look at the queue. */
void scan_wake(InfoScan *scan) {
  if (scan->idle_attached)
    return;
  scan->idle_attached = true;
  GSource *source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(source, scan_on_idle, scan_ref(scan), scan_unref);
  g_source_set_name(source, "[hintor] Info manuals");
  g_source_attach(source, scan->context);
  g_source_unref(source);
}

struct ScanWorker {
  InfoScan *scan;
  std::vector<InfoListed> *batch;
};

void scan_push(InfoScan *scan, std::vector<InfoListed> *batch) {
  std::lock_guard<std::mutex> guard(scan->lock);
  scan->queue.push_back(batch);
  scan_wake(scan);
}

void scan_take(InfoListed *listed, gpointer data) {
  auto *worker = static_cast<ScanWorker *>(data);
  worker->batch->push_back(std::move(*listed));
  if (worker->batch->size() >= worker->scan->batch_size) {
    scan_push(worker->scan, worker->batch);
    worker->batch = new std::vector<InfoListed>;
  }
}

gpointer scan_worker(gpointer data) {
  auto *scan = static_cast<InfoScan *>(data);
  ScanWorker worker{scan, new std::vector<InfoListed>};
  info_scan_dirs(scan->dirs, scan->cancellable, scan_take, &worker);
  if (!worker.batch->empty())
    scan_push(scan, worker.batch);
  else
    delete worker.batch;
  {
    std::lock_guard<std::mutex> guard(scan->lock);
    scan->worker_done = true;
    scan_wake(scan);
  }
  scan_unref(scan);
  return nullptr;
}

/* The manual names of one directory, by name. */
std::vector<std::string> scan_names(const char *dir) {
  std::set<std::string> names;
  g_autoptr(GDir) listing = g_dir_open(dir, 0, nullptr);
  if (listing == nullptr)
    return {};
  size_t entries = 0;
  while (const char *entry = g_dir_read_name(listing)) {
    if (++entries > SCAN_MAX_ENTRIES)
      break;
    std::string name = info_file_manual_name(entry);
    if (!name.empty())
      names.insert(name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

} // namespace

void info_scan_dirs(const char *const *dirs, GCancellable *cancellable,
                    void (*take)(InfoListed *listed, gpointer data), gpointer data) {
  if (dirs == nullptr)
    return;
  g_autoptr(Roots) roots = roots_new(dirs);
  std::set<std::string> seen;
  for (const char *const *dir = dirs; *dir != nullptr; dir++) {
    if (!roots_check_dir(roots, *dir))
      continue;
    const char *const single[] = {*dir, nullptr};
    for (const std::string &name : scan_names(*dir)) {
      if (g_cancellable_is_cancelled(cancellable))
        return;
      if (seen.count(name) != 0)
        continue;
      g_autofree char *path = info_file_find(roots, single, name.c_str());
      if (path == nullptr)
        continue;
      seen.insert(name);
      InfoManual manual;
      g_autoptr(GError) error = nullptr;
      if (!info_manual_open(&manual, roots, name.c_str(), path, &error)) {
        base_report("%s", error->message);
        continue;
      }
      InfoListed listed{manual.name, manual.title, manual.path, info_manual_node_names(&manual)};
      take(&listed, data);
    }
  }
}

InfoScan *info_scan_start(const char *const *dirs, guint batch_size, InfoScanBatchFunc on_batch,
                          InfoScanDoneFunc on_done, gpointer user_data) {
  auto *scan = new InfoScan;
  scan->dirs = g_strdupv(const_cast<char **>(dirs));
  scan->batch_size = batch_size > 0 ? batch_size : 1;
  scan->on_batch = on_batch;
  scan->on_done = on_done;
  scan->user_data = user_data;
  scan->context = g_main_context_ref_thread_default();
  scan->cancellable = g_cancellable_new();
  GThread *thread = g_thread_new("hintor-info", scan_worker, scan_ref(scan));
  g_thread_unref(thread);
  return scan;
}

void info_scan_free(InfoScan *scan) {
  if (scan == nullptr)
    return;
  g_cancellable_cancel(scan->cancellable);
  scan_unref(scan);
}
