/* Start-up: from spawning a program to its window being mapped and visible,
 * seen from outside as an X client of its own, and, for a program that
 * reports it, to its first page painted. For each run it spawns the
 * programs in turn and waits for the first Expose of a new top-level window
 * whose _NET_WM_PID is the spawned process: the server sends Expose only once
 * the window and every ancestor (the window manager's frame) are mapped, so
 * it marks the moment the window is on screen. A page is painted when the
 * program says so on its standard output ("painted <ms>", on the monotonic
 * clock that this benchmark reads too). Each program is started cold and
 * warm: cold, the files that its processes mapped on an earlier start
 * (libraries, fonts, caches) and the manual sources are first dropped from
 * the page cache, as after a reboot, except for pages another running
 * process maps; warm, it is started again at once. */
#include "median.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int STARTUP_TIMEOUT_MS = 30000;
constexpr const char *STARTUP_MAN1 = "/usr/share/man/man1";
constexpr const char *STARTUP_PAGES[] = {"ls", "bash"};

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

/* Adds the files that process and its descendants map. */
void startup_mapped_files(long process, std::set<std::string> *files) {
  std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    size_t at = line.find(" /");
    if (at != std::string::npos && line.find(" (deleted)") == std::string::npos)
      files->insert(line.substr(at + 1));
  }
  std::string tasks = "/proc/" + std::to_string(process) + "/task";
  DIR *dir = opendir(tasks.c_str());
  if (dir == nullptr)
    return;
  while (struct dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream children(tasks + "/" + entry->d_name + "/children");
    for (long child; children >> child;)
      startup_mapped_files(child, files);
  }
  closedir(dir);
}

