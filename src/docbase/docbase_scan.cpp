/* The scan in a worker thread: the reader fills a queue of batches, and one
 * idle source of the starting thread's context drains it, one batch per
 * main-loop iteration, so that the receiver is never handed more than a
 * bounded amount at once. */
#include <atomic>
#include <deque>
#include <mutex>

#include "docbase.h"
#include "docbase_reader.h"

struct _DocbaseScan {
  std::atomic<int> refs{1};
  DocbaseConfig config;
  guint batch_size = 1;
  DocbaseBatchFunc on_batch = nullptr;
  DocbaseDoneFunc on_done = nullptr;
  gpointer user_data = nullptr;
  GMainContext *context = nullptr;
  /* Cancelled by docbase_scan_free: the worker stops, and the idle source
   * calls nothing more. */
  GCancellable *cancellable = nullptr;

  std::mutex lock;
  /* Guarded by lock. */
  std::deque<GPtrArray *> queue;
  bool worker_done = false;
  bool idle_attached = false;
};

namespace {

DocbaseScan *scan_ref(DocbaseScan *scan) {
  scan->refs.fetch_add(1);
  return scan;
}

void scan_unref(gpointer data) {
  auto *scan = static_cast<DocbaseScan *>(data);
  if (scan->refs.fetch_sub(1) != 1)
    return;
  for (GPtrArray *batch : scan->queue)
    g_ptr_array_unref(batch);
  g_object_unref(scan->cancellable);
  g_main_context_unref(scan->context);
  delete scan;
}

gboolean scan_on_idle(gpointer data) {
  auto *scan = static_cast<DocbaseScan *>(data);
  GPtrArray *batch = nullptr;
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
    /* Done is told in an iteration of its own, after the last batch. */
    if (batch == nullptr && scan->worker_done)
      finished = true;
    if (batch == nullptr)
      scan->idle_attached = false;
  }
  if (batch != nullptr) {
    scan->on_batch(batch, scan->user_data);
    return G_SOURCE_CONTINUE;
  }
  if (finished && scan->on_done != nullptr)
    scan->on_done(scan->user_data);
  return G_SOURCE_REMOVE;
}

/* Called with the lock held: makes sure an idle source will look at the
 * queue. */
void scan_wake(DocbaseScan *scan) {
  if (scan->idle_attached)
    return;
  scan->idle_attached = true;
  GSource *source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(source, scan_on_idle, scan_ref(scan), scan_unref);
  g_source_set_name(source, "[hintor] docbase batches");
  g_source_attach(source, scan->context);
  g_source_unref(source);
}

void scan_push(DocbaseScan *scan, GPtrArray *batch) {
  std::lock_guard<std::mutex> guard(scan->lock);
  scan->queue.push_back(batch);
  scan_wake(scan);
}

GPtrArray *scan_batch_new() {
  return g_ptr_array_new_with_free_func(reinterpret_cast<GDestroyNotify>(docbase_package_free));
}

gpointer scan_worker(gpointer data) {
  auto *scan = static_cast<DocbaseScan *>(data);
  DocbaseReader reader;
  docbase_reader_init(&reader, scan->config, scan->cancellable, false);
  GPtrArray *batch = scan_batch_new();
  guint pages = 0;
  auto flush = [&]() {
    scan_push(scan, batch);
    batch = scan_batch_new();
    pages = 0;
  };
  docbase_reader_run(&reader, [&](DocbasePackage *package) {
    if (batch->len > 0 && pages + package->pages->len > DOCBASE_BATCH_MAX_PAGES)
      flush();
    g_ptr_array_add(batch, package);
    pages += package->pages->len;
    if (batch->len >= scan->batch_size || pages >= DOCBASE_BATCH_MAX_PAGES)
      flush();
  });
  if (batch->len > 0)
    flush();
  g_ptr_array_unref(batch);
  {
    std::lock_guard<std::mutex> guard(scan->lock);
    scan->worker_done = true;
    scan_wake(scan);
  }
  scan_unref(scan);
  return nullptr;
}

} // namespace

extern "C" DocbaseScan *docbase_scan_start(const DocbaseOptions *options, guint batch_size,
                                           DocbaseBatchFunc on_batch, DocbaseDoneFunc on_done,
                                           gpointer user_data) {
  auto *scan = new DocbaseScan;
  scan->config = docbase_config_from(options);
  scan->batch_size = batch_size > 0 ? batch_size : 1;
  scan->on_batch = on_batch;
  scan->on_done = on_done;
  scan->user_data = user_data;
  scan->context = g_main_context_ref_thread_default();
  scan->cancellable = g_cancellable_new();
  GThread *thread = g_thread_new("hintor-docbase", scan_worker, scan_ref(scan));
  g_thread_unref(thread);
  return scan;
}

extern "C" void docbase_scan_free(DocbaseScan *scan) {
  if (scan == nullptr)
    return;
  g_cancellable_cancel(scan->cancellable);
  scan_unref(scan);
}
