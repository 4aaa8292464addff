/* Start-up: from spawning a program to its window being mapped and visible,
 * seen from outside as an X client of its own, and, for a program that
 * reports it, to its first page painted. For each run it spawns the
 * programs in turn and waits for the first Expose of a new top-level window
 * whose _NET_WM_PID is the spawned process: the server sends Expose only once
 * the window and every ancestor (the window manager's frame) are mapped, so
 * it marks the moment the window is on screen. A page is painted when the
 * program says so on its standard output ("painted <ms>", on the monotonic
 * clock that this benchmark reads too). */
#include "median.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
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
  double painted = -1; /* its first page painted, as it reported */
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

/* A "painted <ms>" line in what the program wrote so far: that time, else -1. */
double startup_painted(const std::string &output, double start) {
  size_t at = output.find("painted ");
  size_t end = at != std::string::npos ? output.find('\n', at) : std::string::npos;
  if (end == std::string::npos)
    return -1;
  return strtod(output.c_str() + at + 8, nullptr) - start;
}

StartupTimes startup_measure(Display *display, const std::vector<std::string> &args, bool page) {
  StartupTimes times;
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0)
    return times;
  double start = startup_now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string output;
  std::vector<Window> watched;
  Window mine = 0;
  int fd = ConnectionNumber(display);
  while ((times.exposed < 0 || (page && times.painted < 0)) &&
         startup_now_ms() - start < STARTUP_TIMEOUT_MS) {
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
      output.append(buffer, size_t(n));
    if (page && times.painted < 0)
      times.painted = startup_painted(output, start);
    if (XPending(display) == 0) {
      struct pollfd pfd[2] = {{fd, POLLIN, 0}, {out[0], POLLIN, 0}};
      poll(pfd, 2, 50);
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
  close(out[0]);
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

/* The page both the program and the floor show: mandoc's HTML of this
 * machine's ls(1), in a manual root of the benchmark's own; a page of plain
 * text when there is no mandoc or no ls(1). Answers the root. */
std::string startup_page_root() {
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return "";
  std::string root = tmpl;
  std::string dir = root + "/html1";
  mkdir(dir.c_str(), 0755);
  std::string page = dir + "/ls.html";
  std::string command = "mandoc -Thtml /usr/share/man/man1/ls.1.gz > " + page + " 2>/dev/null";
  struct stat st;
  if (system(command.c_str()) != 0 || stat(page.c_str(), &st) != 0 || st.st_size == 0) {
    FILE *file = fopen(page.c_str(), "w");
    if (file != nullptr) {
      fputs("<html><head><title>ls</title></head><body><h1>LS(1)</h1>", file);
      for (int i = 0; i < 200; i++)
        fputs("<p>List information about the FILEs (the current directory by default).</p>", file);
      fputs("</body></html>", file);
      fclose(file);
    }
  }
  return root;
}

struct StartupSubject {
  std::string label;
  std::vector<std::string> args;
  bool page; /* reports its first page painted */
  std::vector<double> mapped, exposed, painted;
};

void startup_print(const StartupSubject &subject) {
  printf("  %-44s %7.1f ms visible, %7.1f ms mapped", subject.label.c_str(),
         bench_median(subject.exposed), bench_median(subject.mapped));
  if (subject.page)
    printf(", %7.1f ms page painted", bench_median(subject.painted));
  printf(" (%s: %s)\n", subject.page ? "painted runs" : "visible runs",
         startup_list(subject.page ? subject.painted : subject.exposed).c_str());
}

void startup_ratio(const char *what, double value, double floor, const char *goal) {
  if (value > 0 && floor > 0)
    printf("  %-44s %7.2f x (goal %s)\n", what, value / floor, goal);
  else
    printf("  %-44s none: a program showed nothing within %d s\n", what, STARTUP_TIMEOUT_MS / 1000);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s RUNS PROGRAM WEBKIT-FLOOR GTK-FLOOR PAGE-PROGRAM\n", argv[0]);
    return 1;
  }
  int runs = std::max(1, atoi(argv[1]));
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  XSetErrorHandler(startup_ignore_errors);
  std::string root = startup_page_root();
  std::string page_url = "file://" + root + "/html1/ls.html";

  std::vector<StartupSubject> subjects = {
      {argv[2], {argv[2]}, false, {}, {}, {}},
      {"floor: GTK window + WebKit view", {argv[3]}, false, {}, {}, {}},
      {"GTK window alone", {argv[4]}, false, {}, {}, {}},
      {"hintor -s 1 ls (mandoc's HTML of ls(1))",
       {argv[5], "--manual-root", root, "-s", "1", "ls"},
       true,
       {},
       {},
       {}},
      {"floor: WebKit view, the same page", {argv[3], page_url}, true, {}, {}, {}},
      {"hintor -s 1 ls (this machine's ls(1) source)",
       {argv[5], "-s", "1", "ls"},
       true,
       {},
       {},
       {}},
  };
  /* One start of each first, so that all find the libraries in the page cache. */
  for (const StartupSubject &subject : subjects)
    startup_measure(display, subject.args, subject.page);
  for (int i = 0; i < runs; i++) {
    /* Each round starts with another one, so that none always follows the same. */
    for (size_t j = 0; j < subjects.size(); j++) {
      StartupSubject &subject = subjects[(i + j) % subjects.size()];
      StartupTimes times = startup_measure(display, subject.args, subject.page);
      subject.mapped.push_back(times.mapped);
      subject.exposed.push_back(times.exposed);
      subject.painted.push_back(times.painted);
    }
  }
  XCloseDisplay(display);
  std::string cleanup = "rm -rf " + root;
  if (system(cleanup.c_str()) != 0)
    fprintf(stderr, "%s: could not remove %s\n", argv[0], root.c_str());

  printf("start-up benchmark: spawn to window mapped and visible (first Expose), and to the first "
         "page painted, %d runs each\n",
         runs);
  for (const StartupSubject &subject : subjects)
    startup_print(subject);
  startup_ratio("window: program / WebKit floor", bench_median(subjects[0].exposed),
                bench_median(subjects[1].exposed), "<= 0.6");
  startup_ratio("window: program / GTK floor", bench_median(subjects[0].exposed),
                bench_median(subjects[2].exposed), "none: the GTK floor is the least");
  startup_ratio("page: program / WebKit floor, same page", bench_median(subjects[3].painted),
                bench_median(subjects[4].painted), "<= 1.0");
  return 0;
}