/* Drops the files from the page cache, but for the pages some process maps. */
void startup_evict(const std::set<std::string> &files) {
  for (const std::string &file : files) {
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

/* Starts the program and times it; files, when given, gets the files its
 * processes map once it is there. */
StartupTimes startup_measure(Display *display, const std::vector<std::string> &args, bool page,
                             std::set<std::string> *files = nullptr) {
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
  if (files != nullptr && pid > 0)
    startup_mapped_files(pid, files);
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

/* Writes mandoc's HTML of this machine's page of section 1 into dir, or a
 * page of plain text when there is no mandoc or no such page. */
void startup_write_page(const std::string &dir, const char *name) {
  std::string page = dir + "/" + name + ".html";
  std::string command = std::string("mandoc -Thtml ") + STARTUP_MAN1 + "/" + name + ".1.gz > " +
                        page + " 2>/dev/null";
  struct stat st;
  if (system(command.c_str()) == 0 && stat(page.c_str(), &st) == 0 && st.st_size > 0)
    return;
  FILE *file = fopen(page.c_str(), "w");
  if (file == nullptr)
    return;
  fprintf(file, "<html><head><title>%s</title></head><body><h1>%s(1)</h1>", name, name);
  for (int i = 0; i < 200; i++)
    fputs("<p>List information about the FILEs (the current directory by default).</p>", file);
  fputs("</body></html>", file);
  fclose(file);
}

/* The pages both the program and the floor show: mandoc's HTML of this
 * machine's ls(1) and bash(1), in a manual root of the benchmark's own.
 * Answers the root. */
std::string startup_page_root() {
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return "";
  std::string root = tmpl;
  std::string dir = root + "/html1";
  mkdir(dir.c_str(), 0755);
  for (const char *name : STARTUP_PAGES)
    startup_write_page(dir, name);
  return root;
}

/* The figures of one program at one cache state. */
struct StartupRuns {
  std::vector<double> mapped, exposed, painted;
};

struct StartupSubject {
  std::string label;
  std::vector<std::string> args;
  bool page;                   /* reports its first page painted */
  std::set<std::string> files; /* what its processes map, dropped for a cold start */
  StartupRuns cold, warm;
};

void startup_print(const StartupSubject &subject, const char *state, const StartupRuns &runs) {
  std::string label = subject.label + ", " + state;
  printf("  %-58s %7.1f ms visible, %7.1f ms mapped", label.c_str(), bench_median(runs.exposed),
         bench_median(runs.mapped));
  if (subject.page)
    printf(", %7.1f ms page painted", bench_median(runs.painted));
  printf(" (%s: %s)\n", subject.page ? "painted runs" : "visible runs",
         startup_list(subject.page ? runs.painted : runs.exposed).c_str());
}

void startup_ratio(const std::string &what, double value, double floor, const char *goal) {
  if (value > 0 && floor > 0)
    printf("  %-58s %7.2f x (goal %s)\n", what.c_str(), value / floor, goal);
  else
    printf("  %-58s none: a program showed nothing within %d s (goal %s)\n", what.c_str(),
           STARTUP_TIMEOUT_MS / 1000, goal);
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
  std::string html = "file://" + root + "/html1/";

  enum {
    STARTUP_PROGRAM,
    STARTUP_FLOOR,
    STARTUP_GTK,
    STARTUP_LS_HTML,
    STARTUP_FLOOR_LS,
    STARTUP_LS,
    STARTUP_FLOOR_BASH,
    STARTUP_BASH,
  };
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
      {"floor: WebKit view, mandoc's HTML of ls(1)", {argv[3], html + "ls.html"}, true, {}, {}, {}},
      {"hintor -s 1 ls (this machine's ls(1) source)",
       {argv[5], "-s", "1", "ls"},
       true,
       {},
       {},
       {}},
      {"floor: WebKit view, mandoc's HTML of bash(1)",
       {argv[3], html + "bash.html"},
       true,
       {},
       {},
       {}},
      {"hintor -s 1 bash (this machine's bash(1) source)",
       {argv[5], "-s", "1", "bash"},
       true,
       {},
       {},
       {}},
  };
  /* One start of each first, so that all find the libraries in the page
   * cache, which also learns what each maps. */
  for (StartupSubject &subject : subjects) {
    startup_measure(display, subject.args, subject.page, &subject.files);
    for (const char *name : STARTUP_PAGES)
      subject.files.insert(std::string(STARTUP_MAN1) + "/" + name + ".1.gz");
  }
  for (int i = 0; i < runs; i++) {
    /* Each round starts with another one, so that none always follows the same. */
    for (size_t j = 0; j < subjects.size(); j++) {
      StartupSubject &subject = subjects[(i + j) % subjects.size()];
      for (StartupRuns *runs_of : {&subject.cold, &subject.warm}) {
        if (runs_of == &subject.cold)
          startup_evict(subject.files);
        StartupTimes times = startup_measure(display, subject.args, subject.page);
        runs_of->mapped.push_back(times.mapped);
        runs_of->exposed.push_back(times.exposed);
        runs_of->painted.push_back(times.painted);
      }
    }
  }
  XCloseDisplay(display);
  std::string cleanup = "rm -rf " + root;
  if (system(cleanup.c_str()) != 0)
    fprintf(stderr, "%s: could not remove %s\n", argv[0], root.c_str());

  printf("start-up benchmark: spawn to window mapped and visible (first Expose), and to the first "
         "page painted, %d runs each, cold (its files dropped from the page cache) and warm\n",
         runs);
  for (const StartupSubject &subject : subjects) {
    startup_print(subject, "cold", subject.cold);
    startup_print(subject, "warm", subject.warm);
  }
  for (const char *state : {"cold", "warm"}) {
    auto runs_of = [state](const StartupSubject &subject) -> const StartupRuns & {
      return strcmp(state, "cold") == 0 ? subject.cold : subject.warm;
    };
    auto visible = [&](int which) { return bench_median(runs_of(subjects[which]).exposed); };
    auto painted = [&](int which) { return bench_median(runs_of(subjects[which]).painted); };
    std::string in = std::string(", ") + state;
    startup_ratio("window: program / WebKit floor" + in, visible(STARTUP_PROGRAM),
                  visible(STARTUP_FLOOR), "<= 0.6");
    startup_ratio("window: hintor -s 1 ls / WebKit floor" + in, visible(STARTUP_LS),
                  visible(STARTUP_FLOOR), "<= 0.6");
    startup_ratio("window: program / GTK floor" + in, visible(STARTUP_PROGRAM),
                  visible(STARTUP_GTK), "none: the GTK floor is the least");
    startup_ratio("page: ls(1)'s HTML / WebKit floor, same page" + in, painted(STARTUP_LS_HTML),
                  painted(STARTUP_FLOOR_LS), "<= 1.0");
    startup_ratio("page: hintor -s 1 ls / WebKit floor, same page" + in, painted(STARTUP_LS),
                  painted(STARTUP_FLOOR_LS), "<= 1.0");
    startup_ratio("page: hintor -s 1 bash / WebKit floor, same page" + in, painted(STARTUP_BASH),
                  painted(STARTUP_FLOOR_BASH), "<= 1.0");
  }
  return 0;
}
