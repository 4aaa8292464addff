/* mandoc as a bounded child (man_child.h): fed the page from a memory file
 * on its standard input, its output and messages read back asynchronously
 * and cut at a bound, stopped when it runs too long. */
#include "man_render.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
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
const ManRenderConfig *render_config = &RENDER_DEFAULT;

/* Enough of mandoc's messages to see what is wrong; a binary file yields
 * thousands of them. */
constexpr int RENDER_MAX_MESSAGE_LINES = 40;
constexpr gsize RENDER_MAX_MESSAGE_BYTES = 64 * 1024;
constexpr gsize RENDER_READ_BYTES = 64 * 1024;
constexpr char RENDER_MANUAL_TEXT[] = "<div class=\"manual-text\">";

struct RenderStream {
  int fd = -1; /* non-blocking read end of a pipe */
  GSource *source = nullptr;
  std::string data;
  gsize limit = 0;
  bool over = false; /* more came than limit */
  bool done = false;
};

struct RenderJob {
  ManChild child = {-1, -1};
  bool exited = false;
  int status = 0;
  guint pending = 3; /* output, messages and the child's end */
  RenderStream out, err;
  GCancellable *caller = nullptr;
  gulong caller_handler = 0;
  GSource *timer = nullptr;
  GSource *watch = nullptr;
  bool timed_out = false;
  bool cancelled = false;
  guint timeout_ms = 0;
  std::string name;
};

void render_job_free(RenderJob *job) {
  if (job->timer != nullptr) {
    g_source_destroy(job->timer);
    g_source_unref(job->timer);
  }
  if (job->watch != nullptr) {
    g_source_destroy(job->watch);
    g_source_unref(job->watch);
  }
  if (job->caller != nullptr) {
    g_cancellable_disconnect(job->caller, job->caller_handler);
    g_object_unref(job->caller);
  }
  for (RenderStream *stream : {&job->out, &job->err}) {
    if (stream->source != nullptr) {
      g_source_destroy(stream->source);
      g_source_unref(stream->source);
    }
    if (stream->fd >= 0)
      close(stream->fd);
  }
  man_child_release(&job->child);
  delete job;
}

void render_one_done(GTask *task);

/* No more is read from stream; the last of the three parts finishes. */
void render_close(GTask *task, RenderStream *stream) {
  if (stream->done)
    return;
  stream->done = true;
  if (stream->source != nullptr) {
    g_source_destroy(stream->source);
    g_clear_pointer(&stream->source, g_source_unref);
  }
  close(stream->fd);
  stream->fd = -1;
  render_one_done(task);
}

/* Kills mandoc; its pipes then end, and its end is seen. */
void render_stop(RenderJob *job) {
  if (!job->exited)
    man_child_kill(&job->child);
}

gboolean render_on_timeout(gpointer data) {
  auto *job = static_cast<RenderJob *>(data);
  job->timed_out = true;
  render_stop(job);
  return G_SOURCE_REMOVE;
}

void render_on_caller_cancelled(GCancellable *, gpointer data) {
  auto *job = static_cast<RenderJob *>(data);
  job->cancelled = true;
  render_stop(job);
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
  if (at == std::string_view::npos)
    return size > 0;
  size_t end = view.find("<table class=\"foot\">", at);
  bool in_tag = false;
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

void render_return_mandoc_error(GTask *task, char *messages, const char *fallback) {
  g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_MANDOC, "%s",
                          messages != nullptr ? messages : fallback);
  g_free(messages);
}

void render_finish(GTask *task) {
  auto *job = static_cast<RenderJob *>(g_task_get_task_data(task));
  if (job->timed_out) {
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_TIMEOUT,
                            _("Formatting “%s” took longer than %u ms; mandoc was stopped."),
                            job->name.c_str(), job->timeout_ms);
    return;
  }
  GError *cancelled = nullptr;
  if (job->cancelled && g_cancellable_set_error_if_cancelled(job->caller, &cancelled)) {
    g_task_return_error(task, cancelled);
    return;
  }
  if (man_render_read_a_file(job->err.data.data(), job->err.data.size())) {
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_OUTSIDE,
                            _("“%s” makes mandoc read a file in a way that cannot be checked; "
                              "it is not shown."),
                            job->name.c_str());
    return;
  }
  char *messages = render_messages(job->err.data, job->name);
  bool cut = job->out.over;
  if (!cut && WIFSIGNALED(job->status)) {
    g_autofree char *fallback =
        g_strdup_printf(_("mandoc was stopped by signal %d."), WTERMSIG(job->status));
    render_return_mandoc_error(task, messages, fallback);
    return;
  }
  int status = WIFEXITED(job->status) ? WEXITSTATUS(job->status) : 0;
  std::string &out = job->out.data;
  /* 0 to 4 mean mandoc formatted the page, with at worst errors it got past. */
  if ((!cut && status > 4) || out.empty()) {
    g_autofree char *fallback = g_strdup_printf(_("mandoc stopped with status %d."), status);
    render_return_mandoc_error(task, messages, fallback);
    return;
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
  if (!render_has_text(html)) {
    render_return_mandoc_error(task, messages, _("The page has no text."));
    return;
  }
  auto *rendered = g_new0(ManRendered, 1);
  rendered->html = static_cast<GBytes *>(g_steal_pointer(&html));
  rendered->messages = messages;
  rendered->cut = cut;
  g_task_return_pointer(task, rendered, reinterpret_cast<GDestroyNotify>(man_rendered_free));
}

