/* API reference books: the naming rules that make a directory a book, and
 * what its files say of it. The index tabs and the symbol index both read
 * books through these rules, so that one never lists a book the other does
 * not know. GLib only. */
#ifndef HINTOR_BOOKS_H
#define HINTOR_BOOKS_H

#include <glib.h>

G_BEGIN_DECLS

/* The index files of a book directory dir/name, in the order each is looked
 * for. The first two are the Devhelp indexes the API tab has always probed
 * (name.devhelp2, then name.devhelp); the others make a book too. */
typedef enum {
  BOOKS_INDEX_DEVHELP2,    /* name.devhelp2 */
  BOOKS_INDEX_DEVHELP,     /* name.devhelp */
  BOOKS_INDEX_DEVHELP2_GZ, /* name.devhelp2.gz */
  BOOKS_INDEX_DEVHELP_GZ,  /* name.devhelp.gz */
  BOOKS_INDEX_DOCGEN_GZ,   /* index.json.gz, gi-docgen's */
  BOOKS_INDEX_DOCGEN,      /* index.json */
  BOOKS_N_INDEXES
} BooksIndex;

/* How many of the indexes, from the first, the API tab's own probe tries. */
#define BOOKS_PROBED_INDEXES 2
/* The page a book opens at, in its directory. */
#define BOOKS_START_PAGE "index.html"

/* The path of that index of the book root/name (g_free); nothing is tested. */
char *books_index_path(const char *root, const char *name, BooksIndex index);
/* 1 for a Devhelp index, 0 for gi-docgen's. */
int books_index_is_devhelp(BooksIndex index);

/* The first Devhelp index (.devhelp2, .devhelp2.gz, .devhelp, .devhelp.gz)
 * and the first gi-docgen index (index.json.gz, index.json) that is a
 * regular file, as paths (g_free), or NULL. */
char *books_find_devhelp(const char *root, const char *name);
char *books_find_docgen(const char *root, const char *name);

/* The path of the book's start page (g_free): root/name/index.html. */
char *books_start_page(const char *root, const char *name);

/* What tells one book from another whatever path it is reached through
 * (symlinked roots, a linked book directory): the device and inode of its
 * directory, as a string (g_free); NULL when it cannot be read. */
char *books_identity(const char *dir);

/* The version a book gives, best first: gi-docgen's meta "version", the
 * Devhelp "version" attribute when it is a release ("3.24", not the format
 * number "2"), the last release-like part of its "online" address
 * (".../gtk3/3.24/"), else the digits that end the directory's name ("gtk4"
 * gives "4", "libsoup-3.0" gives "3.0"). Any argument may be NULL. "" when
 * none says one (g_free). */
char *books_version(const char *docgen_version, const char *devhelp_version, const char *online,
                    const char *name);

/* The label of a book in a hit: its title with its version in place of the
 * major number it names ("GTK 3 Reference Manual" of 3.24 gives "GTK 3.24
 * Reference Manual"), else after it ("GLib 2.74"), or as it is when it
 * holds the version already. */
char *books_label(const char *title, const char *version);

G_END_DECLS

#endif
