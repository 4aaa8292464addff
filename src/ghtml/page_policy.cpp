/* Where pages and their parts may come from: the documentation directories
 * and the host's own schemes, never the network. Navigations are decided
 * here; resources inside a page go through a content filter. */
#include "ghtml_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "roots.h"

namespace {

/* Empty documents that frames start out with. */
constexpr const char *GHTML_EMPTY_PAGES[] = {"about:blank", "about:srcdoc"};
/* What a click on a link may hand to the user's own programs. */
constexpr const char *GHTML_EXTERNAL_SCHEMES[] = {"http", "https", "ftp", "mailto"};
/* Every resource type a content rule knows except "document", the pages and
 * frames themselves, which the navigation policy decides on, and "popup",
 * a new window, which the host decides on and whose view has a policy of
 * its own. */
constexpr const char *GHTML_FILTER_PARTS =
    "[\"image\",\"style-sheet\",\"script\",\"font\",\"raw\",\"svg-document\",\"media\","
    "\"ping\",\"fetch\",\"websocket\",\"other\"]";
/* Addresses of the network, as the content rules write them. */
constexpr const char *GHTML_FILTER_REMOTE[] = {"https?", "wss?", "ftp"};
constexpr const char *GHTML_FILTER_DIR = "content-filters";
/* A waiting decision's kind, plus one. */
constexpr const char *GHTML_DECISION_TYPE_KEY = "ghtml-decision-type";
constexpr const char *GHTML_FILTER_PREFIX = "pages-";
/* What a broken entry of the store is renamed to: its name and this. */
constexpr const char *GHTML_FILTER_ASIDE = ".broken";

gboolean ghtml_show_uri_default(GtkWindow *parent, const char *uri, guint32 timestamp,
                                GError **error) {
  return gtk_show_uri_on_window(parent, uri, timestamp, error);
}

GhtmlShowUriFunc ghtml_show_uri = ghtml_show_uri_default;

bool ghtml_scheme_is(const char *uri, const char *scheme) {
  g_autofree char *own = g_uri_parse_scheme(uri);
  return own != nullptr && g_ascii_strcasecmp(own, scheme) == 0;
}

/* The part of an address before its query or fragment. */
std::string ghtml_uri_base(const char *uri) {
  return std::string(uri, strcspn(uri, "?#"));
}

/* The real place a missing file would have: the real path of its nearest
 * existing directory, and the rest of the path as text. */
std::string ghtml_missing_real_path(const char *path) {
  g_autofree char *tidy = g_canonicalize_filename(path, "/");
  std::string rest;
  std::string dir = tidy;
  while (dir.size() > 1) {
    size_t slash = dir.rfind('/');
    rest = dir.substr(slash) + rest;
    dir = slash == 0 ? "/" : dir.substr(0, slash);
    if (g_autofree char *real = roots_real_path(dir.c_str()))
      return (strcmp(real, "/") == 0 ? std::string() : std::string(real)) + rest;
  }
  return tidy;
}

/* A local file that a page may go to: a regular file whose real place lies
 * under one of the roots, so that a symbolic link in a documentation tree
 * leads nowhere else; or a file that is not there, inside the roots, whose
 * load fails and gets the host's page for a missing one. */
bool ghtml_file_allowed(const char *uri, char **dirs) {
  std::string base = ghtml_uri_base(uri);
  g_autofree char *host = nullptr;
  g_autofree char *path = g_filename_from_uri(base.c_str(), &host, nullptr);
  if (path == nullptr || (host != nullptr && g_ascii_strcasecmp(host, "localhost") != 0))
    return false;
  g_autoptr(Roots) roots = roots_new(dirs);
  if (g_autofree char *real = roots_real_path(path)) {
    g_autofree char *file = roots_check_file(roots, path);
    return file != nullptr;
  }
  struct stat info;
  if (lstat(path, &info) == 0)
    return false; /* there, but not to be resolved: a dangling or looping link */
  return roots_contain(roots, ghtml_missing_real_path(path).c_str());
}

bool ghtml_in_list(const char *uri, WebKitBackForwardListItem *item) {
  return item != nullptr && g_strcmp0(webkit_back_forward_list_item_get_uri(item), uri) == 0;
}

/* Pages of the view's own history were allowed when they were first shown. */
bool ghtml_in_history(WebKitWebView *webview, const char *uri) {
  WebKitBackForwardList *history = webkit_web_view_get_back_forward_list(webview);
  if (ghtml_in_list(uri, webkit_back_forward_list_get_current_item(history)))
    return true;
  bool found = false;
  for (GList *list : {webkit_back_forward_list_get_back_list(history),
                      webkit_back_forward_list_get_forward_list(history)}) {
    for (GList *item = list; item != nullptr; item = item->next)
      found = found || ghtml_in_list(uri, WEBKIT_BACK_FORWARD_LIST_ITEM(item->data));
    g_list_free(list);
  }
  return found;
}

/* A link within the page on show, which moves to another place of it. */
bool ghtml_same_document(WebKitWebView *webview, const char *uri) {
  const char *current = webkit_web_view_get_uri(webview);
  return current != nullptr && strchr(uri, '#') != nullptr &&
         ghtml_uri_base(current) == ghtml_uri_base(uri);
}

void ghtml_policy_report(GHtml *ghtml, const char *format, const char *uri) {
  g_autofree char *message = g_strdup_printf(format, uri);
  tarvel_warning(ghtml->host, message);
}

/* Hands a remote address to the user's own programs once WebKit's signal is
 * over: an error dialog would otherwise run inside it. */
struct GhtmlExternal {
  GWeakRef widget;
  char *uri;
};

gboolean ghtml_on_open_external(gpointer data) {
  auto *external = static_cast<GhtmlExternal *>(data);
  auto *widget = static_cast<GtkWidget *>(g_weak_ref_get(&external->widget));
  GHtml *ghtml = widget != nullptr ? ghtml_record(widget) : nullptr;
  if (ghtml != nullptr) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
    GtkWindow *parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    g_autoptr(GError) error = nullptr;
    if (!ghtml_show_uri(parent, external->uri, GDK_CURRENT_TIME, &error)) {
      /* TRANSLATORS: the first %s is an address, the second why it failed. */
      const char *format = _("The link %s could not be opened: %s");
      g_autofree char *message = g_strdup_printf(format, external->uri, error->message);
      tarvel_error(ghtml->host, message, -1);
    }
  }
  if (widget != nullptr)
    g_object_unref(widget);
  g_weak_ref_clear(&external->widget);
  g_free(external->uri);
  g_free(external);
  return G_SOURCE_REMOVE;
}

