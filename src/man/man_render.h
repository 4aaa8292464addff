/* Formats a manual page's source with mandoc, run as a bounded child
 * (man_child.h) from a thread that waits for it, with a time bound and a
 * bound on its output, so that the main loop never waits on a page. */
#ifndef HINTOR_MAN_RENDER_H
#define HINTOR_MAN_RENDER_H

#include <gio/gio.h>

G_BEGIN_DECLS

/* A page that takes longer than this is cut off and reported. */
#define MAN_RENDER_TIMEOUT_MS 5000
/* No more HTML is kept of a page; mandoc is stopped once it made more. */
#define MAN_RENDER_MAX_BYTES (16u << 20)
/* What mandoc says (with -W warning) for every ".so" request it follows. */
#define MAN_RENDER_SO_MESSAGE ".so is fragile, better use ln(1)"

/* How mandoc is run. Each call is handed the record by its caller, and
 * what a thread reads of it is copied first; NULL stands for the program's
 * own ("mandoc", MAN_RENDER_TIMEOUT_MS). */
typedef struct _ManRenderConfig {
  const char *program; /* the mandoc program, looked up in $PATH: "mandoc" */
  guint timeout_ms;    /* the time bound; 0 for MAN_RENDER_TIMEOUT_MS */
} ManRenderConfig;

/* config, or the program's own record for NULL (static). */
const ManRenderConfig *man_render_config(const ManRenderConfig *config);

/* What mandoc made of a page (man_rendered_free). */
typedef struct _ManRendered {
  GBytes *html;   /* mandoc's HTML fragment: -T html -O fragment,toc and
                     cross-references as MAN_ADDRESS_MANDOC_FORMAT links */
  char *messages; /* mandoc's error messages about a page it still formatted
                     (valid UTF-8, at most a few dozen lines), or NULL */
  gboolean cut;   /* html holds the first MAN_RENDER_MAX_BYTES only */
} ManRendered;

void man_rendered_free(ManRendered *rendered);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManRendered, man_rendered_free)

/* Runs mandoc, as config says (copied; NULL: the program's own), on text,
 * fed on its standard input, in the directory "/": the text is the one
 * man_source_read checked, its ".so" files in place. A worker thread runs
 * it and waits for it; calls back in the thread-default main context of the
 * caller. name is used in messages. */
void man_render_async(const ManRenderConfig *config, GBytes *text, const char *name,
                      GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data);

/* The rendering, or NULL with MAN_ERROR_NO_MANDOC (the program is missing),
 * MAN_ERROR_TIMEOUT (it ran too long and was stopped), MAN_ERROR_OUTSIDE
 * (mandoc was made to read a file after all: a ".so" request that a macro
 * or string spelled, which the reader could not see), MAN_ERROR_MANDOC (it
 * failed or formatted nothing; the message is mandoc's own error text), or
 * G_IO_ERROR_CANCELLED. */
ManRendered *man_render_finish(GAsyncResult *result, GError **error);

/* man_render_async in the calling thread, which waits (a worker thread):
 * the rendering or NULL with the errors of man_render_finish. cancellable
 * (may be NULL) stops mandoc at once. */
ManRendered *man_render_run(const ManRenderConfig *config, GBytes *text, const char *name,
                            GCancellable *cancellable, GError **error);

/* mandoc's terminal text of text (-T utf8), in the calling thread, bounded
 * as man_render_run: at most max_bytes of it (mandoc is stopped once it
 * made more), what it made before its time ran out, or NULL when it made
 * nothing, could not be run, or read a file for a ".so" request (see
 * man_render_read_a_file). config names the program and its bound, so that
 * a worker reads a copy taken when its work began; NULL takes the program's
 * own. g_free. */
char *man_render_text(const ManRenderConfig *config, GBytes *text, gsize max_bytes, gsize *length);

/* Whether mandoc's messages (of a run with -W warning) say that it read or
 * tried to read a file for a ".so" request. */
gboolean man_render_read_a_file(const char *messages, gsize length);

G_END_DECLS

#endif
