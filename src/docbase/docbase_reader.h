/* The reading of package records from the doc-base directories and the
 * policy directories, shared by the whole-set reading, the worker thread
 * and the lookup. */
#ifndef HINTOR_DOCBASE_READER_H
#define HINTOR_DOCBASE_READER_H

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "docbase.h"

/* The places to read, copied from DocbaseOptions so that a worker thread
 * can keep them. */
struct DocbaseConfig {
  std::vector<std::string> docbase_dirs;
  std::string doc_root;
  std::vector<std::string> book_indexes;
};

DocbaseConfig docbase_config_from(const DocbaseOptions *options);

/* One reading: the places, resolved, and what it has seen so far. */
struct DocbaseReader {
  DocbaseConfig config;
  GCancellable *cancellable = nullptr; /* borrowed; NULL reads to the end */
  bool quiet = false;                  /* no lines on standard error */

  bool have_root = false;
  std::string root;                        /* doc_root normalised */
  std::string real_root;                   /* doc_root with its links resolved */
  std::vector<std::string> book_dirs;      /* real directories of the listed books */
  std::unordered_set<std::string> keys;    /* Document keys taken */
  std::unordered_set<std::string> covered; /* real directories holding a document's page */
};

void docbase_reader_init(DocbaseReader *reader, const DocbaseConfig &config,
                         GCancellable *cancellable, bool quiet);

/* Every control file to read, in order: the doc-base directories in list
 * order (a directory already read under another name is passed over), the
 * files of each by name, without those whose name begins with ".". */
std::vector<std::string> docbase_reader_control_files(const DocbaseReader *reader);

/* The record of one parsed control file, or NULL when it gives none (no
 * HTML format, no index file, a listed book, an index outside the tree).
 * Marks the directories of its pages as covered. */
DocbasePackage *docbase_reader_document(DocbaseReader *reader, const std::string &control_file,
                                        const DocbaseControl *control);

/* The record of the policy directory of one package, or NULL when
 * doc_root/<package>/html is no directory inside the tree, lies in a
 * listed book, or holds no page. */
DocbasePackage *docbase_reader_policy(DocbaseReader *reader, const std::string &package);

/* Reads the whole set, handing each record to sink (which takes it) in
 * order; stops early once cancelled. */
void docbase_reader_run(DocbaseReader *reader, const std::function<void(DocbasePackage *)> &sink);

#endif
