/* The program over a fixture tree: hintor_fixture_program PATHS [ARGS...]
 * (see fixture_program.h). */
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "hintor.h"
#include "lookup.h"
#include "paths.h"
#include "provider.h"

namespace {

// Owns one list of the key file twice over: the strings, and the null-terminated pointer table
// into them that HintorPaths takes. The object must outlive the table's use, and read() is for one
// call per object, since it appends to both vectors.
struct ProgramList {
  std::vector<std::string> strings;
  std::vector<const char *> pointers;
  const char *const *read(GKeyFile *file, const char *key) {
    g_auto(GStrv) values = g_key_file_get_string_list(file, "paths", key, nullptr, nullptr);
    // A missing key gives NULL and so an empty list, a table of just the terminator.
    for (char **value = values; value != nullptr && *value != nullptr; value++)
      strings.emplace_back(*value);
    // Pointers are taken only once strings is complete, because growing the vector can move the
    // strings and leave earlier c_str() results dangling.
    for (const std::string &s : strings)
      pointers.push_back(s.c_str());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// A missing key reads the same as an empty value.
std::string program_string(GKeyFile *file, const char *key) {
  g_autofree char *value = g_key_file_get_string(file, "paths", key, nullptr);
  return value != nullptr ? value : "";
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    g_printerr("usage: %s PATHS [ARGS...]\n", argv[0]);
    return 125;
  }
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_load_from_file(file, argv[1], G_KEY_FILE_NONE, &error)) {
    g_printerr("%s: %s\n", argv[1], error->message);
    return 125;
  }
  ProgramList gtkdoc, manual, manual_probe, gtkdoc_probe, docbase;
  std::string doc = program_string(file, "doc"), own_manual = program_string(file, "own_manual"),
              debian_doc = program_string(file, "debian_doc");
  // Filled by position, so the order must match HintorPaths; members left out, such as info_roots,
  // become null.
  HintorPaths paths = {gtkdoc.read(file, "gtkdoc"),
                       manual.read(file, "manual"),
                       doc.c_str(),
                       manual_probe.read(file, "manual_probe"),
                       gtkdoc_probe.read(file, "gtkdoc_probe"),
                       own_manual.c_str(),
                       docbase.read(file, "docbase"),
                       debian_doc.empty() ? nullptr : debian_doc.c_str()};
  paths_override(&paths);
  if (argc >= 3 && strcmp(argv[2], "--search-provider") == 0) {
    QueryRoots roots = lookup_roots();
    const char *const launcher[] = {argv[0], argv[1], nullptr};
    return query_provider_main(&roots, launcher, 600);
  }
  /* The program as main runs it, with the program's own name first. */
  argv[1] = argv[0];
  // With prog, paths.ini, x (argc 3), hintor_main gets prog, x (argc 2).
  return hintor_main(argc - 1, argv + 1);
}
