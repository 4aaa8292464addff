/* Listing the Info manuals: the first file of each, read by a worker
 * (worker.h) that hands its records over in batches. */
#include "info_scan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "info_file.h"
#include "info_manual.h"
#include "roots.h"
#include "base_report.h"
#include "worker.h"

// Finds the manuals in a list of directories and passes on a record of each one that opens, singly
// from info_scan_dirs or in batches through a worker. info_scan_start gives the worker its own
// copy of the directories; scan_run then calls info_scan_dirs with scan_take, which gathers
// records and sends each full batch. Batches and the end of the scan reach the caller through
// on_batch and on_done. An InfoScan must outlive its worker, since both callbacks go through it.
struct _InfoScan {
  Worker *worker = nullptr;
  InfoScanBatchFunc on_batch = nullptr;
  InfoScanDoneFunc on_done = nullptr;
  gpointer user_data = nullptr;
};

namespace {

/* Directory entries one directory may hold before the rest is passed over. */
constexpr size_t SCAN_MAX_ENTRIES = 100000;

/* What the worker reads: its own copy of the directories. */
struct ScanJob {
  GStrv dirs = nullptr;
  guint batch_size = 1;
};

struct ScanWorker {
  Worker *worker;
  guint batch_size;
  std::vector<InfoListed> *batch;
};

void scan_take(InfoListed *listed, gpointer data) {
  auto *worker = static_cast<ScanWorker *>(data);
  worker->batch->push_back(std::move(*listed));
  if (worker->batch->size() >= worker->batch_size) {
    worker_send(worker->worker, worker->batch);
    // The sent vector is the worker's from here on, so the next records need a new one.
    worker->batch = new std::vector<InfoListed>;
  }
}

void scan_run(Worker *worker, gpointer data) {
  auto *job = static_cast<ScanJob *>(data);
  ScanWorker taker{worker, job->batch_size, new std::vector<InfoListed>};
  info_scan_dirs(job->dirs, worker_cancellable(worker), scan_take, &taker);
  // Sends what is left over: with a batch size of 10, 25 manuals go out as 10, 10 and 5. An empty
  // vector is not sent, so it is deleted here.
  if (!taker.batch->empty())
    worker_send(worker, taker.batch);
  else
    delete taker.batch;
}

void scan_job_free(gpointer data) {
  auto *job = static_cast<ScanJob *>(data);
  g_strfreev(job->dirs);
  delete job;
}

void scan_batch_free(gpointer data) {
  delete static_cast<std::vector<InfoListed> *>(data);
}

void scan_on_batch(gpointer item, gpointer data) {
  auto *scan = static_cast<InfoScan *>(data);
  scan->on_batch(static_cast<std::vector<InfoListed> *>(item), scan->user_data);
}

void scan_on_done(gpointer data) {
  auto *scan = static_cast<InfoScan *>(data);
  // on_done may be null, whereas on_batch is called unchecked and must be given.
  if (scan->on_done != nullptr)
    scan->on_done(scan->user_data);
}

/* The manual names of one directory, by name. */
std::vector<std::string> scan_names(const char *dir) {
  // The set sorts the names and merges entries that give the same manual name.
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
    // A list of this one directory, so that the search is confined to the directory being listed.
    const char *const single[] = {*dir, nullptr};
    for (const std::string &name : scan_names(*dir)) {
      // Cancelling takes effect between two manuals; records already taken stay, and scan_run
      // still sends them.
      if (g_cancellable_is_cancelled(cancellable))
        return;
      if (seen.count(name) != 0)
        continue;
      g_autofree char *path = info_file_find(roots, single, name.c_str());
      if (path == nullptr)
        continue;
      // Marked before opening, so a manual that fails to open is reported once and the same name
      // in a later directory is passed over. A name with no path is not marked and can still be
      // found there.
      seen.insert(name);
      InfoManual manual;
      g_autoptr(GError) error = nullptr;
      if (!info_manual_open(&manual, roots, name.c_str(), path, &error)) {
        base_report("%s", error->message);
        continue;
      }
      InfoListed listed{manual.name, manual.title, manual.path, info_manual_node_names(&manual)};
      // The record is a local: take may move from it, as scan_take does, but must not keep the
      // pointer.
      take(&listed, data);
    }
  }
}

InfoScan *info_scan_start(const char *const *dirs, guint batch_size, InfoScanBatchFunc on_batch,
                          InfoScanDoneFunc on_done, gpointer user_data) {
  auto *scan = new InfoScan;
  scan->on_batch = on_batch;
  scan->on_done = on_done;
  scan->user_data = user_data;
  auto *job = new ScanJob;
  job->dirs = g_strdupv(const_cast<char **>(dirs));
  job->batch_size = batch_size > 0 ? batch_size : 1;
  WorkerSetup setup{};
  setup.name = "hintor-info";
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

void info_scan_free(InfoScan *scan) {
  if (scan == nullptr)
    return;
  // The worker goes first, as its callbacks still point to scan.
  worker_free(scan->worker);
  delete scan;
}
