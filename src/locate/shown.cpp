/* The containment rule on the loads the program makes itself: rows, the
 * command line, the locators and the Open page dialog all load through
 * here. */
#include "locate/shown.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "ghtml.h"
#include "locate/urls.h"
#include "paths.h"
#include "roots.h"

namespace {

constexpr const char *SHOWN_FILE_SCHEME = "file";

/* The file a file:// address names, without its query or fragment, which
 * WebKit leaves out when it opens the file; NULL for any other address. */
char *shown_file_of(const char *url) {
  g_autofree char *scheme = g_uri_parse_scheme(url);
  if (scheme == nullptr || g_ascii_strcasecmp(scheme, SHOWN_FILE_SCHEME) != 0)
    return nullptr;
  std::string plain(url, strcspn(url, "?#"));
  char *path = g_filename_from_uri(plain.c_str(), nullptr, nullptr);
  /* A file address GLib cannot read is refused, never handed on. */
  return path != nullptr ? path : g_strdup("");
}

} // namespace

extern "C" gboolean locate_may_show(const char *path) {
  g_autofree char *real = roots_check_file(paths_roots(), path);
  return real != nullptr;
}

extern "C" gboolean locate_refused(const char *path) {
  if (path == nullptr || path[0] != '/')
    return TRUE;
  struct stat info;
  return !locate_may_show(path) && lstat(path, &info) == 0;
}

extern "C" int locate_load_url(Hintor *hintor, const char *url) {
  if (url == nullptr)
    return -1;
  g_autofree char *path = shown_file_of(url);
  if (path != nullptr && locate_refused(path)) {
    /* The page a missing file gets, told apart by its reason only. */
    hintor_show_missing_file(hintor, url, g_strerror(EACCES));
    return -1;
  }
  ghtml_load_url(hintor->view, url);
  return 0;
}

extern "C" int locate_load_file(Hintor *hintor, const char *path) {
  g_autofree char *url = path != nullptr ? locate_file_url(path) : nullptr;
  return locate_load_url(hintor, url);
}
