/* The real program over a fixture tree as a process of its own:
 * HINTOR_FIXTURE_PROGRAM reads the table of paths from a key file that
 * fixture_program_paths writes, points the program at it (paths_override)
 * and runs it with the arguments that follow, as main would; with
 * "--search-provider" it serves the desktop's search instead. */
#ifndef HINTOR_TEST_FIXTURE_PROGRAM_H
#define HINTOR_TEST_FIXTURE_PROGRAM_H

#include <string>
#include <vector>

#include <glib.h>

#include "fixture_paths.h"

#define FIXTURE_PROGRAM_GROUP "paths"

/* Writes the key file of the roots into the tree; answers its path. */
inline std::string fixture_program_paths(const TestTree &tree, const FixtureRoots &roots) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  auto list = [&](const char *key, const std::vector<std::string> &values) {
    std::vector<const char *> strings;
    for (const std::string &value : values)
      strings.push_back(value.c_str());
    g_key_file_set_string_list(file, FIXTURE_PROGRAM_GROUP, key, strings.data(), strings.size());
  };
  list("gtkdoc", roots.gtkdoc);
  list("manual", roots.manual);
  g_key_file_set_string(file, FIXTURE_PROGRAM_GROUP, "doc", roots.doc.c_str());
  list("manual_probe", roots.manual_probe);
  list("gtkdoc_probe", roots.gtkdoc_probe);
  g_key_file_set_string(file, FIXTURE_PROGRAM_GROUP, "own_manual", roots.own_manual.c_str());
  list("docbase", roots.docbase);
  g_key_file_set_string(file, FIXTURE_PROGRAM_GROUP, "debian_doc", roots.debian_doc.c_str());
  std::string path = tree.path("fixture-paths.ini");
  g_key_file_save_to_file(file, path.c_str(), nullptr);
  return path;
}

/* The command line that runs the program over those roots with args. */
inline std::vector<std::string> fixture_program_argv(const std::string &paths,
                                                     const std::vector<std::string> &args) {
  std::vector<std::string> argv = {HINTOR_FIXTURE_PROGRAM, paths};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

#endif
