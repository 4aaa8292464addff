/* The program's own schemes answer WebKit with pages made in memory. */
#include "locate/scheme_answer.h"

namespace {

constexpr const char *SCHEME_MIME = "text/html";

} // namespace

void scheme_answer(WebKitURISchemeRequest *request, GBytes *document) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(document);
  webkit_uri_scheme_request_finish(request, stream, gint64(g_bytes_get_size(document)),
                                   SCHEME_MIME);
}
