/* mandoc as a bounded child (man_child.h): fed the page from a memory file
 * on its standard input, its output and messages read back by the thread
 * that waits for it and cut at a bound, stopped when it runs too long. */
#include "man_render.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <glib/gi18n-lib.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "man_address.h"
#include "man_child.h"
#include "man_error.h"
#include "man_links.h"

namespace {

constexpr ManRenderConfig RENDER_DEFAULT = {"mandoc", MAN_RENDER_TIMEOUT_MS};

/* Enough of mandoc's messages to see what is wrong; a binary file yields
 * thousands of them. */
constexpr int RENDER_MAX_MESSAGE_LINES = 40;
constexpr gsize RENDER_MAX_MESSAGE_BYTES = 64 * 1024;
constexpr gsize RENDER_READ_BYTES = 64 * 1024;
/* The size asked of mandoc's output pipe; Linux grants up to its
 * fs.pipe-max-size, 1 MiB by default. */
constexpr int RENDER_PIPE_BYTES = 1 << 20;
/* How often full pipes are drained while mandoc runs: it makes well under
 * a MiB in that time. */
constexpr int RENDER_DRAIN_TICK_MS = 10;
constexpr char RENDER_MANUAL_TEXT[] = "<div class=\"manual-text\">";

/* What one run of mandoc gave: its output up to a bound, its messages, how
 * it ended. */
struct RenderRun {
  std::string out, err;
  bool over = false; /* more output came than the bound; mandoc was stopped */
  bool timed_out = false;
  bool cancelled = false;
  int status = 0;
  GError *spawn_error = nullptr; /* mandoc could not be started */
  ~RenderRun() { g_clear_error(&spawn_error); }
};

/* Reads what is there on fd into data, up to limit (the rest is dropped);
 * false at the end of the stream. Sets over when more came than limit. */
bool render_drain(int fd, std::string &data, gsize limit, bool &over) {
  char buffer[RENDER_READ_BYTES];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && errno == EAGAIN)
      return true;
    if (got <= 0)
      return false;
    gsize size = gsize(got);
    gsize room = limit - MIN(limit, data.size());
    data.append(buffer, MIN(size, room));
    if (size > room) {
      over = true;
      return true;
    }
  }
}

int render_input(GBytes *text);

/* Runs mandoc with argv on text in the calling thread, which waits for it:
 * it is killed when it runs past timeout_ms, makes more than out_limit
 * bytes, or the caller cancels; a thread that waits outlives its child (see
 * man_child_spawn). Answers false when mandoc could not be started. */
