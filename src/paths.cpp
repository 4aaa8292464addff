/* The built-in documentation directories. */
#include "paths.h"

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

// Filled by position: the order must stay that of the fields of HintorPaths. PATHS_GTKDOC serves
// both the loader and the probe.
constexpr HintorPaths PATHS_DEFAULT = {
    PATHS_GTKDOC,       PATHS_MANUAL,     "/usr/local/share/doc/html",
    PATHS_MANUAL_PROBE, PATHS_GTKDOC,     "/usr/local/share/man",
    PATHS_DOCBASE,      "/usr/share/doc",
};

const HintorPaths *paths_current = &PATHS_DEFAULT;

} // namespace

extern "C" const HintorPaths *paths_get(void) {
  return paths_current;
}

// Keeps the pointer and copies nothing. A table fetched earlier with paths_get stays the one its
// holder reads.
extern "C" void paths_override(const HintorPaths *paths) {
  paths_current = paths != nullptr ? paths : &PATHS_DEFAULT;
}
