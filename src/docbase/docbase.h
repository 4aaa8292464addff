/* The package manuals that Debian installs: the documents registered with
 * doc-base and the /usr/share/doc/<package>/html/ directories, read into
 * package records, in a worker thread or for one package at a time. */
#ifndef HINTOR_DOCBASE_H
#define HINTOR_DOCBASE_H

#include <gio/gio.h>

#include "docbase_control.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A package lists at most this many pages; its globs or its directory stop
 * there, with one line on standard error for its control file or directory. */
#define DOCBASE_MAX_PAGES 10000u
/* Directory entries read for one package at most, pages or not. */
#define DOCBASE_MAX_ENTRIES 100000u
/* A batch of a scan closes once it holds this many pages, whatever its
 * package count; a package is never split across batches. */
#define DOCBASE_BATCH_MAX_PAGES 2000u

/* Where to read. Every pointer is borrowed for the call that takes it; the
 * scan copies what it keeps. */
typedef struct _DocbaseOptions {
  /* Directories of doc-base control files, NULL-terminated, read in this
   * order ("/usr/share/doc-base", "/usr/local/share/doc-base"). */
  const char *const *docbase_dirs;
  /* The only tree that pages may come from and that holds the policy
   * directories <package>/html ("/usr/share/doc"). */
  const char *doc_root;
  /* Index files of the books that the API reference tab already lists
   * (<book>.devhelp2 or <book>.devhelp), NULL-terminated; NULL for none. A
   * document or directory inside such a book's directory is not listed. */
  const char *const *book_indexes;
} DocbaseOptions;

typedef enum {
  DOCBASE_ORIGIN_DOCUMENT, /* a doc-base document with an HTML format */
  DOCBASE_ORIGIN_POLICY,   /* a <package>/html/ directory that no document covers */
} DocbaseOrigin;

/* One page of a package. */
typedef struct _DocbasePage {
  /* The page's path below the package's base directory less ".html"
   * ("index", "tutorial/index"); file-name bytes, not always UTF-8. */
  char *name;
  /* The file: an absolute path with every link resolved, inside doc_root
   * (as resolved too). Always a plain file. */
  char *path;
} DocbasePage;

/* One package record. Everything in it belongs to it and goes with
 * docbase_package_free. */
typedef struct _DocbasePackage {
  DocbaseOrigin origin;
  /* The name to show: the document's Title (UTF-8), or the package name
   * (file-name bytes). */
  char *name;
  char *key;          /* the document's Document key, or the package name */
  char *section;      /* the document's Section, or NULL */
  char *abstract;     /* the document's Abstract (lines joined by "\n"), or NULL */
  char *control_file; /* the doc-base control file, or NULL for a policy directory */
  char *base_dir;     /* the directory that page names are relative to */
  /* The start page's name, never NULL: the document's Index page, or in a
   * policy directory "index", else its first page by name. */
  char *start_page;
  GPtrArray *pages; /* DocbasePage *, owned, never empty; the start page first, then by name */
} DocbasePackage;

void docbase_package_free(DocbasePackage *package);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(DocbasePackage, docbase_package_free)

/* The built-in places: the two doc-base directories, "/usr/share/doc" and
 * no books. A static table, never freed. */
const DocbaseOptions *docbase_options_default(void);

/* Reads every package record at once, on the calling thread: documents in
 * directory order and, within a directory, by control file name; then the
 * policy directories by package name. Every bad control file gets at most
 * one "hintor: ..." line on standard error. The caller owns the array and
 * frees it with g_ptr_array_unref, which frees the records. */
GPtrArray *docbase_read_all(const DocbaseOptions *options);

/* A scan in a worker thread. Its records reach the caller's thread in
 * batches, in docbase_read_all's order, each from an idle callback of the
 * thread-default main context of the thread that started the scan (default
 * idle priority), one batch per main-loop iteration. */
typedef struct _DocbaseScan DocbaseScan;

/* Receives one batch: at most batch_size packages and, unless one package
 * alone is larger, at most DOCBASE_BATCH_MAX_PAGES pages. The callee owns
 * the array (g_ptr_array_unref frees it and its records) and may steal
 * records from it. */
typedef void (*DocbaseBatchFunc)(GPtrArray *packages, gpointer user_data);
/* Called once, after the last batch, when the whole set has been read. */
typedef void (*DocbaseDoneFunc)(gpointer user_data);

/* Starts a scan. batch_size 0 means 1. No callback runs before this
 * returns. The caller owns the handle and must free it with
 * docbase_scan_free, at the latest when user_data goes. */
DocbaseScan *docbase_scan_start(const DocbaseOptions *options, guint batch_size,
                                DocbaseBatchFunc on_batch, DocbaseDoneFunc on_done,
                                gpointer user_data);
/* Stops the scan if it still runs and releases the handle: from then on no
 * callback runs, and batches not yet delivered are freed. Call it on the
 * thread that started the scan; it waits for the worker to stop, which it
 * does within a control file or about a thousand directory entries. NULL is
 * allowed. */
void docbase_scan_free(DocbaseScan *scan);

/* The file of one page in Debian's trees, for the page locator, read at the
 * call on the calling thread and quiet (nothing on standard error).
 * package is tried as a doc-base Document key, then as a document's Title,
 * then as the name of a directory doc_root/<package>/html (even one that a
 * document covers); the first that gives a record answers. page is a page
 * name as the records give it; NULL asks for the start page. Answers a new
 * absolute path that the caller frees with g_free, or NULL when there is no
 * such package or page. */
char *docbase_lookup(const DocbaseOptions *options, const char *package, const char *page);

#ifdef __cplusplus
}
#endif

#endif
