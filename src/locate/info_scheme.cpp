/* The "info" scheme: each request is parsed, its node read through the
 * Info reader in a worker thread, and answered with the document or with
 * a page that says why there is none. */
#include "locate/info_scheme.h"

#include <webkit2/webkit2.h>

#include "locate/scheme_answer.h"

#include "info_address.h"
#include "info_page.h"
#include "paths.h"

namespace {

struct SchemeRequest {
  WebKitURISchemeRequest *request;
  InfoAddress *address;
};

void scheme_on_loaded(GObject *, GAsyncResult *result, gpointer data) {
  auto *pending = static_cast<SchemeRequest *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) document = info_page_load_finish(result, &error);
  if (document == nullptr)
    document = info_page_for_error(pending->address, error);
  scheme_answer(pending->request, document);
  g_object_unref(pending->request);
  info_address_free(pending->address);
  g_free(pending);
}

void scheme_on_request(WebKitURISchemeRequest *request, gpointer) {
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GError) error = nullptr;
  InfoAddress *address = info_address_parse(uri, &error);
  if (address == nullptr) {
    g_autoptr(GBytes) document = info_page_for_bad_address(uri, error);
    scheme_answer(request, document);
    return;
  }
  auto *pending = g_new0(SchemeRequest, 1);
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  pending->address = address;
  info_page_load_async(address, paths_get()->info_roots, nullptr, scheme_on_loaded, pending);
}

} // namespace

extern "C" void info_scheme_register(void) {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, INFO_ADDRESS_SCHEME, scheme_on_request, nullptr,
                                         nullptr);
  /* Secure, but not local: a node the program shows itself is a page of its
   * own (ghtml_load_html), whose links WebKit would not follow to a local
   * scheme. The page policy decides which pages may go there. */
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, INFO_ADDRESS_SCHEME);
}
