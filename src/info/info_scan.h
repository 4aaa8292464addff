/* The listing of the Info manuals installed: every directory's manuals,
 * each read only as far as its first file (directory entries, tag table,
 * indirect table), in a worker thread that hands its records over in
 * batches. */
#ifndef HINTOR_INFO_SCAN_H
#define HINTOR_INFO_SCAN_H

#include <gio/gio.h>
#include <string>
#include <vector>

/* One manual as the Contents tab lists it. */
struct InfoListed {
  std::string manual;             /* its name, as addresses give it */
  std::string title;              /* its directory entry's title, else its name */
  std::string path;               /* its first file */
  std::vector<std::string> nodes; /* its nodes, top first, in menu order */
};

/* Calls take for each manual of the directories, in order: a directory's
 * manuals by name, a manual found in an earlier directory left out. A
 * manual that cannot be read gets one "hintor: " line on standard error and
 * is left out. Stops early when cancellable is cancelled. */
void info_scan_dirs(const char *const *dirs, GCancellable *cancellable,
                    void (*take)(InfoListed *listed, gpointer data), gpointer data);

typedef struct _InfoScan InfoScan;

/* Receives one batch of at most batch_size manuals, whose records the
 * callee takes over (delete). */
typedef void (*InfoScanBatchFunc)(std::vector<InfoListed> *batch, gpointer user_data);
/* Called once, after the last batch. */
typedef void (*InfoScanDoneFunc)(gpointer user_data);

/* Starts the listing in a worker thread; the batches and the end reach the
 * thread-default main context of the caller, one batch per iteration, at
 * default idle priority. No callback runs before this returns. */
InfoScan *info_scan_start(const char *const *dirs, guint batch_size, InfoScanBatchFunc on_batch,
                          InfoScanDoneFunc on_done, gpointer user_data);
/* Stops the scan, waits for the worker (a manual at most) and releases it:
 * no callback runs after this. NULL is allowed. Call on the starting
 * thread. */
void info_scan_free(InfoScan *scan);

#endif
