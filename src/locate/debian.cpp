/* The package pages of Debian's trees (doc-base documents and
 * /usr/share/doc/<package>/html), opened where the package root lacks the
 * page asked for. */
#include "hintor.h"

#include <unistd.h>

#include "docbase.h"
#include "locate/shown.h"
#include "paths.h"
#include "rules.h"

namespace {

constexpr const char *DEBIAN_DEFAULT_PAGE = "index";

/* The file that stands in for the package root's page: a new path, or NULL
 * when the package root has that page, no Debian tree is configured, or
 * Debian's trees do not have it either. The lookup reads every control file
 * again, a millisecond or so, which a request from the user can afford. */
char *debian_file(const char *package, const char *page) {
  const HintorPaths *paths = paths_get();
  bool dirs = paths->docbase_dirs != nullptr && paths->docbase_dirs[0] != nullptr;
  if (package == nullptr || (!dirs && paths->debian_doc_root == nullptr))
    return nullptr;
  if (paths->doc_root != nullptr) {
    g_autofree char *own =
        g_strconcat(paths->doc_root, "/", package, "/",
                    page != nullptr ? page : DEBIAN_DEFAULT_PAGE, INDEX_PAGE_SUFFIX, nullptr);
    if (access(own, F_OK) == 0)
      return nullptr;
  }
  /* No books: a document that repeats one is not listed, but asked for by
   * name it still opens. */
  const DocbaseOptions options = {paths->docbase_dirs, paths->debian_doc_root, nullptr};
  return docbase_lookup(&options, package, page);
}

} // namespace

extern "C" int hintor_open_debian(Hintor *hintor, const char *package, const char *page) {
  g_return_val_if_fail(hintor != nullptr, -1);
  g_autofree char *file = debian_file(package, page);
  if (file == nullptr)
    return -1;
  return locate_load_file(hintor, file);
}
