/* A documentation entry: what one row of the index stands for, read once
 * from the store's columns, so that opening it, naming its file and telling
 * the user where it comes from all start from the same record. */
#ifndef HINTOR_LOCATE_ENTRY_H
#define HINTOR_LOCATE_ENTRY_H

#include <string>

#include "hintor.h"

struct LocateEntry {
  guint kind = G_MAXUINT; /* an INDEX_KIND_* value */
  bool page = false;      /* a page row, not a package, book or section */
  std::string group;      /* a page's package, book or section name */
  std::string name, book_dir, section, man_dir;
  /* The file the row was found as, or an Info manual's or node's address. */
  std::string file;
  /* A group row's first page: its book root and its file. */
  std::string first_book_dir, first_file;
};

/* Reads the entry of a row of the store (not of a filter or sort layer). */
LocateEntry locate_entry_read(IndexStore *store, GtkTreeIter *row);

/* True for an Info manual or node, whose file is its address. */
bool locate_entry_is_info(const LocateEntry &entry);

/* The page file the entry opens, or the directory of a package or book;
 * empty for a manual section, whose pages lie under several roots. In the
 * file-name encoding. */
std::string locate_entry_file(const LocateEntry &entry);

/* What the entry opens, for its tooltip; a section lists its directories,
 * for which the row is read again. UTF-8. */
std::string locate_entry_tooltip(const LocateEntry &entry, IndexStore *store, GtkTreeIter *row);

/* What tells same-named pages apart: "1, /usr/local" or the book root;
 * empty when the entry holds neither. UTF-8. */
std::string locate_entry_detail(const LocateEntry &entry);

/* Opens a page entry as its tab does; -1 for a group entry or a page that
 * cannot be opened. */
int locate_entry_open(Hintor *hintor, const LocateEntry &entry);

#endif