void ghtml_open_external(GHtml *ghtml, const char *uri) {
  auto *external = g_new0(GhtmlExternal, 1);
  g_weak_ref_init(&external->widget, ghtml->widget);
  external->uri = g_strdup(uri);
  g_idle_add(ghtml_on_open_external, external);
}

bool ghtml_external(const char *uri) {
  for (const char *scheme : GHTML_EXTERNAL_SCHEMES)
    if (ghtml_scheme_is(uri, scheme))
      return true;
  return false;
}

void ghtml_decide_navigation(GHtml *ghtml, WebKitNavigationPolicyDecision *decision) {
  auto *policy = WEBKIT_POLICY_DECISION(decision);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  if (uri == nullptr) {
    webkit_policy_decision_ignore(policy);
    return;
  }

  /* The host's own loads (the command line, the locators, the Open page
   * dialog) open as asked; so do reloads, history steps and the page that
   * the stopped-page offers again. */
  bool redirect = webkit_navigation_action_is_redirect(action);
  bool host = false;
  if (!redirect) {
    for (guint i = 0; i < ghtml->host_uris->len && !host; i++)
      if (strcmp(uri, static_cast<const char *>(ghtml->host_uris->pdata[i])) == 0) {
        g_ptr_array_remove_index(ghtml->host_uris, i);
        host = true;
      }
    if (!host && g_strcmp0(uri, ghtml->stopped_uri) == 0) {
      g_clear_pointer(&ghtml->stopped_uri, g_free);
      host = true;
    }
  }
  bool history =
      (type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) &&
      !redirect && ghtml_in_history(ghtml->webview, uri);
  /* With no content filter in place a page from a file is not shown at all:
   * nothing would keep what it names on the network out. */
  bool unfiltered = ghtml->unfiltered && ghtml_scheme_is(uri, "file");
  bool own = ghtml_own_scheme(ghtml, uri);
  if (!unfiltered &&
      (host || history || ghtml_page_allowed(ghtml, uri) || (own && ghtml_user_clicked(action)) ||
       ghtml_same_document(ghtml->webview, uri))) {
    webkit_policy_decision_use(policy);
    return;
  }

  webkit_policy_decision_ignore(policy);
  if (unfiltered)
    /* TRANSLATORS: %s is the address of a page that was not opened. */
    ghtml_policy_report(ghtml, _("not opened, remote content in it cannot be blocked: %s"), uri);
  else if (own)
    /* TRANSLATORS: %s is the address of a page that was not opened. */
    ghtml_policy_report(ghtml, _("not opened, only a click on its link opens it: %s"), uri);
  else if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && ghtml_external(uri))
    ghtml_open_external(ghtml, uri);
  else
    /* TRANSLATORS: %s is the address of a page that was not opened. */
    ghtml_policy_report(ghtml, _("not opened, it is not part of the documentation: %s"), uri);
}

