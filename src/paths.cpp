/* The built-in documentation directories. */
#include "paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "roots.h"

namespace {

/* Entries 3 and 4 repeat 1 and 2; the loaders' pass-over rule skips them and
 * the probes walk them again. */
const char *const PATHS_GTKDOC[] = {
    "/usr/local/share/gtk-doc/html",
    "/usr/local/share/devhelp/books",
    "/usr/local/share/gtk-doc/html",
    "/usr/local/share/devhelp/books",
    "/usr/share/gtk-doc/html",
    "/usr/share/devhelp/books",
    nullptr,
};

const char *const PATHS_MANUAL[] = {"/usr/local/share/man", "/usr/share/man", nullptr};

// Wider than PATHS_MANUAL by /usr/local/man and /usr/man, so the locator can find a page in a root
// that the loader does not scan.
const char *const PATHS_MANUAL_PROBE[] = {
    "/usr/local/share/man",
    "/usr/local/man",
    "/usr/local/share/man",
    "/usr/local/man",
    "/usr/share/man",
    "/usr/man",
    nullptr,
};

const char *const PATHS_DOCBASE[] = {"/usr/share/doc-base", "/usr/local/share/doc-base", nullptr};

const char *const PATHS_INFO[] = {"/usr/local/share/info", "/usr/share/info"};

/* The Info directories: each absolute directory of $INFOPATH first, as the
 * info reader looks there first, then the built-in ones, each once. Read
 * once, when the program starts. */
const char *const *paths_info_roots() {
  static std::vector<std::string> dirs;
  static std::vector<const char *> table;
  const char *infopath = getenv("INFOPATH");
  g_auto(GStrv) given = g_strsplit(infopath != nullptr ? infopath : "", ":", -1);
  for (char **dir = given; *dir != nullptr; dir++)
    if (g_path_is_absolute(*dir))
      dirs.emplace_back(*dir);
  for (const char *dir : PATHS_INFO)
    dirs.emplace_back(dir);
  for (const std::string &dir : dirs) {
    bool seen = false;
    for (const char *kept : table)
      seen = seen || dir == kept;
    if (!seen)
      table.push_back(dir.c_str());
  }
  table.push_back(nullptr);
  return table.data();
}

const HintorPaths PATHS_DEFAULT = {
    PATHS_GTKDOC,       PATHS_MANUAL,     "/usr/local/share/doc/html",
    PATHS_MANUAL_PROBE, PATHS_GTKDOC,     "/usr/local/share/man",
    PATHS_DOCBASE,      "/usr/share/doc", paths_info_roots(),
};

const HintorPaths *paths_current = &PATHS_DEFAULT;

std::mutex paths_roots_lock;
Roots *paths_roots_made = nullptr;
/* Sets made for tables that were replaced since: a worker that read one may
 * still be walking it, so they are kept for the life of the process. Only
 * tests and benchmarks replace the table, a few times a run. */
std::vector<Roots *> *paths_roots_retired = new std::vector<Roots *>;

} // namespace

extern "C" const HintorPaths *paths_get(void) {
  return paths_current;
}

extern "C" void paths_override(const HintorPaths *paths) {
  std::lock_guard<std::mutex> hold(paths_roots_lock);
  paths_current = paths != nullptr ? paths : &PATHS_DEFAULT;
  if (paths_roots_made != nullptr)
    paths_roots_retired->push_back(paths_roots_made);
  paths_roots_made = nullptr;
}

extern "C" const Roots *paths_roots(void) {
  std::lock_guard<std::mutex> hold(paths_roots_lock);
  if (paths_roots_made == nullptr) {
    const HintorPaths *paths = paths_current;
    const char *const single[] = {paths->doc_root, paths->own_manual_root, paths->debian_doc_root,
                                  nullptr};
    /* A NULL entry would end the list early. */
    const char *given[G_N_ELEMENTS(single)] = {};
    size_t count = 0;
    for (const char *root : single)
      if (root != nullptr)
        given[count++] = root;
    const char *const empty[] = {nullptr};
    auto list = [&](const char *const *dirs) { return dirs != nullptr ? dirs : empty; };
    paths_roots_made =
        roots_new_from_lists(list(paths->gtkdoc_roots), list(paths->gtkdoc_probe),
                             list(paths->manual_roots), list(paths->manual_probe),
                             list(paths->docbase_dirs), given, list(paths->info_roots), nullptr);
  }
  return paths_roots_made;
}
