/* The background reads and writes of a list, one job at a time. */
#include "mark_store.h"

#include <algorithm>
#include <cstdio>
#include <glib/gi18n-lib.h>
#include <memory>
#include <utility>

#include "bookmarks.h"
#include "history.h"
#include "mark_file.h"

namespace {

/* One read-merge-write, shared by the thread that does it and the store
 * that waits for it; the store may go first, and then only drops it. */
struct MarkJob {
  MarkKind kind;
  std::string path;
  std::vector<MarkOp> ops;
  MarkList result;
  std::string error;
  int status = 0;
  GMutex lock;
  GCond cond;
  bool done = false;
  MarkStore *store = nullptr; /* NULL once the store no longer waits */
  MarkJob() {
    g_mutex_init(&lock);
    g_cond_init(&cond);
  }
  ~MarkJob() {
    g_mutex_clear(&lock);
    g_cond_clear(&cond);
  }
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
  std::shared_ptr<MarkJob> running;
  std::vector<MarkWatch> watches;
  bool failed_told = false;
  GMainContext *context = nullptr;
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

/* The job is over: its list, with the changes made meanwhile, is the list. */
void mark_store_finish(MarkStore *store, MarkJob *job) {
  /* Its idle, should it still come, finds nobody to tell. */
  g_mutex_lock(&job->lock);
  job->store = nullptr;
  g_mutex_unlock(&job->lock);
  std::shared_ptr<MarkJob> keep = std::move(store->running);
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
  mark_store_notify(store);
}

gboolean mark_store_on_done(gpointer data) {
  auto *held = static_cast<std::shared_ptr<MarkJob> *>(data);
  MarkJob *job = held->get();
  g_mutex_lock(&job->lock);
  MarkStore *store = job->store;
  g_mutex_unlock(&job->lock);
  if (store != nullptr)
    mark_store_finish(store, job);
  return G_SOURCE_REMOVE;
}

void mark_store_free_held(gpointer data) {
  delete static_cast<std::shared_ptr<MarkJob> *>(data);
}

gpointer mark_store_work(gpointer data) {
  auto *held = static_cast<std::shared_ptr<MarkJob> *>(data);
  MarkJob *job = held->get();
  job->status = mark_file_update(job->path.c_str(), job->kind, job->ops, &job->result, &job->error);
  g_mutex_lock(&job->lock);
  job->done = true;
  GMainContext *context = nullptr;
  if (job->store != nullptr)
    context = job->store->context;
  g_cond_broadcast(&job->cond);
  /* The answer goes through the main loop, as an idle: never run here. */
  if (context != nullptr) {
    GSource *source = g_idle_source_new();
    g_source_set_callback(source, mark_store_on_done, new std::shared_ptr<MarkJob>(*held),
                          mark_store_free_held);
    g_source_attach(source, context);
    g_source_unref(source);
  }
  g_mutex_unlock(&job->lock);
  delete held;
  return nullptr;
}

void mark_store_start(MarkStore *store) {
  auto job = std::make_shared<MarkJob>();
  job->kind = store->kind;
  job->path = store->path;
  job->ops = std::move(store->pending);
  store->pending.clear();
  job->store = store;
  store->running = job;
  GThread *thread =
      g_thread_new("hintor-marks", mark_store_work, new std::shared_ptr<MarkJob>(job));
  g_thread_unref(thread);
}

/* Waits for the running job and takes its result now. */
void mark_store_wait(MarkStore *store) {
  std::shared_ptr<MarkJob> job = store->running;
  if (job == nullptr)
    return;
  g_mutex_lock(&job->lock);
  while (!job->done)
    g_cond_wait(&job->cond, &job->lock);
  g_mutex_unlock(&job->lock);
  /* Its idle finds it no longer running and does nothing. */
  mark_store_finish(store, job.get());
}

} // namespace

MarkStore *mark_store_new(MarkKind kind, const char *path) {
  auto *store = new MarkStore;
  store->kind = kind;
  store->path = path;
  store->context = g_main_context_ref_thread_default();
  mark_store_start(store);
  return store;
}

void mark_store_free(MarkStore *store) {
  if (store == nullptr)
    return;
  store->watches.clear();
  mark_store_flush(store);
  g_main_context_unref(store->context);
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
    std::shared_ptr<MarkJob> job = store->running;
    mark_store_wait(store);
    if (job->status != 0)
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
