/* The benchmark's documentation tree: made once in a scratch directory, laid
 * out like a well-stocked Debian machine, and walked with no GTK as the floor
 * that loading is compared with. */
#ifndef HINTOR_BENCH_TREE_H
#define HINTOR_BENCH_TREE_H

#include <string>
#include <vector>

#include "fixture_paths.h"

/* Figures of the tree, fixed so that every run indexes the same rows. */
constexpr int BENCH_BOOKS = 300; /* spread evenly over the four book roots */
/* Keywords of the books, in the sizes Debian ships them: in each hundred, a
 * book the size of GTK 3's (about 17,000 keywords), one of GLib's, a
 * gi-docgen book of GTK 4's size, seven of a few thousand, and the rest of a
 * few hundred at most. One book in ten is gi-docgen's: its index.json and the
 * .devhelp2 that gi-docgen writes beside it. */
constexpr int BENCH_BOOK_HUGE = 17000;
constexpr int BENCH_BOOK_BIG = 9000;
constexpr int BENCH_BOOK_DOCGEN_BIG = 12000;
constexpr int BENCH_BOOK_MEDIUM = 1500;
constexpr int BENCH_BOOK_SMALL_MAX = 400;
constexpr int BENCH_PACKAGES = 1500; /* each holding BENCH_PACKAGE_PAGES pages */
constexpr int BENCH_PACKAGE_PAGES = 30;
constexpr int BENCH_BIG_SECTION = 20000; /* pages of section 1 */
constexpr int BENCH_SECTION_PAGES = 3000;
/* Debian's trees: doc-base documents whose two globs take BENCH_DOCUMENT_PAGES
 * pages less the index, policy directories of as many pages, and one document
 * whose glob matches BENCH_CAPPED_FILES files, cut at the reader's bound. */
constexpr int BENCH_DOCUMENTS = 200;
constexpr int BENCH_DOCUMENT_PAGES = 30;
constexpr int BENCH_POLICY_PACKAGES = 100;
constexpr int BENCH_CAPPED_FILES = 12000;
constexpr int BENCH_CAPPED_PAGES = 10000; /* what the reader keeps of them */
/* Page sources in man<section> directories, gzip-compressed as Debian ships
 * them, beside the HTML pages of the same root; BENCH_SOURCES_SHARED of them
 * have an HTML page of the same name and section there, which wins. Each is
 * a man(7) page of its own name; one in BENCH_SOURCES_BIG_EVERY is as long
 * as bash(1), the rest a few screens. */
constexpr int BENCH_SOURCES = 20000;
constexpr int BENCH_SOURCES_SHARED = 1000;
constexpr int BENCH_SOURCES_BIG_EVERY = 1000;
/* The tree's default name in the scratch directory; a new layout takes a new name. */
constexpr const char *BENCH_TREE_NAME = "hintor-bench-tree-7";
/* A word that only a few names hold, for a search that matches little. */
constexpr const char *BENCH_RARE_WORD = "zebra";

/* A tree larger than the benchmark's: every count grown by grow (the books
 * and the capped document aside, which a machine has as many of), the big
 * section set to big_section pages. */
struct BenchGrowth {
  double grow = 1;
  int big_section = 0; /* 0: BENCH_BIG_SECTION grown */
};
/* About a million rows, with a section of 200,000 pages: section 1's HTML
 * pages and, grown nine times, its 108,000 sources less the 9,000 that share
 * a name with an HTML page. */
constexpr BenchGrowth BENCH_MILLION = {9, 101000};
constexpr const char *BENCH_MILLION_NAME = "hintor-bench-tree-7-million-9";

struct BenchTree {
  std::string root;
  int scale = 1; /* every count above divided by this, for a quick look */
  BenchGrowth growth;
  int books = 0, packages = 0, big_section = 0, section_pages = 0, sources = 0, shared = 0;
  int sections = 0; /* the section directories of bench_sections_make */
  /* The program's table for the tree: six book roots, 3 and 4 repeating 1
   * and 2, probed as they are scanned; two manual roots, likewise. */
  FixtureRoots roots;
  int documents = 0, policy_packages = 0, capped_files = 0;
  long rows = 0; /* rows the loaders are expected to add */
};

/* Fills tree with the layout under root and makes the files unless a previous
 * run left a complete tree there; false when the tree could not be made or
 * root holds something else. */
bool bench_tree_make(BenchTree &tree, const std::string &root, int scale = 1,
                     BenchGrowth growth = {});

/* Opens every directory that the loaders open and reads every entry of it,
 * with the C library only; answers the number of entries read. */
long bench_tree_walk(const BenchTree &tree);

/* Section directories by the thousand: sections section directories
 * html<key> of one page each under the first manual root, and one in ten of
 * the same keys again under the second; nothing else. Made once, as above. */
constexpr int BENCH_MANY_SECTIONS = 20000;
constexpr const char *BENCH_SECTIONS_TREE_NAME = "hintor-bench-sections-1";
bool bench_sections_make(BenchTree &tree, const std::string &root, int sections);

#endif
