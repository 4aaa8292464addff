/* The one way work goes to a thread and back. A one-shot request with an
 * answer is a GTask run in a thread (GIO's _async/_finish pair). A longer job
 * that hands results back as it goes is a Worker: its function runs on a
 * thread of its own, the items it sends reach the owner's main context one
 * per iteration, and the end comes after the last of them. The owner can
 * cancel it at any time, and worker_free waits for the function to return,
 * so that nothing the job borrowed is in use after it and no callback comes
 * after it. What the job reads is handed in with it (its data), never read
 * from a global that a test may change meanwhile. */
#ifndef HINTOR_WORKER_H
#define HINTOR_WORKER_H

#include <gio/gio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _Worker Worker;

/* Runs on the worker's thread. It sends its results with worker_send and
 * returns soon once worker_cancelled says so: worker_free waits for it. */
typedef void (*WorkerRunFunc)(Worker *worker, gpointer data);
/* Receives one item on the owner's context; the callee owns it. */
typedef void (*WorkerItemFunc)(gpointer item, gpointer user_data);
/* Called once on the owner's context, in an iteration of its own after the
 * last item, when the function has returned; cancelled or not. */
typedef void (*WorkerDoneFunc)(gpointer user_data);

typedef struct _WorkerSpec {
  const char *name; /* the thread's name and its sources' ("hintor-docbase") */
  WorkerRunFunc run;
  /* The job's own record, handed to run; data_free (may be NULL) frees it on
   * the owner's thread once run has returned, in worker_free. */
  gpointer data;
  GDestroyNotify data_free;
  WorkerItemFunc on_item;   /* may be NULL: then items are dropped */
  GDestroyNotify item_free; /* frees items never delivered; may be NULL */
  WorkerDoneFunc on_done;   /* may be NULL */
  gpointer user_data;       /* for on_item and on_done */
  /* The priority of the deliveries; 0 for G_PRIORITY_DEFAULT_IDLE, unless
   * priority_given is set. */
  int priority;
  /* Background work: the thread runs at the lowest CPU priority and the
   * lowest best-effort I/O priority, and yields to everything else. */
  gboolean background;
  /* priority is meant as it is, 0 being G_PRIORITY_DEFAULT: deliveries that
   * go with input events rather than wait for idle time. */
  gboolean priority_given;
} WorkerSetup;

/* Background work on the calling thread: the lowest CPU priority and the
 * lowest best-effort I/O priority (the idle class could wait for ever behind
 * a busy disk), for this thread alone (Linux keeps both per thread). For the
 * threads a background job starts of its own. */
void worker_lower_priority(void);

/* Starts the job on a new thread. The callbacks run on the thread-default
 * main context of the caller, which owns the worker; none runs before this
 * returns. The record is copied. */
Worker *worker_start(const WorkerSetup *setup);

/* On the worker's thread, or on a thread that run started and joins before
 * it returns: queues item for on_item. Items arrive in the order sent, one
 * per main-loop iteration. */
void worker_send(Worker *worker, gpointer item);

/* Whether the owner asked the job to stop (any thread). */
gboolean worker_cancelled(Worker *worker);
/* The job's cancellable, for the GIO calls it makes (borrowed). */
GCancellable *worker_cancellable(Worker *worker);

/* Asks the job to stop; callbacks still come, on_done last. Owner only. */
void worker_cancel(Worker *worker);

/* Waits for the function to return, without asking it to stop. Items not
 * yet delivered and the end still come from the main loop. Owner only. */
void worker_wait(Worker *worker);

/* Whether the function has returned (it may have sent items that are not
 * delivered yet). Owner only. */
gboolean worker_returned(Worker *worker);

/* Cancels the job, waits for its function to return, frees its data and the
 * items not delivered; no callback runs after this. Owner only; NULL is
 * allowed. */
void worker_free(Worker *worker);

#ifdef __cplusplus
}
#endif

#endif
