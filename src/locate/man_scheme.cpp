/* The "man" scheme: each request is parsed, its page loaded through the
 * manual-source library, and answered with the document or with a page
 * that says why there is none. */
#include "locate/man_scheme.h"

#include <cstring>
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

// Carries one request across the asynchronous load. It holds its own reference on the request and
// owns the title; scheme_on_loaded lets go of both.
struct SchemeRequest {
  WebKitURISchemeRequest *request;
  char *title;
};

/* A page loaded before it was asked for: its address, then the request
 * that waits for it or the document that waits for the request. */
struct SchemePrefetch {
  char *uri;
  char *title;
  WebKitURISchemeRequest *request;
  GBytes *document;
  gboolean found; /* the document is the page, not a page that says why not */
  gboolean loaded;
};

/* The one page loaded ahead, or NULL. */
SchemePrefetch *scheme_prefetched = nullptr;

void scheme_prefetch_free(SchemePrefetch *prefetch) {
  g_free(prefetch->uri);
  g_free(prefetch->title);
  if (prefetch->document != nullptr)
    g_bytes_unref(prefetch->document);
  g_free(prefetch);
}

/* Answers request with what was made of its page. */
void scheme_finish(WebKitURISchemeRequest *request, GBytes *document, bool found) {
  /* A page of the program's own is not one to record. */
  marks_own_page(webkit_uri_scheme_request_get_uri(request), !found);
  scheme_answer(request, document);
}

/* Hands a loaded page to the request that waits for it, else keeps it for
 * the request to come; one let go of and never asked for goes. */
void scheme_prefetch_on_loaded(GObject *, GAsyncResult *result, gpointer data) {
  auto *prefetch = static_cast<SchemePrefetch *>(data);
  g_autoptr(GError) error = nullptr;
  prefetch->document = man_page_load_finish(result, &error);
  prefetch->found = prefetch->document != nullptr;
  if (prefetch->document == nullptr)
    prefetch->document = man_document_for_error(prefetch->title, error);
  prefetch->loaded = TRUE;
  if (prefetch->request != nullptr) {
    scheme_finish(prefetch->request, prefetch->document, prefetch->found);
    g_object_unref(prefetch->request);
    prefetch->request = nullptr;
  } else if (prefetch == scheme_prefetched) {
    return;
  }
  if (prefetch == scheme_prefetched)
    scheme_prefetched = nullptr;
  scheme_prefetch_free(prefetch);
}

/* Answers request with the page loaded ahead when it is that page's:
 * at once, or once it is loaded. */
bool scheme_take_prefetched(WebKitURISchemeRequest *request) {
  SchemePrefetch *prefetch = scheme_prefetched;
  if (prefetch == nullptr || prefetch->request != nullptr ||
      strcmp(prefetch->uri, webkit_uri_scheme_request_get_uri(request)) != 0)
    return false;
  if (!prefetch->loaded) {
    prefetch->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    return true;
  }
  scheme_prefetched = nullptr;
  scheme_finish(request, prefetch->document, prefetch->found);
  scheme_prefetch_free(prefetch);
  return true;
}

void scheme_on_loaded(GObject *, GAsyncResult *result, gpointer data) {
  auto *pending = static_cast<SchemeRequest *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) document = man_page_load_finish(result, &error);
  bool found = document != nullptr;
  if (document == nullptr)
    document = man_document_for_error(pending->title, error);
  scheme_finish(pending->request, document, found);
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
  if (scheme_take_prefetched(request))
    return;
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
  man_page_load_async(address, paths_get()->manual_probe, allowed.data(), paths_get()->render,
                      nullptr, scheme_on_loaded, pending);
}

} // namespace

extern "C" void man_scheme_register(void) {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  WebKitWebContext *context = webkit_web_context_get_default();
  // The handler gets no user data: what a request needs later travels in its SchemeRequest.
  webkit_web_context_register_uri_scheme(context, MAN_ADDRESS_SCHEME, scheme_on_request, nullptr,
                                         nullptr);
  /* Not "no access": WebKit then refuses links from one man: page to another. */
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, MAN_ADDRESS_SCHEME);
  webkit_security_manager_register_uri_scheme_as_secure(security, MAN_ADDRESS_SCHEME);
}

extern "C" void man_scheme_prefetch(const char *uri) {
  man_scheme_prefetch_forget();
  if (uri == nullptr || !g_str_has_prefix(uri, MAN_ADDRESS_SCHEME ":"))
    return;
  /* An address that does not parse is answered at once when asked for. */
  g_autoptr(ManAddress) address = man_address_parse(uri, nullptr);
  if (address == nullptr)
    return;
  auto *prefetch = g_new0(SchemePrefetch, 1);
  prefetch->uri = g_strdup(uri);
  prefetch->title = man_address_title(address);
  scheme_prefetched = prefetch;
  std::vector<const char *> allowed = scheme_manual_roots();
  man_page_load_async(address, paths_get()->manual_probe, allowed.data(), paths_get()->render,
                      nullptr, scheme_prefetch_on_loaded, prefetch);
}

extern "C" void man_scheme_prefetch_forget(void) {
  SchemePrefetch *prefetch = scheme_prefetched;
  scheme_prefetched = nullptr;
  /* One still loading goes once it is loaded. */
  if (prefetch != nullptr && prefetch->loaded)
    scheme_prefetch_free(prefetch);
}

extern "C" int man_scheme_prefetch_loaded(void) {
  return scheme_prefetched != nullptr && scheme_prefetched->loaded ? 1 : 0;
}
