/* The "man" scheme: each request is parsed, its page loaded through the
 * manual-source library, and answered with the document or with a page
 * that says why there is none. */
#include "locate/man_scheme.h"

#include <string>
#include <vector>
#include <webkit2/webkit2.h>

#include "locate/scheme_answer.h"

#include "man_address.h"
#include "man_document.h"
#include "man_page.h"
#include "man_error.h"
#include "marks.h"
#include "paths.h"
#include "tarvel.h"

namespace {

struct SchemeRequest {
  WebKitURISchemeRequest *request;
  char *title;
};

void scheme_on_loaded(GObject *, GAsyncResult *result, gpointer data) {
  auto *pending = static_cast<SchemeRequest *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) document = man_page_load_finish(result, &error);
  /* A page of the program's own is not one to record. */
  marks_own_page(webkit_uri_scheme_request_get_uri(pending->request), document == nullptr);
  if (document == nullptr)
    document = man_document_for_error(pending->title, error);
  scheme_answer(pending->request, document);
  g_object_unref(pending->request);
  g_free(pending->title);
  g_free(pending);
}

/* The manual roots of the path table: where a page and every file it
 * includes must lie. */
std::vector<const char *> scheme_manual_roots() {
  const HintorPaths *paths = paths_get();
  std::vector<const char *> roots;
  for (const char *const *list : {paths->manual_probe, paths->manual_roots})
    for (const char *const *dir = list; dir != nullptr && *dir != nullptr; dir++)
      roots.push_back(*dir);
  if (paths->own_manual_root != nullptr)
    roots.push_back(paths->own_manual_root);
  roots.push_back(nullptr);
  return roots;
}

void scheme_on_request(WebKitURISchemeRequest *request, gpointer) {
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GError) error = nullptr;
  g_autoptr(ManAddress) address = man_address_parse(uri, &error);
  if (address == nullptr) {
    g_autofree char *title = g_utf8_make_valid(uri, -1);
    /* An address naming a file was made up by a page: said once, on one line. */
    if (g_error_matches(error, MAN_ERROR, MAN_ERROR_REFUSED)) {
      g_autofree char *line = g_strdup(error->message);
      for (char *at = line; *at != '\0'; at++)
        if (g_ascii_iscntrl(*at))
          *at = ' ';
      tarvel_warning(nullptr, line);
    }
    g_autoptr(GBytes) document = man_document_for_error(title, error);
    marks_own_page(uri, 1);
    scheme_answer(request, document);
    return;
  }
  auto *pending = g_new0(SchemeRequest, 1);
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  pending->title = man_address_title(address);
  std::vector<const char *> allowed = scheme_manual_roots();
  man_page_load_async(address, paths_get()->manual_probe, allowed.data(), nullptr, scheme_on_loaded,
                      pending);
}

} // namespace

extern "C" void man_scheme_register(void) {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, MAN_ADDRESS_SCHEME, scheme_on_request, nullptr,
                                         nullptr);
  /* Not "no access": WebKit then refuses links from one man: page to another. */
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, MAN_ADDRESS_SCHEME);
  webkit_security_manager_register_uri_scheme_as_secure(security, MAN_ADDRESS_SCHEME);
}
