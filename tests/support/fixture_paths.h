/* Points every documentation directory of the program at a scratch tree for
 * the life of the object, so that tests never index the machine's own docs. */
#ifndef HINTOR_TEST_FIXTURE_PATHS_H
#define HINTOR_TEST_FIXTURE_PATHS_H

#include <string>
#include <vector>

#include "paths.h"
#include "support.h"

class FixturePaths {
public:
  /* With no lists given, every root is a missing directory inside the tree. */
  explicit FixturePaths(const TestTree &tree) : FixturePaths(tree, {}, {}, "doc", {}, {}, "man") {}
  FixturePaths(const TestTree &tree, std::vector<std::string> gtkdoc,
               std::vector<std::string> manual, const std::string &doc,
               std::vector<std::string> manual_probe, std::vector<std::string> gtkdoc_probe,
               const std::string &own_manual)
      : gtkdoc_(absolute(tree, gtkdoc)), manual_(absolute(tree, manual)),
        manual_probe_(absolute(tree, manual_probe)), gtkdoc_probe_(absolute(tree, gtkdoc_probe)),
        doc_(tree.path(doc)), own_manual_(tree.path(own_manual)) {
    paths_.gtkdoc_roots = table(gtkdoc_, gtkdoc_table_);
    paths_.manual_roots = table(manual_, manual_table_);
    paths_.doc_root = doc_.c_str();
    paths_.manual_probe = table(manual_probe_, manual_probe_table_);
    paths_.gtkdoc_probe = table(gtkdoc_probe_, gtkdoc_probe_table_);
    paths_.own_manual_root = own_manual_.c_str();
    paths_override(&paths_);
  }
  ~FixturePaths() { paths_override(nullptr); }
  FixturePaths(const FixturePaths &) = delete;
  FixturePaths &operator=(const FixturePaths &) = delete;

  const HintorPaths &paths() const { return paths_; }

private:
  static std::vector<std::string> absolute(const TestTree &tree,
                                           const std::vector<std::string> &relative) {
    std::vector<std::string> result;
    for (const std::string &r : relative)
      result.push_back(tree.path(r));
    return result;
  }
  static const char *const *table(const std::vector<std::string> &strings,
                                  std::vector<const char *> &pointers) {
    for (const std::string &s : strings)
      pointers.push_back(s.c_str());
    pointers.push_back(nullptr);
    return pointers.data();
  }

  std::vector<std::string> gtkdoc_, manual_, manual_probe_, gtkdoc_probe_;
  std::string doc_, own_manual_;
  std::vector<const char *> gtkdoc_table_, manual_table_, manual_probe_table_, gtkdoc_probe_table_;
  HintorPaths paths_{};
};

#endif
