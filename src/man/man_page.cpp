/* A manual page's way from address to document. */
#include "man_page.h"

#include <glib/gi18n-lib.h>

#include <string>

#include "man_document.h"
#include "man_error.h"
#include "man_find.h"
#include "man_handle.h"
#include "man_locale.h"
#include "man_names.h"
#include "man_render.h"
#include "man_source.h"

namespace {

// Turns a manual page's address into an HTML document on one worker thread. The load call copies
// everything the caller passed into a job owned by the GTask, and the thread then finds the
// source, reads it, runs mandoc and builds the document, stopping at the first error. The job also
// keeps what the thread made, so the source path can still be asked for after the document has
// been taken from the result.
struct PageJob {
  ManAddress *address = nullptr;
  char **roots = nullptr;
  char **allowed = nullptr;
  char **locale_names = nullptr;
  char *title = nullptr;
  std::string program; /* mandoc and its time bound, copied from the caller */
  guint timeout_ms = 0;
  ManSource *source = nullptr;
  ManRendered *rendered = nullptr;
};

void page_job_free(PageJob *job) {
  man_address_free(job->address);
  g_strfreev(job->roots);
  g_strfreev(job->allowed);
  g_strfreev(job->locale_names);
  g_free(job->title);
  man_source_free(job->source);
  man_rendered_free(job->rendered);
  delete job;
}

PageJob *page_job(GTask *task) {
  return static_cast<PageJob *>(g_task_get_task_data(task));
}

// g_strdup gives NULL for NULL, so a part the address lacks stays absent in the copy.
ManAddress *page_copy_address(const ManAddress *address) {
  auto *copy = g_new0(ManAddress, 1);
  copy->page = g_strdup(address->page);
  copy->section = g_strdup(address->section);
  copy->handle = g_strdup(address->handle);
  return copy;
}

/* Worker thread: find the file, read it, format it with mandoc (which the
 * thread waits for) and build the document, so that the page costs the
 * caller one hand-off. */
void page_thread(GTask *task, gpointer, gpointer data, GCancellable *cancellable) {
  auto *job = static_cast<PageJob *>(data);
  const ManAddress *address = job->address;
  /* A handle this process did not issue (an address kept from another run)
   * names the page by its name alone. */
  g_autofree char *path = man_handle_lookup(address->handle);
  /* A source the program found is a page's own file, nothing else. */
  if (path != nullptr && !man_path_is_page(path)) {
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_BAD_ADDRESS, _("“%s” is not a manual page."),
                            job->title);
    return;
  }
  // The roots are probed only when the handle gave no path; a handle that resolves decides the
  // file alone.
  if (path == nullptr)
    path = man_source_find(address->section, address->page, nullptr, job->roots, job->locale_names);
  if (path == nullptr) {
    g_task_return_new_error(task, MAN_ERROR, MAN_ERROR_NOT_FOUND,
                            _("No manual page “%s” is installed."), job->title);
    return;
  }
  GError *error = nullptr;
  g_autoptr(Roots) allowed = roots_new(job->allowed);
  job->source = man_source_read(path, allowed, &error);
  if (job->source == nullptr) {
    g_task_return_error(task, error);
    return;
  }
  // Taken from the path that was read, after links and stubs, so mandoc's messages name that file:
  // "/usr/share/man/man1/ls.1.gz" gives "ls.1.gz".
  g_autofree char *name = g_filename_display_basename(job->source->path);
  // Borrows the job's string, which outlives the call because man_render_run returns only when
  // mandoc is done.
  ManRenderConfig render = {job->program.c_str(), job->timeout_ms};
  job->rendered = man_render_run(&render, job->source->text, name, cancellable, &error);
  if (job->rendered == nullptr) {
    g_task_return_error(task, error);
    return;
  }
  g_task_return_pointer(task,
                        man_document_build(job->rendered->html, job->title, job->rendered->messages,
                                           job->rendered->cut),
                        reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

} // namespace

extern "C" void man_page_load_async(const ManAddress *address, const char *const *roots,
                                    const char *const *allowed, const ManRenderConfig *render,
                                    GCancellable *cancellable, GAsyncReadyCallback callback,
                                    gpointer user_data) {
  GTask *task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(man_page_load_async));
  auto *job = new PageJob;
  job->address = page_copy_address(address);
  job->roots = g_strdupv(const_cast<char **>(roots));
  // Without a list of its own, allowed becomes a second copy of roots, so the job frees both
  // alike.
  job->allowed = g_strdupv(const_cast<char **>(allowed != nullptr ? allowed : roots));
  job->locale_names = man_locale_names(man_locale_current());
  job->title = man_address_title(address);
  // Replaces NULL by the default record before its fields are read. A timeout of 0 is copied as it
  // is; man_render_run turns it into 5000 ms.
  render = man_render_config(render);
  job->program = render->program;
  job->timeout_ms = render->timeout_ms;
  g_task_set_task_data(task, job, reinterpret_cast<GDestroyNotify>(page_job_free));
  g_task_run_in_thread(task, page_thread);
  // The running thread holds its own reference, so the task and its job live on until the callback
  // is done.
  g_object_unref(task);
}

extern "C" GBytes *man_page_load_finish(GAsyncResult *result, GError **error) {
  return static_cast<GBytes *>(g_task_propagate_pointer(G_TASK(result), error));
}

// Needs the result still referenced, since the path belongs to the job. When mandoc fails after
// the source was read, this still gives the path although the finish call gives NULL.
extern "C" const char *man_page_load_source(GAsyncResult *result) {
  PageJob *job = page_job(G_TASK(result));
  return job->source != nullptr ? job->source->path : nullptr;
}
