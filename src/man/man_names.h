/* The naming rules of manual sources: which directories are source sections
 * ("man1", "MAN1", "mann") and which files in them are pages ("ls.1.gz",
 * "Foo::Bar.3pm.gz", "printf.3"). Pure functions on bytes: names need not be
 * UTF-8. */
#ifndef HINTOR_MAN_NAMES_H
#define HINTOR_MAN_NAMES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  MAN_COMPRESSION_NONE,
  MAN_COMPRESSION_GZIP,  /* ".gz" */
  MAN_COMPRESSION_BZIP2, /* ".bz2" */
  MAN_COMPRESSION_XZ,    /* ".xz" */
  MAN_COMPRESSION_ZSTD,  /* ".zst" */
} ManCompression;

/* Every compression, in the order in which probes try their suffixes. */
extern const ManCompression MAN_COMPRESSIONS[5];

/* The section key of a source directory name, with the rule of the HTML
 * section directories: the first three characters are "man" in any case and
 * at least one character follows ("man1" and "MAN1" give "1", "mann" gives
 * "n"). A pointer into dir_name, or NULL when the name is no section. */
const char *man_section_key(const char *dir_name);

/* A source file name taken apart; the pointers point into the name. */
typedef struct _ManFileName {
  size_t name_length;      /* the page name: the first name_length bytes */
  const char *extension;   /* what follows the page name's dot... */
  size_t extension_length; /* ...up to the compression suffix */
  ManCompression compression;
} ManFileName;

/* 1 when file_name is a page of the section with this key: it does not begin
 * with ".", and is a non-empty page name, a dot, an extension that begins
 * with the key (compared exactly) and at most one compression suffix. Fills
 * *parsed (when not NULL) on success. */
int man_file_name_parse(const char *file_name, const char *key, ManFileName *parsed);

/* The page name of a source file name for the key (g_free), or NULL when the
 * name is no page of that section: "ls.1.gz" gives "ls". */
char *man_page_name(const char *file_name, const char *key);

/* 1 when the extension only begins with the section: "3ssl" and "3pm" for
 * "3", not "3" itself and not "1". */
int man_extension_extends(const char *extension, size_t length, const char *section);

/* 1 when path names a page file in a section directory: its file name is a
 * page of the key of its directory's name ("/usr/share/man/man1/ls.1.gz"). */
int man_path_is_page(const char *path);

/* The compression that the suffix of a file name says (exact, small case). */
ManCompression man_compression_of(const char *file_name);
/* The suffix of a compression: ".gz", ...; "" for none. A static string. */
const char *man_compression_suffix(ManCompression compression);

#ifdef __cplusplus
}
#endif

#endif
