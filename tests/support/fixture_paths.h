/* Points the program's documentation directories at a scratch tree for the
 * life of the object, so that tests and benchmarks never index the machine's
 * own docs. The one way they override the table of paths.h. */
#ifndef HINTOR_TEST_FIXTURE_PATHS_H
#define HINTOR_TEST_FIXTURE_PATHS_H

#include <string>
#include <vector>

#include "paths.h"
#include "support.h"

/* A table of directories as strings, field for field as in HintorPaths. */
struct FixtureRoots {
  std::vector<std::string> gtkdoc;
  std::vector<std::string> manual;
  std::string doc;
  std::vector<std::string> manual_probe;
  std::vector<std::string> gtkdoc_probe;
  std::string own_manual;
  std::vector<std::string> docbase; /* Debian's doc-base directories; none by default */
  std::string debian_doc;           /* Debian's /usr/share/doc; empty: none */
  std::vector<std::string> info;    /* GNU Info directories; none by default */
};

inline std::vector<std::string> fixture_roots_list(const char *const *list) {
  std::vector<std::string> strings;
  for (; list != nullptr && *list != nullptr; list++)
    strings.push_back(*list);
  return strings;
}

/* The program's built-in table, for a test that changes only a part of it. */
inline FixtureRoots fixture_roots_builtin() {
  const HintorPaths *current = paths_get();
  paths_override(nullptr);
  const HintorPaths *builtin = paths_get();
  FixtureRoots roots{fixture_roots_list(builtin->gtkdoc_roots),
                     fixture_roots_list(builtin->manual_roots),
                     builtin->doc_root,
                     fixture_roots_list(builtin->manual_probe),
                     fixture_roots_list(builtin->gtkdoc_probe),
                     builtin->own_manual_root,
                     fixture_roots_list(builtin->docbase_dirs),
                     builtin->debian_doc_root != nullptr ? builtin->debian_doc_root : "",
                     fixture_roots_list(builtin->info_roots)};
  paths_override(current);
  return roots;
}

class FixturePaths {
public:
  /* Absolute directories. */
  explicit FixturePaths(FixtureRoots roots) { set(std::move(roots)); }
  /* Every root a missing directory inside the tree. */
  explicit FixturePaths(const TestTree &tree) : FixturePaths(tree, {}, {}, "doc", {}, {}, "man") {}
  /* Directories inside the tree, named relative to it. */
  FixturePaths(const TestTree &tree, const std::vector<std::string> &gtkdoc,
               const std::vector<std::string> &manual, const std::string &doc,
               const std::vector<std::string> &manual_probe,
               const std::vector<std::string> &gtkdoc_probe, const std::string &own_manual)
      : FixturePaths(FixtureRoots{inside(tree, gtkdoc), inside(tree, manual), tree.path(doc),
                                  inside(tree, manual_probe), inside(tree, gtkdoc_probe),
                                  tree.path(own_manual)}) {}
  /* The built-in table again. */
  ~FixturePaths() { paths_override(nullptr); }
  FixturePaths(const FixturePaths &) = delete;
  FixturePaths &operator=(const FixturePaths &) = delete;

  /* Replaces the directories and points the program at them; not while a
   * window is loading from the ones before. */
  void set(FixtureRoots roots) {
    roots_ = std::move(roots);
    paths_.gtkdoc_roots = table(roots_.gtkdoc, gtkdoc_table_);
    paths_.manual_roots = table(roots_.manual, manual_table_);
    paths_.doc_root = roots_.doc.c_str();
    paths_.manual_probe = table(roots_.manual_probe, manual_probe_table_);
    paths_.gtkdoc_probe = table(roots_.gtkdoc_probe, gtkdoc_probe_table_);
    paths_.own_manual_root = roots_.own_manual.c_str();
    paths_.docbase_dirs = table(roots_.docbase, docbase_table_);
    paths_.debian_doc_root = roots_.debian_doc.empty() ? nullptr : roots_.debian_doc.c_str();
    paths_.info_roots = table(roots_.info, info_table_);
    apply();
  }
  /* Formats manual pages as render says (a stand-in mandoc, another time
   * bound), from the next page asked for or indexing started; NULL for the
   * program's own way. The record and its string must outlive their use. */
  void set_render(const struct _ManRenderConfig *render) {
    paths_.render = render;
    apply();
  }
  /* Points the program at these directories again, after a look at the
   * built-in ones (paths_override(NULL)). */
  void apply() const { paths_override(&paths_); }

  const FixtureRoots &roots() const { return roots_; }
  const HintorPaths &paths() const { return paths_; }

private:
  static std::vector<std::string> inside(const TestTree &tree,
                                         const std::vector<std::string> &relative) {
    std::vector<std::string> result;
    for (const std::string &r : relative)
      result.push_back(tree.path(r));
    return result;
  }
  static const char *const *table(const std::vector<std::string> &strings,
                                  std::vector<const char *> &pointers) {
    pointers.clear();
    for (const std::string &s : strings)
      pointers.push_back(s.c_str());
    pointers.push_back(nullptr);
    return pointers.data();
  }

  FixtureRoots roots_;
  std::vector<const char *> gtkdoc_table_, manual_table_, manual_probe_table_, gtkdoc_probe_table_,
      docbase_table_, info_table_;
  HintorPaths paths_{};
};

#endif