bool render_run(const char *const *argv, GBytes *text, gsize out_limit, guint timeout_ms,
                GCancellable *cancellable, RenderRun &run) {
  const char *program = argv[0];
  int input = render_input(text);
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  ManChild child = {-1, -1};
  if (input < 0 || !g_unix_open_pipe(out, FD_CLOEXEC, &run.spawn_error) ||
      !g_unix_open_pipe(err, FD_CLOEXEC, &run.spawn_error)) {
    if (run.spawn_error == nullptr)
      g_set_error(&run.spawn_error, G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, "%s", g_strerror(errno));
  } else {
    man_child_spawn(program, argv, input, out[1], err[1], &child, &run.spawn_error);
  }
  for (int fd : {input, out[1], err[1]})
    if (fd >= 0)
      close(fd);
  if (child.pid <= 0) {
    for (int fd : {out[0], err[0]})
      if (fd >= 0)
        close(fd);
    return false;
  }
  /* Room for a large page's HTML and its messages at once: while mandoc
   * runs, the pipes are drained on a tick and when it ends, not woken for
   * every write (it writes its messages a few bytes at a time). Where the
   * pipes cannot grow, or no pidfd tells mandoc's end, every write is read
   * as it comes. */
  bool roomy = fcntl(out[0], F_SETPIPE_SZ, RENDER_PIPE_BYTES) >= RENDER_PIPE_BYTES &&
               fcntl(err[0], F_SETPIPE_SZ, RENDER_PIPE_BYTES) >= RENDER_PIPE_BYTES &&
               child.pidfd >= 0;
  g_unix_set_fd_nonblocking(out[0], TRUE, nullptr);
  g_unix_set_fd_nonblocking(err[0], TRUE, nullptr);
  int cancel_fd = cancellable != nullptr ? g_cancellable_get_fd(cancellable) : -1;
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  bool out_open = true, err_open = true, exited = false, err_over = false;
  /* Until both pipes end and, where a pidfd tells it, mandoc is gone: a
   * program that closes its output and runs on is bounded too. */
  while (out_open || err_open || (!exited && child.pidfd >= 0)) {
    gint64 left_us = deadline - g_get_monotonic_time();
    if (left_us <= 0) {
      run.timed_out = true;
      break;
    }
    bool on_tick = roomy && !exited;
    int wait_ms = int((left_us + 999) / 1000);
    if (on_tick)
      wait_ms = MIN(wait_ms, RENDER_DRAIN_TICK_MS);
    struct pollfd ready[4] = {{out_open && !on_tick ? out[0] : -1, POLLIN, 0},
                              {err_open && !on_tick ? err[0] : -1, POLLIN, 0},
                              {exited ? -1 : child.pidfd, POLLIN, 0},
                              {cancel_fd, POLLIN, 0}};
    int n = poll(ready, 4, wait_ms);
    if (n < 0 && errno != EINTR)
      break;
    if (n < 0 || (n == 0 && !on_tick))
      continue;
    if (ready[3].revents != 0) {
      run.cancelled = true;
      break;
    }
    if (ready[2].revents != 0)
      exited = true;
    if (out_open && (on_tick || ready[0].revents != 0)) {
      out_open = render_drain(out[0], run.out, out_limit, run.over);
      /* The page's HTML is cut here: no more is needed. */
      if (run.over) {
        out_open = false;
        man_child_kill(&child);
      }
    }
    /* Messages past the bound are read and dropped. */
    if (err_open && (on_tick || ready[1].revents != 0))
      err_open = render_drain(err[0], run.err, RENDER_MAX_MESSAGE_BYTES, err_over);
  }
  if (cancel_fd >= 0)
    g_cancellable_release_fd(cancellable);
  close(out[0]);
  close(err[0]);
  if (!exited)
    man_child_kill(&child);
  run.status = man_child_wait(&child);
  return true;
}

/* mandoc's messages as the user reads them: valid UTF-8, the page's name for
 * "<stdin>", cut after a few dozen lines; NULL when there are none. */
char *render_messages(const std::string &err, const std::string &name) {
  const char *data = err.data();
  gsize size = err.size();
  std::string text;
  int lines = 0;
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    gsize length = (end != nullptr ? end - data : size) - at;
    std::string line(data + at, length);
    at += length + 1;
    /* Warnings are asked for only to see ".so" requests; the page is not
     * told about them. */
    if (line.find(": WARNING: ") != std::string::npos ||
        line.find("see above the output for WARNING") != std::string::npos)
      continue;
    if (++lines > RENDER_MAX_MESSAGE_LINES) {
      text += "…\n";
      break;
    }
    size_t stdin_at = line.find("<stdin>");
    if (stdin_at != std::string::npos)
      line.replace(stdin_at, 7, name);
    text += line + "\n";
  }
  while (!text.empty() && g_ascii_isspace(text.back()))
    text.pop_back();
  if (text.empty())
    return nullptr;
  return g_utf8_make_valid(text.c_str(), -1);
}

