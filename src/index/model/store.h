/* The index store: every indexed package, book and manual section with its
 * pages, in two levels, append-only. */
#ifndef HINTOR_INDEX_STORE_H
#define HINTOR_INDEX_STORE_H

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  INDEX_COL_KIND,     /* guint: one of the INDEX_KIND_* values */
  INDEX_COL_ICON,     /* GdkPixbuf: the row's icon, or NULL */
  INDEX_COL_NAME,     /* string: package, page, book or section title */
  INDEX_COL_BOOK_DIR, /* string: book root of an API page row */
  INDEX_COL_SECTION,  /* string: section key of a manual row */
  INDEX_COL_MAN_DIR,  /* string: manual root of a manual page row */
  /* string: the file a page row was found as: for a manual page, relative to
   * its manual root ("html1/ls.html", "HTML1/upper.html", "man1/ls.1.gz");
   * for a package page of Debian's trees, its absolute path; NULL when the
   * row was appended without one. */
  INDEX_COL_FILE,
  INDEX_N_COLUMNS
};

enum {
  INDEX_KIND_CONTENTS = 0, /* package HTML documentation */
  INDEX_KIND_API = 1,      /* API reference book */
  INDEX_KIND_MANUAL = 2,   /* manual page, from its HTML rendering or its source */
};

/* A GtkTreeModel of the seven columns whose appends cost the same however large
 * a level grows; its iters stay valid for the store's life. */
typedef struct _IndexStore IndexStore;

#define INDEX_TYPE_STORE (index_store_get_type())
#define INDEX_STORE(object) (G_TYPE_CHECK_INSTANCE_CAST((object), INDEX_TYPE_STORE, IndexStore))
#define INDEX_IS_STORE(object) (G_TYPE_CHECK_INSTANCE_TYPE((object), INDEX_TYPE_STORE))

GType index_store_get_type(void);

IndexStore *index_store_new(void);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(IndexStore, g_object_unref)

/* Appends a row at the end of the top level (parent NULL) or of parent's
 * children; iter, when not NULL, receives the new row. */
void index_store_append(IndexStore *store, GtkTreeIter *iter, GtkTreeIter *parent, guint kind,
                        GdkPixbuf *icon, const char *name, const char *book_dir,
                        const char *section, const char *man_dir);
/* The group's pages keep the order they were appended in, in the sort
 * layers too: a manual's nodes in the order of its menus. Call before the
 * first page is appended. */
void index_store_keep_page_order(IndexStore *store, GtkTreeIter *group);
/* The same for a row that keeps the file it was found as (INDEX_COL_FILE);
 * file may be NULL. */
void index_store_append_file(IndexStore *store, GtkTreeIter *iter, GtkTreeIter *parent, guint kind,
                             GdkPixbuf *icon, const char *name, const char *book_dir,
                             const char *section, const char *man_dir, const char *file);

#ifdef __cplusplus
}
#endif

#endif
