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
#include <sys/wait.h>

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

/* Roots that all lie in one tree: API books under "books", manual pages
 * under "man" (also the program's own), package documentation under "doc". */
inline FixtureRoots fixture_program_roots(const TestTree &tree) {
  return FixtureRoots{{tree.path("books")}, {tree.path("man")},   tree.path("doc"),
                      {tree.path("man")},   {tree.path("books")}, tree.path("man")};
}

/* A process started in the background and watched from the main loop. */
struct FixtureChild {
  GPid pid = 0;
  bool exited = false;
  int status = -1; /* its exit status once it exited, -1 for a signal */
};

/* Starts argv as child; answers false, with the error in message, when it
 * could not start. child must live until it has exited. */
inline bool fixture_program_spawn(const std::vector<std::string> &argv, FixtureChild *child,
                                  std::string *message = nullptr) {
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &child->pid, &error)) {
    if (message != nullptr)
      *message = error->message;
    return false;
  }
  g_child_watch_add(
      child->pid,
      +[](GPid pid, int status, gpointer data) {
        auto *c = static_cast<FixtureChild *>(data);
        c->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        c->exited = true;
        g_spawn_close_pid(pid);
      },
      child);
  return true;
}

#endif