/* Whether mandoc's manual text holds anything to read, tags aside. */
bool render_has_text(GBytes *html) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(html, &size));
  std::string_view view(data, size);
  size_t at = view.find(RENDER_MANUAL_TEXT);
  // Output without the expected marker cannot be judged this way, so anything non-empty is
  // accepted.
  if (at == std::string_view::npos)
    return size > 0;
  size_t end = view.find("<table class=\"foot\">", at);
  bool in_tag = false;
  // Starts just behind the marker, which is a complete tag, so in_tag begins as false. It stops at
  // the footer table, because a page with nothing but a footer counts as having no text.
  for (size_t i = at + sizeof RENDER_MANUAL_TEXT - 1; i < (end != view.npos ? end : size); i++) {
    char c = view[i];
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag && !g_ascii_isspace(c))
      return true;
  }
  return false;
}

ManRendered *render_mandoc_error(GError **error, char *messages, const char *fallback) {
  g_set_error(error, MAN_ERROR, MAN_ERROR_MANDOC, "%s", messages != nullptr ? messages : fallback);
  g_free(messages);
  return nullptr;
}

/* The page that a run of mandoc -T html made, or why there is none. */
ManRendered *render_finish(RenderRun &run, const std::string &name, guint timeout_ms,
                           GCancellable *cancellable, GError **error) {
  if (run.timed_out) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_TIMEOUT,
                _("Formatting “%s” took longer than %u ms; mandoc was stopped."), name.c_str(),
                timeout_ms);
    return nullptr;
  }
  if (run.cancelled && g_cancellable_set_error_if_cancelled(cancellable, error))
    return nullptr;
  if (man_render_read_a_file(run.err.data(), run.err.size())) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_OUTSIDE,
                _("“%s” makes mandoc read a file in a way that cannot be checked; "
                  "it is not shown."),
                name.c_str());
    return nullptr;
  }
  char *messages = render_messages(run.err, name);
  bool cut = run.over;
  if (!cut && WIFSIGNALED(run.status)) {
    g_autofree char *fallback =
        g_strdup_printf(_("mandoc was stopped by signal %d."), WTERMSIG(run.status));
    return render_mandoc_error(error, messages, fallback);
  }
  int status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 0;
  std::string &out = run.out;
  /* 0 to 4 mean mandoc formatted the page, with at worst errors it got past. */
  if ((!cut && status > 4) || out.empty()) {
    g_autofree char *fallback = g_strdup_printf(_("mandoc stopped with status %d."), status);
    return render_mandoc_error(error, messages, fallback);
  }
  if (cut) {
    /* Not inside a tag: mandoc writes ">" as "&gt;" everywhere else. */
    size_t tag_end = out.rfind('>');
    out.resize(tag_end != std::string::npos ? tag_end + 1 : 0);
  }
  /* Addresses the page writes as plain text are links, as .UR's are. */
  std::string linked = man_links_add(out);
  std::string().swap(out);
  g_autoptr(GBytes) html = g_bytes_new(linked.data(), linked.size());
  std::string().swap(linked);
  if (!render_has_text(html))
    return render_mandoc_error(error, messages, _("The page has no text."));
  auto *rendered = g_new0(ManRendered, 1);
  rendered->html = static_cast<GBytes *>(g_steal_pointer(&html));
  rendered->messages = messages;
  rendered->cut = cut;
  return rendered;
}

