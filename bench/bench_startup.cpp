/* Start-up: from spawning a program to its window being mapped and visible,
 * seen from outside as an X client of its own. For each run it spawns the
 * programs in turn and waits for the first Expose of a new top-level window
 * whose _NET_WM_PID is the spawned process: the server sends Expose only once
 * the window and every ancestor (the window manager's frame) are mapped, so
 * it marks the moment the window is on screen. */
#include "median.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int STARTUP_TIMEOUT_MS = 30000;

struct StartupTimes {
  double mapped = -1;  /* MapNotify of the program's top-level window */
  double exposed = -1; /* its first Expose: mapped and viewable */
};

double startup_now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long startup_window_pid(Display *display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long *>(data));
  if (data != nullptr)
    XFree(data);
  return pid;
}

int startup_ignore_errors(Display *, XErrorEvent *) {
  return 0;
}

StartupTimes startup_measure(Display *display, char *const *argv) {
  StartupTimes times;
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  double start = startup_now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  std::vector<Window> watched;
  Window mine = 0;
  int fd = ConnectionNumber(display);
  while (times.exposed < 0 && startup_now_ms() - start < STARTUP_TIMEOUT_MS) {
    if (XPending(display) == 0) {
      struct pollfd pfd = {fd, POLLIN, 0};
      poll(&pfd, 1, 50);
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    double now = startup_now_ms();
    switch (event.type) {
    case CreateNotify:
      /* New top-levels are created as children of the root; watch each one
       * before its owner can map it, which takes a round trip to the window
       * manager first. */
      if (event.xcreatewindow.parent == root && !event.xcreatewindow.override_redirect) {
        XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask | ExposureMask);
        watched.push_back(event.xcreatewindow.window);
      }
      break;
    case MapNotify:
      if (mine == 0 &&
          std::find(watched.begin(), watched.end(), event.xmap.window) != watched.end() &&
          startup_window_pid(display, event.xmap.window) == pid) {
        mine = event.xmap.window;
        times.mapped = now - start;
      }
      break;
    case Expose:
      if (mine != 0 && event.xexpose.window == mine)
        times.exposed = now - start;
      break;
    default:
      break;
    }
  }
  XSelectInput(display, root, NoEventMask);
  for (Window window : watched)
    XSelectInput(display, window, NoEventMask);
  XSync(display, True);
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  /* Let the web processes of the ended program go before the next start. */
  usleep(300000);
  return times;
}

std::string startup_list(const std::vector<double> &values) {
  std::string text;
  for (double value : values) {
    char item[32];
    snprintf(item, sizeof item, "%s%.0f", text.empty() ? "" : " ", value);
    text += item;
  }
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s RUNS PROGRAM FLOOR-PROGRAM\n", argv[0]);
    return 1;
  }
  int runs = std::max(1, atoi(argv[1]));
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  XSetErrorHandler(startup_ignore_errors);
  char *program[] = {argv[2], nullptr};
  char *floor[] = {argv[3], nullptr};

  /* One start of each first, so that both find the libraries in the page cache. */
  startup_measure(display, program);
  startup_measure(display, floor);
  std::vector<double> program_mapped, program_exposed, floor_mapped, floor_exposed;
  for (int i = 0; i < runs; i++) {
    /* Alternate which goes first, so that neither always follows the other. */
    for (int j = 0; j < 2; j++) {
      bool is_program = (i + j) % 2 == 0;
      StartupTimes times = startup_measure(display, is_program ? program : floor);
      (is_program ? program_mapped : floor_mapped).push_back(times.mapped);
      (is_program ? program_exposed : floor_exposed).push_back(times.exposed);
    }
  }
  XCloseDisplay(display);

  double program_median = bench_median(program_exposed);
  double floor_median = bench_median(floor_exposed);
  printf("start-up benchmark: spawn to window mapped and visible (first Expose), %d runs each\n",
         runs);
  printf("  %-34s %8.1f ms visible, %8.1f ms mapped (visible runs: %s)\n", argv[2], program_median,
         bench_median(program_mapped), startup_list(program_exposed).c_str());
  printf("  %-34s %8.1f ms visible, %8.1f ms mapped (visible runs: %s)\n",
         "floor: GTK window + WebKit view", floor_median, bench_median(floor_mapped),
         startup_list(floor_exposed).c_str());
  if (program_median > 0 && floor_median > 0)
    printf("  %-34s %8.2f x (goal <= 1.15)\n", "ratio program / floor",
           program_median / floor_median);
  else
    printf("  a program did not show its window within %d s\n", STARTUP_TIMEOUT_MS / 1000);
  return 0;
}
