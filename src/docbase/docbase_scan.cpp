/* The scan on a worker (worker.h): the reader sends batches, which reach the
 * starting thread's context one per main-loop iteration, so that the
 * receiver is never handed more than a bounded amount at once. */
#include "docbase.h"
#include "docbase_reader.h"
#include "worker.h"

// Runs docbase_reader_run on a worker and hands the package records on in arrays, through
// on_batch, with on_done for the end. docbase_scan_start gives the worker a ScanJob holding its
// own copy of the places; scan_run fills and sends batches from it, and scan_on_batch and
// scan_on_done turn the worker's user data back into the DocbaseScan to reach the caller's
// functions. The caller ends the scan with docbase_scan_free.
struct _DocbaseScan {
  Worker *worker = nullptr;
  DocbaseBatchFunc on_batch = nullptr;
  DocbaseDoneFunc on_done = nullptr;
  gpointer user_data = nullptr;
};

namespace {

/* What the worker reads: its own copy of the places. */
struct ScanJob {
  DocbaseConfig config;
  guint batch_size = 1;
};

GPtrArray *scan_batch_new() {
  return g_ptr_array_new_with_free_func(reinterpret_cast<GDestroyNotify>(docbase_package_free));
}

void scan_run(Worker *worker, gpointer data) {
  auto *job = static_cast<ScanJob *>(data);
  DocbaseReader reader;
  docbase_reader_init(&reader, job->config, worker_cancellable(worker), false);
  GPtrArray *batch = scan_batch_new();
  guint pages = 0;
  auto flush = [&]() {
    worker_send(worker, batch);
    batch = scan_batch_new();
    pages = 0;
  };
  docbase_reader_run(&reader, [&](DocbasePackage *package) {
    // A package that would take a started batch past the page limit goes into the next one.
    // Packages are not split, so one larger than the limit travels whole, in a batch by itself.
    if (batch->len > 0 && pages + package->pages->len > DOCBASE_BATCH_MAX_PAGES)
      flush();
    g_ptr_array_add(batch, package);
    pages += package->pages->len;
    if (batch->len >= job->batch_size || pages >= DOCBASE_BATCH_MAX_PAGES)
      flush();
  });
  if (batch->len > 0)
    flush();
  // flush puts a new array in place of the one it sends, so an empty array is left here to
  // release.
  g_ptr_array_unref(batch);
}

void scan_job_free(gpointer data) {
  delete static_cast<ScanJob *>(data);
}

void scan_batch_free(gpointer data) {
  g_ptr_array_unref(static_cast<GPtrArray *>(data));
}

void scan_on_batch(gpointer item, gpointer data) {
  auto *scan = static_cast<DocbaseScan *>(data);
  scan->on_batch(static_cast<GPtrArray *>(item), scan->user_data);
}

void scan_on_done(gpointer data) {
  auto *scan = static_cast<DocbaseScan *>(data);
  // on_done may be NULL; on_batch is called without a test, so it must be given.
  if (scan->on_done != nullptr)
    scan->on_done(scan->user_data);
}

} // namespace

extern "C" DocbaseScan *docbase_scan_start(const DocbaseOptions *options, guint batch_size,
                                           DocbaseBatchFunc on_batch, DocbaseDoneFunc on_done,
                                           gpointer user_data) {
  auto *scan = new DocbaseScan;
  scan->on_batch = on_batch;
  scan->on_done = on_done;
  scan->user_data = user_data;
  auto *job = new ScanJob;
  job->config = docbase_config_from(options);
  job->batch_size = batch_size > 0 ? batch_size : 1;
  WorkerSetup setup{};
  setup.name = "hintor-docbase";
  setup.run = scan_run;
  setup.data = job;
  setup.data_free = scan_job_free;
  setup.on_item = scan_on_batch;
  setup.item_free = scan_batch_free;
  setup.on_done = scan_on_done;
  setup.user_data = scan;
  scan->worker = worker_start(&setup);
  return scan;
}

extern "C" void docbase_scan_free(DocbaseScan *scan) {
  if (scan == nullptr)
    return;
  // The worker goes first, because its callbacks use scan as their user data.
  worker_free(scan->worker);
  delete scan;
}
