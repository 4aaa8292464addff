/* One Info manual: its first file read and its tables parsed, its nodes
 * read on demand from the file that holds them. */
#ifndef HINTOR_INFO_MANUAL_H
#define HINTOR_INFO_MANUAL_H

#include <glib.h>
#include <string>
#include <vector>

#include "info_format.h"
#include "roots.h"

struct InfoManual {
  std::string name;  /* as addresses name it: "coreutils" */
  std::string path;  /* the first file, as found */
  std::string dir;   /* its directory, where its subfiles are */
  std::string title; /* its directory entry's title, else its name */
  InfoTables tables;
  std::string first; /* the first file's text in UTF-8 */
  const Roots *roots = nullptr;
};

/* A node as shown: its links and its text in UTF-8. */
struct InfoNode {
  std::string manual, name, next, prev, up;
  std::string text;
  bool index = false;
  std::string anchor; /* the anchor that was asked for, when the name was one */
};

/* Reads the first file at path (found by info_file_find) of the manual
 * called name. False with an INFO_ERROR when it cannot be read; a file with
 * no node and no tables is INFO_ERROR_FORMAT. roots is borrowed for the
 * manual's life. */
bool info_manual_open(InfoManual *manual, const Roots *roots, const char *name, const char *path,
                      GError **error);

/* The manual called name in the directories: found, then opened. */
bool info_manual_open_by_name(InfoManual *manual, const Roots *roots, const char *const *dirs,
                              const char *name, GError **error);

/* The names of the manual's nodes, top first, then in the order of its
 * tag table, which makeinfo writes in the order of the manual's menus; a
 * manual with no tag table gives its first file's nodes in file order. At
 * most INFO_FORMAT_MAX_NODES. */
std::vector<std::string> info_manual_node_names(const InfoManual *manual);

/* Reads one node (an anchor's name gives the node that holds it): exact
 * names first, then without regard to case, as Info readers look nodes up.
 * False with INFO_ERROR_NO_NODE, or the error of a subfile that cannot be
 * read. */
bool info_manual_read_node(const InfoManual *manual, const char *name, InfoNode *node,
                           GError **error);

/* Every node of the manual in turn, file by file, with its text; stops when
 * visit answers false. A subfile that cannot be read is passed over, its
 * error handed to the caller's on_error when not NULL. */
template <typename Visit, typename OnError>
void info_manual_each_node(const InfoManual *manual, Visit visit, OnError on_error);

/* Reads the text of the file that holds the nodes of subfile index i (the
 * first file for a manual in one file). */
bool info_manual_file_text(const InfoManual *manual, size_t subfile, std::string *text,
                           GError **error);

template <typename Visit, typename OnError>
void info_manual_each_node(const InfoManual *manual, Visit visit, OnError on_error) {
  size_t files = manual->tables.indirect.empty() ? 1 : manual->tables.indirect.size();
  for (size_t i = 0; i < files; i++) {
    std::string own;
    const std::string *text = &manual->first;
    if (!manual->tables.indirect.empty()) {
      GError *error = nullptr;
      if (!info_manual_file_text(manual, i, &own, &error)) {
        on_error(error);
        g_clear_error(&error);
        continue;
      }
      text = &own;
    }
    for (const InfoNodeSpan &span : info_format_nodes(text->data(), text->size()))
      if (!visit(span, *text))
        return;
  }
}

#endif
