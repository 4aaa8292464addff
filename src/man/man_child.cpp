/* Bounded helper processes. The child shares the caller's memory until it
 * calls execve, as in posix_spawn, so it makes raw system calls only: no
 * allocation, no locks, no sanitizer interceptors. */
#include "man_child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr size_t CHILD_STACK_BYTES = 64 * 1024;

/* The kernel's own sigaction record, for rt_sigaction. */
struct ChildKernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

struct ChildPlan {
  const char *path;
  char *const *argv;
  char *const *envp;
  int fds[3];
  pid_t parent;
  sigset_t mask; /* the caller's signal mask, restored before execve */
  int error;     /* errno of a failure in the child, seen once it is gone */
};

__attribute__((no_sanitize("address", "undefined"))) void child_fail(ChildPlan *plan, int error) {
  plan->error = error;
  syscall(SYS_exit, 127);
}

__attribute__((no_sanitize("address", "undefined"))) bool child_limit(int resource, rlim_t soft,
                                                                      rlim_t hard) {
  struct rlimit limit = {soft, hard};
  return syscall(SYS_prlimit64, 0, resource, &limit, nullptr) == 0;
}

__attribute__((no_sanitize("address", "undefined"))) int child_main(void *data) {
  auto *plan = static_cast<ChildPlan *>(data);
  /* Handlers of the caller would run on its memory: back to the default,
   * ignored signals kept ignored. */
  for (int sig = 1; sig < 65; sig++) {
    ChildKernelAction old = {};
    if (sig == SIGKILL || sig == SIGSTOP ||
        syscall(SYS_rt_sigaction, sig, nullptr, &old, sizeof old.mask) != 0 ||
        old.handler == SIG_IGN || old.handler == SIG_DFL)
      continue;
    ChildKernelAction fresh = {};
    fresh.handler = SIG_DFL;
    syscall(SYS_rt_sigaction, sig, &fresh, nullptr, sizeof fresh.mask);
  }
  if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
    child_fail(plan, errno);
  /* The caller may have died before the request above took hold. */
  if (syscall(SYS_getppid) != plan->parent)
    syscall(SYS_exit, 127);
  if (!child_limit(RLIMIT_AS, MAN_CHILD_MAX_MEMORY, MAN_CHILD_MAX_MEMORY) ||
      !child_limit(RLIMIT_CPU, MAN_CHILD_MAX_CPU_SECONDS, MAN_CHILD_MAX_CPU_SECONDS + 1) ||
      !child_limit(RLIMIT_FSIZE, 0, 0) || !child_limit(RLIMIT_CORE, 0, 0))
    child_fail(plan, errno);
  for (int target = 0; target < 3; target++) {
    int fd = plan->fds[target];
    if (fd < 0)
      fd = int(syscall(SYS_openat, AT_FDCWD, "/dev/null",
                       (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
    if (fd < 0)
      child_fail(plan, errno);
    if (fd == target) {
      if (syscall(SYS_fcntl, fd, F_SETFD, 0) != 0)
        child_fail(plan, errno);
    } else if (syscall(SYS_dup3, fd, target, 0) < 0) {
      child_fail(plan, errno);
    }
  }
  if (syscall(SYS_chdir, "/") != 0)
    child_fail(plan, errno);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &plan->mask, nullptr, sizeof(unsigned long));
  syscall(SYS_execve, plan->path, plan->argv, plan->envp);
  child_fail(plan, errno);
  return 127;
}

} // namespace

extern "C" gboolean man_child_spawn(const char *program, const char *const *argv, int in_fd,
                                    int out_fd, int err_fd, ManChild *child, GError **error) {
  child->pid = -1;
  child->pidfd = -1;
  g_autofree char *path = g_find_program_in_path(program);
  if (path == nullptr) {
    g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, "%s: %s", program, g_strerror(ENOENT));
    return FALSE;
  }
  /* Descriptors 0 to 2 are the program's own: a descriptor given there
   * would be overwritten by another before its turn. */
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0 && fd < 3) {
      g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_INVAL, "%s: %s", program, g_strerror(EBADF));
      return FALSE;
    }
  void *stack = mmap(nullptr, CHILD_STACK_BYTES, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    int saved = errno;
    g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOMEM, "%s: %s", program, g_strerror(saved));
    return FALSE;
  }
  ChildPlan plan = {};
  plan.path = path;
  plan.argv = const_cast<char *const *>(argv);
  plan.envp = environ;
  plan.fds[0] = in_fd;
  plan.fds[1] = out_fd;
  plan.fds[2] = err_fd;
  plan.parent = getpid();
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &plan.mask);
  pid_t pid = clone(child_main, static_cast<char *>(stack) + CHILD_STACK_BYTES,
                    CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  munmap(stack, CHILD_STACK_BYTES);
  if (pid < 0 || plan.error != 0) {
    int saved = pid < 0 ? clone_error : plan.error;
    if (pid > 0)
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    g_set_error(error, G_SPAWN_ERROR,
                saved == ENOENT   ? G_SPAWN_ERROR_NOENT
                : saved == EACCES ? G_SPAWN_ERROR_ACCES
                                  : G_SPAWN_ERROR_FAILED,
                "%s: %s", program, g_strerror(saved));
    return FALSE;
  }
  child->pid = pid;
  /* Not reaped yet, so the descriptor names this child and no other. */
  child->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (child->pidfd >= 0)
    fcntl(child->pidfd, F_SETFD, FD_CLOEXEC);
  return TRUE;
}

extern "C" void man_child_kill(const ManChild *child) {
  if (child->pidfd >= 0)
    syscall(SYS_pidfd_send_signal, child->pidfd, SIGKILL, nullptr, 0);
  else if (child->pid > 0)
    kill(child->pid, SIGKILL);
}

extern "C" int man_child_wait(ManChild *child) {
  int status = 0;
  if (child->pid > 0)
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
  man_child_release(child);
  return status;
}

extern "C" void man_child_release(ManChild *child) {
  if (child->pidfd >= 0)
    close(child->pidfd);
  child->pidfd = -1;
  child->pid = -1;
}
