/* Page files and their URLs. GLib's file-name-to-URI rules escape what a
 * URL would otherwise read as syntax (" ", "#", "?", "%"), so every name
 * opens its own file; plain names come out unchanged. Paths and URLs are
 * GLib strings, except the API book path, which the base library joins and
 * whose null result the book locator reports as a failure. */
#include "locate/urls.h"

#include <glib.h>

#include "corvane.h"
#include "rules.h"

namespace {

char *urls_from_path(const char *path) {
  if (path == nullptr)
    return nullptr;
  return g_filename_to_uri(path, nullptr, nullptr);
}

} // namespace

extern "C" char *locate_manual_path(const char *root, const char *section, const char *page) {
  if (root == nullptr || section == nullptr || page == nullptr)
    return nullptr;
  return g_strconcat(root, "/html", section, "/", page, INDEX_PAGE_SUFFIX, nullptr);
}

extern "C" char *locate_gtkdoc_path(const char *root, const char *book) {
  if (root == nullptr || book == nullptr)
    return nullptr;
  return string_new_append(root, "/", book, "/index" INDEX_PAGE_SUFFIX, nullptr);
}

extern "C" char *locate_contents_url(const char *doc_root, const char *package,
                                     const char *command) {
  if (doc_root == nullptr || package == nullptr || command == nullptr)
    return nullptr;
  g_autofree char *path =
      g_strconcat(doc_root, "/", package, "/", command, INDEX_PAGE_SUFFIX, nullptr);
  return urls_from_path(path);
}

extern "C" char *locate_manual_url(const char *root, const char *section, const char *page) {
  g_autofree char *path = locate_manual_path(root, section, page);
  return urls_from_path(path);
}

extern "C" char *locate_file_url(const char *path) {
  return urls_from_path(path);
}

extern "C" char *locate_gtkdoc_url(const char *root, const char *book) {
  StringOwner path = string_adopt(locate_gtkdoc_path(root, book));
  return urls_from_path(path.get());
}