/* A page's request for a window of its own goes on to the view's "create"
 * signal, where the host decides; the new window's view has a policy of its
 * own. A link to the network opened that way goes to the browser. */
void ghtml_decide_new_window(GHtml *ghtml, WebKitNavigationPolicyDecision *decision) {
  auto *policy = WEBKIT_POLICY_DECISION(decision);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      ghtml_external(uri)) {
    webkit_policy_decision_ignore(policy);
    ghtml_open_external(ghtml, uri);
    return;
  }
  webkit_policy_decision_use(policy);
}

/* A response that the view cannot show would become a download. */
void ghtml_decide_response(GHtml *ghtml, WebKitResponsePolicyDecision *decision) {
  auto *policy = WEBKIT_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_mime_type_supported(decision)) {
    webkit_policy_decision_use(policy);
    return;
  }
  webkit_policy_decision_ignore(policy);
  const char *uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  ghtml_policy_report(ghtml, _("download refused: %s"), uri != nullptr ? uri : "");
}

/* Bytes of a file URL's path as WebKit writes them: the ones its URL
 * parser escapes in a path are escaped, in upper case. */
std::string ghtml_url_path(const char *path) {
  static const char *const HEX = "0123456789ABCDEF";
  std::string result;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != '\0'; p++) {
    if (*p <= 0x20 || *p >= 0x7f || strchr("\"#<>?`{}", *p) != nullptr) {
      result += '%';
      result += HEX[*p >> 4];
      result += HEX[*p & 0xf];
    } else {
      result += static_cast<char>(*p);
    }
  }
  return result;
}

/* A regular expression matching text literally, in the content rules' own
 * dialect, written as a JSON string's contents. */
std::string ghtml_rule_literal(const std::string &text) {
  std::string result;
  for (char c : text) {
    if (strchr(".*+?^$[](){}|\\", c) != nullptr)
      result += "\\\\";
    result += c;
  }
  return result;
}

/* Where the compiled filter is kept, in turn: the cache, and for a cache
 * that cannot hold it (read-only, full) the runtime directory, for this
 * session. */
