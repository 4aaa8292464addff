/* The fixed documentation directories, in one table that the loaders and the
 * page locators read, with the way manual pages are formatted. Users always get the built-in table;
 * tests point the program at a fixture tree with paths_override. */
#ifndef HINTOR_PATHS_H
#define HINTOR_PATHS_H

#ifdef __cplusplus
extern "C" {
#endif

struct _ManRenderConfig;

typedef struct _HintorPaths {
  const char *const *gtkdoc_roots; /* book roots the API loader scans, NULL-terminated */
  const char *const *manual_roots; /* manual roots the manual loader scans */
  const char *doc_root;            /* package documentation root */
  const char *const *manual_probe; /* manual roots the manual locator probes */
  const char *const *gtkdoc_probe; /* book roots the book locator probes */
  const char *own_manual_root;     /* where Help > Contents finds the program's page */
  const char *const *docbase_dirs; /* Debian's doc-base control file directories, in order */
  const char *debian_doc_root;     /* Debian's documentation tree, holding <package>/html */
  /* GNU Info directories, in the order manuals are looked up: those of
   * $INFOPATH, then "/usr/local/share/info" and "/usr/share/info" */
  const char *const *info_roots;
  /* How manual pages are formatted (man_render.h): a stand-in mandoc or
   * another time bound; NULL for the program's own. */
  const struct _ManRenderConfig *render;
} HintorPaths;

const HintorPaths *paths_get(void);
/* Replaces the table for tests and benchmarks; NULL restores the built-in one.
 * The table and its strings must outlive their use. */
void paths_override(const HintorPaths *paths);

/* Every documentation root of the current table, Debian's trees included:
 * the only places whose files the program shows, indexes or hands to a
 * helper. Made on first use (any thread), remade after paths_override; a set
 * once handed out stays valid for the life of the process, so that a worker
 * of an earlier table may go on reading it. */
const struct _Roots *paths_roots(void);

#ifdef __cplusplus
}
#endif

#endif
