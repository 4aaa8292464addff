/* A job on a thread of its own, its items queued under a lock and drained by
 * one idle source of the owner's context, its end told through a GTask that
 * the thread returns. The thread is joined, never left behind. The queue's
 * lock is a pthread mutex so that thread checkers see the hand-over. */
#include "worker.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct _Worker {
  std::atomic<int> refs{1};
  WorkerSetup setup{};
  std::string name;
  GMainContext *context = nullptr;
  GCancellable *cancellable = nullptr;
  GThread *thread = nullptr; /* owner only; NULL once joined */
  bool freed = false;        /* owner only: no callback runs any more */
  bool done_told = false;    /* owner only */

  std::mutex lock;
  /* Guarded by lock. */
  std::deque<gpointer> items;
  GSource *idle = nullptr; /* the source that drains items, while attached */
  bool returned = false;   /* run has returned */
  bool ended = false;      /* the GTask's callback came: the end may be told */
};

namespace {

Worker *worker_ref(Worker *worker) {
  worker->refs.fetch_add(1, std::memory_order_relaxed);
  return worker;
}

void worker_unref(gpointer data) {
  auto *worker = static_cast<Worker *>(data);
  if (worker->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  for (gpointer item : worker->items)
    if (worker->setup.item_free != nullptr)
      worker->setup.item_free(item);
  g_object_unref(worker->cancellable);
  g_main_context_unref(worker->context);
  delete worker;
}

/* Owner only: tells the end once, unless the owner let go. */
void worker_tell_done(Worker *worker) {
  if (worker->freed || worker->done_told)
    return;
  worker->done_told = true;
  if (worker->setup.on_done != nullptr)
    worker->setup.on_done(worker->setup.user_data);
}

gboolean worker_on_idle(gpointer data) {
  auto *worker = static_cast<Worker *>(data);
  gpointer item = nullptr;
  bool have = false, ended = false;
  {
    std::lock_guard<std::mutex> guard(worker->lock);
    if (worker->freed) {
      worker->idle = nullptr;
      return G_SOURCE_REMOVE;
    }
    if (!worker->items.empty()) {
      item = worker->items.front();
      worker->items.pop_front();
      have = true;
    } else {
      worker->idle = nullptr;
      ended = worker->ended;
    }
  }
  if (have) {
    if (worker->setup.on_item != nullptr)
      worker->setup.on_item(item, worker->setup.user_data);
    else if (worker->setup.item_free != nullptr)
      worker->setup.item_free(item);
    return G_SOURCE_CONTINUE;
  }
  /* The end in an iteration of its own, after the last item. */
  if (ended)
    worker_tell_done(worker);
  return G_SOURCE_REMOVE;
}

/* With the lock held: an idle source will look at the queue. */
void worker_wake(Worker *worker) {
  if (worker->idle != nullptr)
    return;
  GSource *source = g_idle_source_new();
  g_source_set_priority(source, worker->setup.priority != 0 || worker->setup.priority_given
                                    ? worker->setup.priority
                                    : G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(source, worker_on_idle, worker_ref(worker), worker_unref);
  g_source_set_name(source, worker->name.c_str());
  worker->idle = source;
  g_source_attach(source, worker->context);
  g_source_unref(source);
}

/* The GTask's answer, on the owner's context: the function has returned. */
void worker_on_returned(GObject *, GAsyncResult *result, gpointer) {
  auto *worker = static_cast<Worker *>(g_task_get_task_data(G_TASK(result)));
  bool pending = false;
  {
    std::lock_guard<std::mutex> guard(worker->lock);
    worker->ended = true;
    pending = worker->idle != nullptr;
  }
  if (!pending)
    worker_tell_done(worker);
}

struct WorkerStart {
  Worker *worker;
  GTask *task;
};

gpointer worker_thread(gpointer data) {
  auto *start = static_cast<WorkerStart *>(data);
  Worker *worker = start->worker;
  GTask *task = start->task;
  delete start;
  if (worker->setup.background)
    worker_lower_priority();
  worker->setup.run(worker, worker->setup.data);
  {
    std::lock_guard<std::mutex> guard(worker->lock);
    worker->returned = true;
  }
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
  worker_unref(worker);
  return nullptr;
}

} // namespace

extern "C" void worker_lower_priority(void) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#ifdef SYS_ioprio_set
  const int IOPRIO_WHO_PROCESS = 1, IOPRIO_CLASS_BE = 2, IOPRIO_CLASS_SHIFT = 13;
  const int IOPRIO_LOWEST = 7;
  syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0,
          (IOPRIO_CLASS_BE << IOPRIO_CLASS_SHIFT) | IOPRIO_LOWEST);
#endif
}

extern "C" Worker *worker_start(const WorkerSetup *setup) {
  g_return_val_if_fail(setup != nullptr && setup->run != nullptr, nullptr);
  auto *worker = new Worker;
  worker->setup = *setup;
  worker->name = setup->name != nullptr ? setup->name : "hintor-worker";
  worker->setup.name = worker->name.c_str();
  worker->context = g_main_context_ref_thread_default();
  worker->cancellable = g_cancellable_new();
  /* The task answers on the caller's thread-default context; it holds the
   * worker until then. It has no name: GLib would read the name on the
   * worker's thread as it returns, ordered before the owner frees it by a
   * lock of GLib's that thread checkers cannot see. */
  GTask *task = g_task_new(nullptr, nullptr, worker_on_returned, nullptr);
  g_task_set_task_data(task, worker_ref(worker), worker_unref);
  auto *start = new WorkerStart{worker_ref(worker), task};
  worker->thread = g_thread_new(worker->name.c_str(), worker_thread, start);
  return worker;
}

extern "C" void worker_send(Worker *worker, gpointer item) {
  std::lock_guard<std::mutex> guard(worker->lock);
  worker->items.push_back(item);
  worker_wake(worker);
}

extern "C" gboolean worker_cancelled(Worker *worker) {
  return g_cancellable_is_cancelled(worker->cancellable);
}

extern "C" GCancellable *worker_cancellable(Worker *worker) {
  return worker->cancellable;
}

extern "C" void worker_cancel(Worker *worker) {
  g_cancellable_cancel(worker->cancellable);
}

extern "C" void worker_wait(Worker *worker) {
  if (worker->thread == nullptr)
    return;
  g_thread_join(worker->thread);
  worker->thread = nullptr;
}

extern "C" gboolean worker_returned(Worker *worker) {
  std::lock_guard<std::mutex> guard(worker->lock);
  return worker->returned;
}

extern "C" void worker_free(Worker *worker) {
  if (worker == nullptr)
    return;
  worker->freed = true;
  g_cancellable_cancel(worker->cancellable);
  worker_wait(worker);
  std::deque<gpointer> left;
  GSource *idle = nullptr;
  {
    std::lock_guard<std::mutex> guard(worker->lock);
    left.swap(worker->items);
    idle = worker->idle;
    if (idle != nullptr)
      g_source_ref(idle);
    worker->idle = nullptr;
  }
  if (idle != nullptr) {
    g_source_destroy(idle);
    g_source_unref(idle);
  }
  for (gpointer item : left)
    if (worker->setup.item_free != nullptr)
      worker->setup.item_free(item);
  if (worker->setup.data_free != nullptr)
    worker->setup.data_free(worker->setup.data);
  worker_unref(worker);
}