std::vector<std::string> ghtml_filter_dirs() {
  std::vector<std::string> dirs;
  for (const char *base : {g_get_user_cache_dir(), g_get_user_runtime_dir()}) {
    g_autofree char *dir = g_build_filename(base, "hintor", GHTML_FILTER_DIR, nullptr);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
      dirs.push_back(dir);
  }
  return dirs;
}

/* A broken entry of the store is renamed out of WebKit's way, to be made
 * again, with one line. */
void ghtml_filter_set_aside(GHtml *ghtml, const std::string &path, const char *what) {
  std::string aside = path + GHTML_FILTER_ASIDE;
  if (g_rename(path.c_str(), aside.c_str()) != 0)
    return;
  g_autofree char *message = g_strdup_printf(what, path.c_str(), aside.c_str());
  tarvel_warning(ghtml->host, message);
}

struct GhtmlFilterWait {
  GWeakRef widget;
  char *identifier;
  GBytes *rules;
  std::vector<std::string> dirs;
  size_t dir; /* the one being tried */
  WebKitUserContentFilterStore *store;
  std::string failures; /* why the ones before failed */
};

void ghtml_filter_wait_free(GhtmlFilterWait *wait) {
  g_weak_ref_clear(&wait->widget);
  g_free(wait->identifier);
  g_bytes_unref(wait->rules);
  g_clear_object(&wait->store);
  delete wait;
}

/* The widget's record while it is there (with a reference on the widget). */
GHtml *ghtml_filter_owner(GhtmlFilterWait *wait, GtkWidget **widget) {
  *widget = static_cast<GtkWidget *>(g_weak_ref_get(&wait->widget));
  return *widget != nullptr ? ghtml_record(*widget) : nullptr;
}

void ghtml_filter_finish(GhtmlFilterWait *wait, WebKitUserContentFilter *filter) {
  GtkWidget *widget = nullptr;
  if (GHtml *ghtml = ghtml_filter_owner(wait, &widget)) {
    if (filter != nullptr) {
      webkit_user_content_manager_add_filter(
          webkit_web_view_get_user_content_manager(ghtml->webview), filter);
    } else {
      ghtml->unfiltered = TRUE;
      /* TRANSLATORS: %s is why the filter could be kept nowhere. */
      const char *what =
          _("remote content in pages cannot be blocked, pages from files are not shown: %s");
      ghtml_policy_report(ghtml, what, wait->failures.c_str());
    }
    ghtml_filter_ready(ghtml);
  }
  if (widget != nullptr)
    g_object_unref(widget);
  ghtml_filter_wait_free(wait);
}

void ghtml_filter_try(GhtmlFilterWait *wait);

void ghtml_on_filter_saved(GObject *store, GAsyncResult *result, gpointer data) {
  auto *wait = static_cast<GhtmlFilterWait *>(data);
  g_autoptr(GError) error = nullptr;
  WebKitUserContentFilter *filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter == nullptr) {
    if (!wait->failures.empty())
      wait->failures += "; ";
    wait->failures += wait->dirs[wait->dir] + ": " + error->message;
    wait->dir++;
    ghtml_filter_try(wait);
    return;
  }
  ghtml_filter_finish(wait, filter);
  webkit_user_content_filter_unref(filter);
}

/* The file in which WebKit keeps the filter: its name ends with the
 * filter's; "" when there is none. */
std::string ghtml_filter_file(const std::string &dir, const char *identifier) {
  std::string found;
  GDir *handle = g_dir_open(dir.c_str(), 0, nullptr);
  if (handle == nullptr)
    return found;
  std::string tail = std::string("-") + identifier;
  for (const char *name; found.empty() && (name = g_dir_read_name(handle)) != nullptr;)
    if (g_str_has_suffix(name, tail.c_str()))
      found = dir + "/" + name;
  g_dir_close(handle);
  return found;
}

/* A filter compiled by an earlier run is loaded as it is; any other is
 * compiled, under a name made from its rules. A stored one that does not
 * load is set aside first. */
