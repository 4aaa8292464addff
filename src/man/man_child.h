/* Helper programs (mandoc) run bounded: a memory limit, a CPU time limit, no
 * files written, no core dumps, the working directory "/", and death with
 * the program (SIGKILL when the spawning thread ends). Spawned the way
 * posix_spawn does, in the caller's address space with the caller stopped,
 * so that no page tables of a large process are copied. */
#ifndef HINTOR_MAN_CHILD_H
#define HINTOR_MAN_CHILD_H

#include <glib.h>
#include <sys/types.h>

G_BEGIN_DECLS

/* The address space a helper may map: bash(1), the largest page most
 * systems have, needs a few dozen MiB. */
#define MAN_CHILD_MAX_MEMORY (512u << 20)
/* The CPU seconds a helper may use; SIGKILL a second later. */
#define MAN_CHILD_MAX_CPU_SECONDS 10

typedef struct _ManChild {
  pid_t pid;
  int pidfd; /* -1 where the system has none */
} ManChild;

/* Starts program (looked up in $PATH) with argv, its standard input, output
 * and error on the given descriptors (-1 for /dev/null), bounded as above.
 * Spawn from a thread that outlives the child (the main thread, or a worker
 * that waits for it): the child is killed when that thread ends. Answers
 * FALSE with G_SPAWN_ERROR (G_SPAWN_ERROR_NOENT when program is missing). */
gboolean man_child_spawn(const char *program, const char *const *argv, int in_fd, int out_fd,
                         int err_fd, ManChild *child, GError **error);

/* Sends SIGKILL; harmless once the child has ended, even reaped. */
void man_child_kill(const ManChild *child);

/* Waits for the child (blocking) and answers its wait status; closes the
 * pidfd. For children no GLib child watch reaps. */
int man_child_wait(ManChild *child);

/* Closes the pidfd once the child is reaped elsewhere (a child watch). */
void man_child_release(ManChild *child);

G_END_DECLS

#endif