/* One of output, messages and the child's end is in; the last finishes. */
void render_one_done(GTask *task) {
  auto *job = static_cast<RenderJob *>(g_task_get_task_data(task));
  if (--job->pending > 0)
    return;
  render_finish(task);
  g_object_unref(task);
}

gboolean render_on_readable(gint fd, GIOCondition, gpointer data) {
  auto *task = G_TASK(data);
  auto *job = static_cast<RenderJob *>(g_task_get_task_data(task));
  RenderStream *stream = fd == job->out.fd ? &job->out : &job->err;
  char buffer[RENDER_READ_BYTES];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN))
    return G_SOURCE_CONTINUE;
  if (got <= 0) {
    render_close(task, stream);
    return G_SOURCE_CONTINUE;
  }
  gsize size = gsize(got);
  gsize room = stream->limit - MIN(stream->limit, stream->data.size());
  stream->data.append(buffer, MIN(size, room));
  /* The page's HTML is cut here: no more is needed. Messages past the
   * bound are read and dropped. */
  if (size > room && stream == &job->out) {
    stream->over = true;
    render_stop(job);
    render_close(task, stream);
  }
  return G_SOURCE_CONTINUE;
}

void render_watch(GTask *task, RenderStream *stream, int fd, GMainContext *context) {
  stream->fd = fd;
  g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
  stream->source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(stream->source, G_SOURCE_FUNC(render_on_readable), task, nullptr);
  g_source_attach(stream->source, context);
}

void render_on_exit(GPid, gint status, gpointer data) {
  auto *task = G_TASK(data);
  auto *job = static_cast<RenderJob *>(g_task_get_task_data(task));
  job->exited = true;
  job->status = status;
  man_child_release(&job->child);
  render_one_done(task);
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

void render_spawn_failed(GTask *task, const GError *error) {
  if (g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_NO_MANDOC,
                            _("Manual pages cannot be shown: the program “%s” is not installed."),
                            "mandoc");
  else
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_MANDOC, _("Cannot run mandoc: %s"),
                            error->message);
  g_object_unref(task);
}

} // namespace

extern "C" const ManRenderConfig *man_render_config(void) {
  return render_config;
}

extern "C" void man_render_override(const ManRenderConfig *config) {
  render_config = config != nullptr ? config : &RENDER_DEFAULT;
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

extern "C" void man_render_async(GBytes *text, const char *name, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data) {
  GTask *task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(man_render_async));
  auto *job = new RenderJob;
  job->name = name != nullptr ? name : "";
  job->timeout_ms =
      render_config->timeout_ms != 0 ? render_config->timeout_ms : MAN_RENDER_TIMEOUT_MS;
  job->out.limit = MAN_RENDER_MAX_BYTES;
  job->err.limit = RENDER_MAX_MESSAGE_BYTES;
  g_task_set_task_data(task, job, reinterpret_cast<GDestroyNotify>(render_job_free));

  const char *argv[] = {render_config->program,
                        "-T",
                        "html",
                        "-W",
                        "warning",
                        "-O",
                        "fragment,toc,man=" MAN_ADDRESS_MANDOC_FORMAT,
                        nullptr};
  int input = render_input(text);
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  g_autoptr(GError) error = nullptr;
  if (input < 0 || !g_unix_open_pipe(out, FD_CLOEXEC, &error) ||
      !g_unix_open_pipe(err, FD_CLOEXEC, &error)) {
    if (error == nullptr)
      g_set_error(&error, G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, "%s", g_strerror(errno));
  } else {
    man_child_spawn(render_config->program, argv, input, out[1], err[1], &job->child, &error);
  }
  for (int fd : {input, out[1], err[1]})
    if (fd >= 0)
      close(fd);
  if (job->child.pid <= 0) {
    for (int fd : {out[0], err[0]})
      if (fd >= 0)
        close(fd);
    render_spawn_failed(task, error);
    return;
  }
  GMainContext *context = g_main_context_ref_thread_default();
  render_watch(task, &job->out, out[0], context);
  render_watch(task, &job->err, err[0], context);
  job->watch = g_child_watch_source_new(job->child.pid);
  g_source_set_callback(job->watch, G_SOURCE_FUNC(render_on_exit), task, nullptr);
  g_source_attach(job->watch, context);
  if (cancellable != nullptr) {
    job->caller = G_CANCELLABLE(g_object_ref(cancellable));
    job->caller_handler =
        g_cancellable_connect(cancellable, G_CALLBACK(render_on_caller_cancelled), job, nullptr);
  }
  job->timer = g_timeout_source_new(job->timeout_ms);
  g_source_set_callback(job->timer, render_on_timeout, job, nullptr);
  g_source_attach(job->timer, context);
  g_main_context_unref(context);
}

extern "C" ManRendered *man_render_finish(GAsyncResult *result, GError **error) {
  return static_cast<ManRendered *>(g_task_propagate_pointer(G_TASK(result), error));
}