void ghtml_on_filter_loaded(GObject *store, GAsyncResult *result, gpointer data) {
  auto *wait = static_cast<GhtmlFilterWait *>(data);
  WebKitUserContentFilter *filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
  if (filter == nullptr) {
    std::string stored = ghtml_filter_file(wait->dirs[wait->dir], wait->identifier);
    GtkWidget *widget = nullptr;
    GHtml *ghtml = ghtml_filter_owner(wait, &widget);
    /* TRANSLATORS: the first %s is a file, the second its new name. */
    const char *what =
        _("the content filter %s does not load: set aside as %s, and compiled again");
    if (!stored.empty() && ghtml != nullptr)
      ghtml_filter_set_aside(ghtml, stored, what);
    if (widget != nullptr)
      g_object_unref(widget);
    webkit_user_content_filter_store_save(wait->store, wait->identifier, wait->rules, nullptr,
                                          ghtml_on_filter_saved, wait);
    return;
  }
  ghtml_filter_finish(wait, filter);
  webkit_user_content_filter_unref(filter);
}

/* Tries the next place for the store, or gives up. */
void ghtml_filter_try(GhtmlFilterWait *wait) {
  g_clear_object(&wait->store);
  if (wait->dir >= wait->dirs.size()) {
    ghtml_filter_finish(wait, nullptr);
    return;
  }
  const std::string &dir = wait->dirs[wait->dir];
  struct stat info;
  GtkWidget *widget = nullptr;
  GHtml *ghtml = ghtml_filter_owner(wait, &widget);
  if (ghtml == nullptr) {
    /* The widget went meanwhile: nothing to put the filter in. */
    if (widget != nullptr)
      g_object_unref(widget);
    ghtml_filter_wait_free(wait);
    return;
  }
  /* TRANSLATORS: the first %s is a directory, the second its new name. */
  const char *what = _("the content filter store %s is not a directory: set aside as %s, and "
                       "made again");
  if (stat(dir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    ghtml_filter_set_aside(ghtml, dir, what);
  if (widget != nullptr)
    g_object_unref(widget);
  wait->store = webkit_user_content_filter_store_new(dir.c_str());
  webkit_user_content_filter_store_load(wait->store, wait->identifier, nullptr,
                                        ghtml_on_filter_loaded, wait);
}

} // namespace

extern "C" void ghtml_show_uri_override(GhtmlShowUriFunc func) {
  ghtml_show_uri = func != nullptr ? func : ghtml_show_uri_default;
}

extern "C" gboolean ghtml_page_allowed(GHtml *ghtml, const char *uri) {
  for (const char *page : GHTML_EMPTY_PAGES)
    if (strcmp(uri, page) == 0)
      return TRUE;
  if (ghtml_scheme_is(uri, "file")) {
    g_auto(GStrv) roots = tarvel_get_page_roots(ghtml->host);
    return ghtml_file_allowed(uri, roots);
  }
  return FALSE;
}

extern "C" gboolean ghtml_own_scheme(GHtml *ghtml, const char *uri) {
  g_auto(GStrv) schemes = tarvel_get_page_schemes(ghtml->host);
  for (char **scheme = schemes; scheme != nullptr && *scheme != nullptr; scheme++)
    if (ghtml_scheme_is(uri, *scheme))
      return TRUE;
  return FALSE;
}

extern "C" gboolean ghtml_user_clicked(WebKitNavigationAction *action) {
  /* A script's click on a link is no gesture; a key that follows a link is. */
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_is_user_gesture(action);
}

extern "C" gboolean ghtml_on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                                           WebKitPolicyDecisionType type, GHtml *ghtml) {
  /* Until the content filter is in place no page starts: what it would load
   * from the network could not be stopped. WebKit waits for the answer. */
  if (ghtml->waiting != nullptr) {
    g_object_set_data(G_OBJECT(decision), GHTML_DECISION_TYPE_KEY, GINT_TO_POINTER(type + 1));
    g_ptr_array_add(ghtml->waiting, g_object_ref(decision));
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    ghtml_decide_new_window(ghtml, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  else if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision))
    ghtml_decide_navigation(ghtml, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  else if (WEBKIT_IS_RESPONSE_POLICY_DECISION(decision))
    ghtml_decide_response(ghtml, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

extern "C" void ghtml_filter_ready(GHtml *ghtml) {
  GPtrArray *waiting = ghtml->waiting;
  ghtml->waiting = nullptr;
  if (waiting == nullptr)
    return;
  for (guint i = 0; i < waiting->len; i++) {
    auto *decision = WEBKIT_POLICY_DECISION(waiting->pdata[i]);
    int type = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(decision), GHTML_DECISION_TYPE_KEY)) - 1;
    ghtml_on_decide_policy(ghtml->webview, decision, WebKitPolicyDecisionType(type), ghtml);
  }
  g_ptr_array_unref(waiting);
  ghtml_show_pending(ghtml);
}

extern "C" void ghtml_policy_forget(GHtml *ghtml) {
  if (ghtml->waiting == nullptr)
    return;
  for (guint i = 0; i < ghtml->waiting->len; i++)
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(ghtml->waiting->pdata[i]));
  g_clear_pointer(&ghtml->waiting, g_ptr_array_unref);
}

