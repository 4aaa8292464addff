/* mandoc as a subprocess: fed the page on its standard input, read back
 * asynchronously, stopped when it runs too long. */
#include "man_render.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>
#include <string_view>

#include "man_address.h"
#include "man_error.h"

namespace {

constexpr ManRenderConfig RENDER_DEFAULT = {"mandoc", MAN_RENDER_TIMEOUT_MS};
// Read only while man_render_async starts a render, so replacing it leaves renders that are
// already running as they were.
const ManRenderConfig *render_config = &RENDER_DEFAULT;

/* Enough of mandoc's messages to see what is wrong; a binary file yields
 * thousands of them. */
constexpr int RENDER_MAX_MESSAGE_LINES = 40;
constexpr char RENDER_MANUAL_TEXT[] = "<div class=\"manual-text\">";

// The state of one mandoc run, owned by its task. The run ends in render_on_communicated, whether
// mandoc finishes by itself or render_stop cuts it off for the timer or the caller. timed_out
// tells these two cut-offs apart afterwards.
struct RenderJob {
  GSubprocess *process = nullptr;
  GCancellable *cancellable = nullptr; /* ours: cut off by the timer or the caller */
  GCancellable *caller = nullptr;
  gulong caller_handler = 0;
  GSource *timer = nullptr;
  bool timed_out = false;
  guint timeout_ms = 0;
  std::string name;
};

void render_job_free(RenderJob *job) {
  if (job->timer != nullptr) {
    g_source_destroy(job->timer);
    g_source_unref(job->timer);
  }
  if (job->caller != nullptr) {
    // g_cancellable_disconnect waits for a handler that is still running in another thread, so
    // render_on_caller_cancelled cannot be left with a freed job. For the same reason the job must
    // not be freed from inside that handler.
    g_cancellable_disconnect(job->caller, job->caller_handler);
    g_object_unref(job->caller);
  }
  if (job->process != nullptr) {
    /* Nothing is left to read: a mandoc still running is not needed. Once
     * it has been reaped this does nothing. */
    g_subprocess_force_exit(job->process);
    g_object_unref(job->process);
  }
  g_clear_object(&job->cancellable);
  delete job;
}

// Only asks for the end: the task is completed later by render_on_communicated, and the job stays
// alive until then. Besides killing mandoc it cancels our own cancellable, which ends the pending
// reads even if something else still holds a pipe open.
void render_stop(RenderJob *job) {
  if (job->process != nullptr)
    g_subprocess_force_exit(job->process);
  g_cancellable_cancel(job->cancellable);
}

gboolean render_on_timeout(gpointer data) {
  auto *job = static_cast<RenderJob *>(data);
  // Set before stopping, so that render_on_communicated reports a timeout and not a cancellation.
  job->timed_out = true;
  render_stop(job);
  return G_SOURCE_REMOVE;
}

// Runs in whichever thread cancels, and touches only the process and our cancellable, not
// timed_out.
void render_on_caller_cancelled(GCancellable *, gpointer data) {
  render_stop(static_cast<RenderJob *>(data));
}

/* mandoc's messages as the user reads them: valid UTF-8, the page's name for
 * "<stdin>", cut after a few dozen lines; NULL when there are none. */
char *render_messages(GBytes *err, const std::string &name) {
  gsize size = 0;
  const char *data = err != nullptr ? static_cast<const char *>(g_bytes_get_data(err, &size)) : "";
  std::string text;
  int lines = 0;
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    // A last line without a newline runs to the end of the data; at then becomes size + 1, which
    // also ends the loop.
    gsize length = (end != nullptr ? end - data : size) - at;
    // Exactly 40 lines pass whole; the 41st is replaced by the ellipsis.
    if (++lines > RENDER_MAX_MESSAGE_LINES) {
      text += "…\n";
      break;
    }
    std::string line(data + at, length);
    // Only the first "<stdin>" of a line is replaced, so a later one that quotes the page's own
    // text is left alone.
    size_t stdin_at = line.find("<stdin>");
    if (stdin_at != std::string::npos)
      line.replace(stdin_at, 7, name);
    text += line + "\n";
    at += length + 1;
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

// Takes ownership of messages, which may be null; fallback stays the caller's.
void render_return_mandoc_error(GTask *task, char *messages, const char *fallback) {
  // The text goes through "%s" because mandoc's messages may contain percent signs.
  g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_MANDOC, "%s",
                          messages != nullptr ? messages : fallback);
  g_free(messages);
}

void render_on_communicated(GObject *object, GAsyncResult *result, gpointer data) {
  // Takes over the reference that man_render_async left with the subprocess call. Releasing it at
  // the end normally frees the job too, after the last use below.
  g_autoptr(GTask) task = G_TASK(data);
  auto *job = static_cast<RenderJob *>(g_task_get_task_data(task));
  g_autoptr(GBytes) out = nullptr;
  g_autoptr(GBytes) err = nullptr;
  g_autoptr(GError) error = nullptr;
  bool done = g_subprocess_communicate_finish(G_SUBPROCESS(object), result, &out, &err, &error);
  // Has to come before the check of done: the timer cancels the communication, so a timeout would
  // otherwise surface as a plain cancellation error.
  if (job->timed_out) {
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_TIMEOUT,
                            _("Formatting “%s” took longer than %u ms; mandoc was stopped."),
                            job->name.c_str(), job->timeout_ms);
    return;
  }
  if (!done) {
    g_task_return_error(task, static_cast<GError *>(g_steal_pointer(&error)));
    return;
  }
  char *messages = render_messages(err, job->name);
  // A successful communicate has also waited for mandoc to end, which these queries require. The
  // signal test comes first because an exit status exists only after a normal exit.
  if (g_subprocess_get_if_signaled(job->process)) {
    g_autofree char *fallback = g_strdup_printf(_("mandoc was stopped by signal %d."),
                                                g_subprocess_get_term_sig(job->process));
    render_return_mandoc_error(task, messages, fallback);
    return;
  }
  // Missing or empty output counts as a failure whatever the status says, even 0.
  int status = g_subprocess_get_exit_status(job->process);
  /* 0 to 4 mean mandoc formatted the page, with at worst errors it got past. */
  if (status > 4 || out == nullptr || g_bytes_get_size(out) == 0) {
    g_autofree char *fallback = g_strdup_printf(_("mandoc stopped with status %d."), status);
    render_return_mandoc_error(task, messages, fallback);
    return;
  }
  if (!render_has_text(out)) {
    render_return_mandoc_error(task, messages, _("The page has no text."));
    return;
  }
  auto *rendered = g_new0(ManRendered, 1);
  // The stolen reference and messages now belong to rendered; without the steal, out would be
  // released on return while rendered still pointed at it.
  rendered->html = static_cast<GBytes *>(g_steal_pointer(&out));
  rendered->messages = messages;
  g_task_return_pointer(task, rendered, reinterpret_cast<GDestroyNotify>(man_rendered_free));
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

extern "C" void man_render_async(GBytes *text, const char *tree, const char *name,
                                 GCancellable *cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) {
  GTask *task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(man_render_async));
  auto *job = new RenderJob;
  job->name = name != nullptr ? name : "";
  // A configured 0 means the default of 5000 ms, not an immediate timeout. The value is copied
  // because the error message needs it later.
  job->timeout_ms =
      render_config->timeout_ms != 0 ? render_config->timeout_ms : MAN_RENDER_TIMEOUT_MS;
  // Separate from the caller's cancellable, so that the timer can end this run without cancelling
  // whatever else the caller uses its own for.
  job->cancellable = g_cancellable_new();
  g_task_set_task_data(task, job, reinterpret_cast<GDestroyNotify>(render_job_free));

  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                       G_SUBPROCESS_FLAGS_STDERR_PIPE));
  // Starting in a directory that does not exist would fail the spawn, so a missing tree leaves the
  // working directory as it is.
  if (tree != nullptr && g_file_test(tree, G_FILE_TEST_IS_DIR))
    g_subprocess_launcher_set_cwd(launcher, tree);
  const char *argv[] = {render_config->program,
                        "-T",
                        "html",
                        "-W",
                        "error",
                        "-O",
                        "fragment,toc,man=" MAN_ADDRESS_MANDOC_FORMAT,
                        nullptr};
  g_autoptr(GError) error = nullptr;
  job->process = g_subprocess_launcher_spawnv(launcher, argv, &error);
  if (job->process == nullptr) {
    if (g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
      g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_NO_MANDOC,
                              _("Manual pages cannot be shown: the program “%s” is not installed."),
                              "mandoc");
    else
      g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_MANDOC, _("Cannot run mandoc: %s"),
                              error->message);
    // Nothing asynchronous has been started, so no callback will drop this reference. The job has
    // neither timer nor handler yet, which render_job_free allows for.
    g_object_unref(task);
    return;
  }

  if (cancellable != nullptr) {
    job->caller = G_CANCELLABLE(g_object_ref(cancellable));
    // When the caller has already cancelled, the handler runs at once inside this call, so the
    // process and our cancellable must be set before it.
    job->caller_handler =
        g_cancellable_connect(cancellable, G_CALLBACK(render_on_caller_cancelled), job, nullptr);
  }
  job->timer = g_timeout_source_new(job->timeout_ms);
  g_source_set_callback(job->timer, render_on_timeout, job, nullptr);
  // The timer fires in the same context that delivers render_on_communicated, so timed_out is
  // written and read in one thread.
  GMainContext *context = g_main_context_ref_thread_default();
  g_source_attach(job->timer, context);
  g_main_context_unref(context);
  // Given our cancellable, not the caller's, so that both the timer and the caller can end it. The
  // task's reference passes to render_on_communicated.
  g_subprocess_communicate_async(job->process, text, job->cancellable, render_on_communicated,
                                 task);
}

extern "C" ManRendered *man_render_finish(GAsyncResult *result, GError **error) {
  return static_cast<ManRendered *>(g_task_propagate_pointer(G_TASK(result), error));
}
