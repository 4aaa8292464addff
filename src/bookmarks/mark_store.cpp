/* The background reads and writes of a list, one job at a time, each on a
 * worker (worker.h). */
#include "mark_store.h"

#include <algorithm>
#include <cstdio>
#include <glib/gi18n-lib.h>
#include <utility>

#include "bookmarks.h"
#include "history.h"
#include "mark_file.h"
#include "worker.h"

namespace {

/* One read-merge-write: the worker's data, its result read by the store
 * once the worker's function has returned. */
struct MarkJob {
  MarkKind kind;
  std::string path;
  std::vector<MarkOp> ops;
  MarkList result;
  std::string error;
  int status = 0;
};

struct MarkWatch {
  MarkStoreChanged changed;
  gpointer data;
};

} // namespace

struct MarkStore {
  MarkKind kind;
  std::string path;
  MarkList list;
  bool loaded = false;
  std::vector<MarkOp> pending; /* made since the running job started */
  Worker *running = nullptr;
  MarkJob *job = nullptr; /* the running worker's data */
  std::vector<MarkWatch> watches;
  bool failed_told = false;
};

namespace {

void mark_store_start(MarkStore *store);

void mark_store_notify(MarkStore *store) {
  /* A watcher may unwatch while told. */
  std::vector<MarkWatch> watches = store->watches;
  for (const MarkWatch &watch : watches)
    watch.changed(watch.data);
}

void mark_store_apply_local(MarkStore *store, const MarkOp &op) {
  if (store->kind == MARK_BOOKMARKS)
    bookmarks_apply(store->list, op);
  else
    history_apply(store->list, op);
}

/* The job is over: its list, with the changes made meanwhile, is the list.
 * Its worker goes at the end, and with it its end, should that still be to
 * come. */
int mark_store_finish(MarkStore *store) {
  Worker *worker = store->running;
  MarkJob *job = store->job;
  store->running = nullptr;
  store->job = nullptr;
  if (job->status != 0) {
    /* Told once until a write goes through again. */
    if (!store->failed_told) {
      g_autofree char *line = g_strdup_printf(
          /* TRANSLATORS: a file and why it could not be written. */
          _("cannot write %s: %s; the last changes are kept only while the program runs"),
          store->path.c_str(), job->error.c_str());
      g_autofree char *text = g_strdup_printf("hintor: %s\n", line);
      fputs(text, stderr);
      store->failed_told = true;
    }
    /* Kept, and tried again with the next change. */
    store->pending.insert(store->pending.begin(), job->ops.begin(), job->ops.end());
  } else {
    store->failed_told = false;
  }
  store->list = std::move(job->result);
  for (const MarkOp &op : store->pending)
    mark_store_apply_local(store, op);
  if (store->kind == MARK_HISTORY)
    history_prune(store->list, g_get_real_time() / G_USEC_PER_SEC);
  store->loaded = true;
  if (job->status == 0 && !store->pending.empty())
    mark_store_start(store);
  int status = job->status;
  worker_free(worker);
  mark_store_notify(store);
  return status;
}

/* The answer goes through the main loop, never run on the worker. */
void mark_store_on_done(gpointer data) {
  mark_store_finish(static_cast<MarkStore *>(data));
}

void mark_store_work(Worker *, gpointer data) {
  auto *job = static_cast<MarkJob *>(data);
  job->status = mark_file_update(job->path.c_str(), job->kind, job->ops, &job->result, &job->error);
}

void mark_store_job_free(gpointer data) {
  delete static_cast<MarkJob *>(data);
}

void mark_store_start(MarkStore *store) {
  auto *job = new MarkJob;
  job->kind = store->kind;
  job->path = store->path;
  job->ops = std::move(store->pending);
  store->pending.clear();
  WorkerSetup setup{};
  setup.name = "hintor-marks";
  setup.run = mark_store_work;
  setup.data = job;
  setup.data_free = mark_store_job_free;
  setup.on_done = mark_store_on_done;
  setup.user_data = store;
  store->job = job;
  store->running = worker_start(&setup);
}

/* Waits for the running job and takes its result now; answers its status. */
int mark_store_wait(MarkStore *store) {
  if (store->running == nullptr)
    return 0;
  worker_wait(store->running);
  return mark_store_finish(store);
}

} // namespace

MarkStore *mark_store_new(MarkKind kind, const char *path) {
  auto *store = new MarkStore;
  store->kind = kind;
  store->path = path;
  mark_store_start(store);
  return store;
}

void mark_store_free(MarkStore *store) {
  if (store == nullptr)
    return;
  store->watches.clear();
  mark_store_flush(store);
  delete store;
}

MarkKind mark_store_kind(const MarkStore *store) {
  return store->kind;
}

const MarkList &mark_store_list(const MarkStore *store) {
  return store->list;
}

bool mark_store_loaded(const MarkStore *store) {
  return store->loaded;
}

void mark_store_apply(MarkStore *store, const MarkOp &op) {
  mark_store_apply_local(store, op);
  store->pending.push_back(op);
  if (store->running == nullptr)
    mark_store_start(store);
  mark_store_notify(store);
}

void mark_store_flush(MarkStore *store) {
  /* A failed write keeps its changes pending: one more try, no more. */
  int failures = 0;
  for (;;) {
    if (store->running == nullptr) {
      if (store->pending.empty() || failures >= 2)
        return;
      mark_store_start(store);
    }
    if (mark_store_wait(store) != 0)
      failures++;
  }
}

void mark_store_watch(MarkStore *store, MarkStoreChanged changed, gpointer data) {
  store->watches.push_back({changed, data});
}

void mark_store_unwatch(MarkStore *store, MarkStoreChanged changed, gpointer data) {
  auto &w = store->watches;
  w.erase(
      std::remove_if(w.begin(), w.end(),
                     [&](const MarkWatch &x) { return x.changed == changed && x.data == data; }),
      w.end());
}