extern "C" char *ghtml_filter_rules_new(char **roots) {
  /* The rules' expressions know no alternatives: one rule per scheme. */
  std::string rules = "[";
  for (const char *scheme : GHTML_FILTER_REMOTE)
    rules += std::string("{\"trigger\":{\"url-filter\":\"^") + scheme +
             ":\"},\"action\":{\"type\":\"block\"}},";
  /* The parts of a page come from files of the roots and from the page
   * itself (data: addresses), whatever scheme else they name: the host's
   * own schemes answer pages, never the parts of one. */
  rules += "{\"trigger\":{\"url-filter\":\".*\",\"resource-type\":";
  rules += GHTML_FILTER_PARTS;
  rules += "},\"action\":{\"type\":\"block\"}}";
  rules += ",{\"trigger\":{\"url-filter\":\"^data:\",\"resource-type\":";
  rules += GHTML_FILTER_PARTS;
  rules += "},\"action\":{\"type\":\"ignore-previous-rules\"}}";
  for (char **root = roots; root != nullptr && *root != nullptr; root++) {
    if (!g_path_is_absolute(*root))
      continue;
    g_autofree char *tidy = g_canonicalize_filename(*root, "/");
    std::string prefix = "file://" + ghtml_url_path(tidy);
    if (prefix.back() != '/')
      prefix += '/';
    rules += ",{\"trigger\":{\"url-filter\":\"^" + ghtml_rule_literal(prefix) +
             "\",\"url-filter-is-case-sensitive\":true,\"resource-type\":";
    rules += GHTML_FILTER_PARTS;
    rules += "},\"action\":{\"type\":\"ignore-previous-rules\"}}";
  }
  rules += "]";
  return g_strdup(rules.c_str());
}

extern "C" void ghtml_policy_attach(GHtml *ghtml) {
  g_signal_connect(ghtml->webview, "decide-policy", G_CALLBACK(ghtml_on_decide_policy), ghtml);

  g_auto(GStrv) roots = tarvel_get_page_roots(ghtml->host);
  char *rules = ghtml_filter_rules_new(roots);
  auto *wait = new GhtmlFilterWait{};
  g_weak_ref_init(&wait->widget, ghtml->widget);
  g_autofree char *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules, -1);
  wait->identifier = g_strconcat(GHTML_FILTER_PREFIX, digest, nullptr);
  wait->rules = g_bytes_new_take(rules, strlen(rules));
  wait->dirs = ghtml_filter_dirs();
  wait->dir = 0;
  ghtml_filter_try(wait);
}