/* A memory file holding text, at its start; -1 on failure. */
int render_input(GBytes *text) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(text, &size));
  int fd = memfd_create("hintor-man", MFD_CLOEXEC);
  if (fd < 0)
    return -1;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    data += n;
    size -= gsize(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void render_spawn_failed(const GError *spawn_error, GError **error) {
  if (g_error_matches(spawn_error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
    g_set_error(error, MAN_ERROR, MAN_ERROR_NO_MANDOC,
                _("Manual pages cannot be shown: the program “%s” is not installed."), "mandoc");
  else
    g_set_error(error, MAN_ERROR, MAN_ERROR_MANDOC, _("Cannot run mandoc: %s"),
                spawn_error->message);
}

guint render_timeout_ms(const ManRenderConfig *config) {
  return config->timeout_ms != 0 ? config->timeout_ms : MAN_RENDER_TIMEOUT_MS;
}

/* What the thread reads: copies, taken when the caller asked. */
struct RenderTask {
  GBytes *text;
  std::string name;
  std::string program;
  guint timeout_ms;
};

void render_task_free(RenderTask *task) {
  g_bytes_unref(task->text);
  delete task;
}

void render_thread(GTask *task, gpointer, gpointer data, GCancellable *cancellable) {
  auto *job = static_cast<RenderTask *>(data);
  GError *error = nullptr;
  ManRenderConfig config = {job->program.c_str(), job->timeout_ms};
  ManRendered *rendered =
      man_render_run(&config, job->text, job->name.c_str(), cancellable, &error);
  if (rendered == nullptr)
    g_task_return_error(task, error);
  else
    g_task_return_pointer(task, rendered, reinterpret_cast<GDestroyNotify>(man_rendered_free));
}

} // namespace

extern "C" const ManRenderConfig *man_render_config(const ManRenderConfig *config) {
  return config != nullptr ? config : &RENDER_DEFAULT;
}

extern "C" void man_rendered_free(ManRendered *rendered) {
  if (rendered == nullptr)
    return;
  if (rendered->html != nullptr)
    g_bytes_unref(rendered->html);
  g_free(rendered->messages);
  g_free(rendered);
}

extern "C" gboolean man_render_read_a_file(const char *messages, gsize length) {
  std::string_view text(messages != nullptr ? messages : "", messages != nullptr ? length : 0);
  return text.find(MAN_RENDER_SO_MESSAGE) != std::string_view::npos;
}

extern "C" ManRendered *man_render_run(const ManRenderConfig *config, GBytes *text,
                                       const char *name, GCancellable *cancellable,
                                       GError **error) {
  config = man_render_config(config);
  const char *argv[] = {config->program,
                        "-T",
                        "html",
                        "-W",
                        "warning",
                        "-O",
                        "fragment,toc,man=" MAN_ADDRESS_MANDOC_FORMAT,
                        nullptr};
  guint timeout_ms = render_timeout_ms(config);
  RenderRun run;
  if (!render_run(argv, text, MAN_RENDER_MAX_BYTES, timeout_ms, cancellable, run)) {
    render_spawn_failed(run.spawn_error, error);
    return nullptr;
  }
  return render_finish(run, name != nullptr ? name : "", timeout_ms, cancellable, error);
}

extern "C" char *man_render_text(const ManRenderConfig *config, GBytes *text, gsize max_bytes,
                                 gsize *length) {
  config = man_render_config(config);
  const char *argv[] = {config->program, "-Tutf8", "-W", "warning", nullptr};
  guint timeout_ms = render_timeout_ms(config);
  RenderRun run;
  if (!render_run(argv, text, max_bytes, timeout_ms, nullptr, run) || run.out.empty() ||
      man_render_read_a_file(run.err.data(), run.err.size()))
    return nullptr;
  *length = run.out.size();
  return static_cast<char *>(g_memdup2(run.out.data(), run.out.size()));
}

extern "C" void man_render_async(const ManRenderConfig *config, GBytes *text, const char *name,
                                 GCancellable *cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) {
  GTask *task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(man_render_async));
  config = man_render_config(config);
  auto *job = new RenderTask{g_bytes_ref(text), name != nullptr ? name : "", config->program,
                             config->timeout_ms};
  g_task_set_task_data(task, job, reinterpret_cast<GDestroyNotify>(render_task_free));
  g_task_run_in_thread(task, render_thread);
  g_object_unref(task);
}

extern "C" ManRendered *man_render_finish(GAsyncResult *result, GError **error) {
  return static_cast<ManRendered *>(g_task_propagate_pointer(G_TASK(result), error));
}
