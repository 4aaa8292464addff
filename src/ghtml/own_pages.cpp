/* Pages of the host's own in the view: shown in place of what an address
 * holds, with links back to the host, and the host's say when a page fails
 * to load. */
#include "ghtml_record.h"

#include <cstring>

namespace {

/* A page's own origin is this one: it may link to the host and show what it
 * carries, but reach no file nor anything else. */
constexpr const char *GHTML_OWN_BASE = "about:blank";

bool ghtml_is_host_link(const char *uri) {
  size_t length = strlen(TARVEL_LINK_SCHEME);
  return uri != nullptr && strncmp(uri, TARVEL_LINK_SCHEME, length) == 0 && uri[length] == ':';
}

} // namespace

extern "C" void ghtml_load_html(GtkWidget *widget, const char *html, const char *uri) {
  GHtml *ghtml = ghtml_record(widget);
  webkit_web_view_load_alternate_html(ghtml->webview, html, uri != nullptr ? uri : GHTML_OWN_BASE,
                                      GHTML_OWN_BASE);
}

extern "C" gboolean ghtml_on_load_failed(WebKitWebView *, WebKitLoadEvent, const char *uri,
                                         GError *error, GtkWidget *widget) {
  /* Stopped, or handed over to a download: nothing failed. */
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  if (uri == nullptr || !g_str_has_prefix(uri, "file:"))
    return FALSE;
  GHtml *ghtml = ghtml_record(widget);
  return tarvel_load_failed(ghtml->host, uri, error != nullptr ? error->message : nullptr) != 0;
}

extern "C" gboolean ghtml_on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                                           WebKitPolicyDecisionType type, GtkWidget *widget) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!ghtml_is_host_link(uri))
    return FALSE;
  /* The host's links are the host's to follow; WebKit has nothing to load. */
  g_autofree char *link = g_strdup(uri);
  webkit_policy_decision_ignore(decision);
  tarvel_open(ghtml_record(widget)->host, link);
  return TRUE;
}
