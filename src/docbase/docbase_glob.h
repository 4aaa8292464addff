/* Expansion of the Files globs of one package into its page files, inside
 * one tree and within fixed limits. */
#ifndef HINTOR_DOCBASE_GLOB_H
#define HINTOR_DOCBASE_GLOB_H

#include <gio/gio.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "docbase.h"

/* What the globs of one package have found so far. The globs share it, so
 * that the limits and the removal of duplicates hold across them. */
struct DocbaseGlob {
  std::string root;      /* the tree as given, normalised */
  std::string real_root; /* the tree with its links resolved */
  GCancellable *cancellable = nullptr;
  size_t max_files = DOCBASE_MAX_PAGES;
  size_t max_entries = DOCBASE_MAX_ENTRIES;

  /* Page files found, in the order found: each as reached (its directory
   * resolved, its own name as the directory lists it) and as its real path. */
  std::vector<std::pair<std::string, std::string>> files;
  /* Real paths already taken; a caller may add some beforehand. */
  std::unordered_set<std::string> seen;
  size_t entries = 0;
  /* Set when a glob, or a file or directory it reached, lies outside the tree. */
  bool outside = false;
  /* Set when max_files or max_entries stopped the expansion. */
  bool capped = false;
};

/* Sets root and real_root from the tree's path; false when the tree does
 * not exist. */
bool docbase_glob_init(DocbaseGlob *glob, const std::string &root);

/* Adds the page files that one glob matches. The glob is an absolute path
 * whose parts may hold the wildcards of fnmatch ("*", "?", "[...]"); a
 * wildcard never matches a leading "." nor "/". Once normalised it must
 * lie in the tree, and every directory and file it reaches must, links
 * resolved, lie in the tree too; what does not is left out and marks
 * outside. Only files that pass the page-file rule are kept. Does nothing
 * once capped or cancelled. */
void docbase_glob_expand(DocbaseGlob *glob, const std::string &pattern);

#endif
