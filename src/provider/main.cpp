/* hintor-search-provider: the desktop shell's search over the documentation,
 * started by the session bus when the shell first asks. */
#include <clocale>

#include "paths.h"
#include "provider.h"

namespace {

/* Without a call for this long the service ends; the bus starts it again. */
constexpr guint PROVIDER_IDLE_SECONDS = 120;

} // namespace

int main(int, char **) {
  setlocale(LC_ALL, "");
  const HintorPaths *paths = paths_get();
  QueryRoots roots = {paths->gtkdoc_roots, paths->manual_roots,    paths->doc_root,
                      paths->docbase_dirs, paths->debian_doc_root, paths_roots()};
  const char *const launcher[] = {HINTOR_INSTALLED_BINARY, nullptr};
  return query_provider_main(&roots, launcher, PROVIDER_IDLE_SECONDS);
}
