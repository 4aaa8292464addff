/* Info nodes read and made documents in a worker thread. */
#include "info_page.h"

#include <string>

#include "info_html.h"
#include "info_manual.h"
#include "roots.h"

namespace {

// Loads an Info node and renders it as an HTML document in GBytes, on the calling thread or
// through a GTask. info_page_load opens the manual, reads the node and builds the HTML, stopping
// with the error of the first step that fails. The asynchronous form copies its arguments into a
// job owned by the task, runs that same load in a thread and leaves the result for
// info_page_load_finish. Errors become pages of their own through two further functions.
struct PageJob {
  InfoAddress address;
  GStrv dirs;
};

void page_job_free(gpointer data) {
  auto *job = static_cast<PageJob *>(data);
  g_free(job->address.manual);
  g_free(job->address.node);
  g_strfreev(job->dirs);
  delete job;
}

GBytes *page_bytes(const std::string &html) {
  return g_bytes_new(html.data(), html.size());
}

// The cancellable is not looked at, so a started load runs to its end; GTask then reports the
// cancellation when the result is taken.
void page_thread(GTask *task, gpointer, gpointer data, GCancellable *) {
  auto *job = static_cast<PageJob *>(data);
  GError *error = nullptr;
  GBytes *document = info_page_load(&job->address, job->dirs, &error);
  if (document == nullptr)
    g_task_return_error(task, error);
  else
    g_task_return_pointer(task, document, reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

} // namespace

extern "C" GBytes *info_page_load(const InfoAddress *address, const char *const *dirs,
                                  GError **error) {
  // Declared before manual, which borrows it, so that it is destroyed after.
  g_autoptr(Roots) roots = roots_new(dirs);
  InfoManual manual;
  if (!info_manual_open_by_name(&manual, roots, dirs, address->manual, error))
    return nullptr;
  InfoNode node;
  if (!info_manual_read_node(&manual, address->node, &node, error))
    return nullptr;
  return page_bytes(info_html_node(node));
}

extern "C" void info_page_load_async(const InfoAddress *address, const char *const *dirs,
                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                     gpointer user_data) {
  auto *job = new PageJob{{g_strdup(address->manual), g_strdup(address->node)},
                          g_strdupv(const_cast<char **>(dirs))};
  GTask *task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_task_data(task, job, page_job_free);
  g_task_run_in_thread(task, page_thread);
  // The running task holds its own reference, so this one can go.
  g_object_unref(task);
}

extern "C" GBytes *info_page_load_finish(GAsyncResult *result, GError **error) {
  return static_cast<GBytes *>(g_task_propagate_pointer(G_TASK(result), error));
}

extern "C" GBytes *info_page_for_error(const InfoAddress *address, const GError *error) {
  std::string title = info_html_title(address->manual, address->node);
  // The names may hold bytes that are not UTF-8, while the page declares that charset.
  g_autofree char *valid = g_utf8_make_valid(title.c_str(), -1);
  return page_bytes(info_html_error(valid, error));
}

extern "C" GBytes *info_page_for_bad_address(const char *uri, const GError *error) {
  g_autofree char *valid = g_utf8_make_valid(uri != nullptr ? uri : "", -1);
  return page_bytes(info_html_error(valid, error));
}
