/* Formats a manual page's source to HTML with mandoc, run as a subprocess
 * with asynchronous I/O and a time bound, so that the main loop never waits
 * on a page. */
#ifndef HINTOR_MAN_RENDER_H
#define HINTOR_MAN_RENDER_H

#include <gio/gio.h>

G_BEGIN_DECLS

/* A page that takes longer than this is cut off and reported. */
#define MAN_RENDER_TIMEOUT_MS 5000

/* How mandoc is run; the program's own values unless a test replaces them. */
typedef struct _ManRenderConfig {
  const char *program; /* the mandoc program, looked up in $PATH: "mandoc" */
  guint timeout_ms;    /* MAN_RENDER_TIMEOUT_MS */
} ManRenderConfig;

const ManRenderConfig *man_render_config(void);
/* Replaces the configuration for tests; NULL restores the built-in one. The
 * record and its string must outlive their use. */
void man_render_override(const ManRenderConfig *config);

/* What mandoc made of a page (man_rendered_free). */
typedef struct _ManRendered {
  GBytes *html;   /* mandoc's HTML fragment: -T html -O fragment,toc and
                     cross-references as MAN_ADDRESS_MANDOC_FORMAT links */
  char *messages; /* mandoc's error messages about a page it still formatted
                     (valid UTF-8, at most a few dozen lines), or NULL */
} ManRendered;

void man_rendered_free(ManRendered *rendered);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ManRendered, man_rendered_free)

/* Runs mandoc on text (fed on its standard input) in the directory tree, so
 * that ".so" requests inside a page find their files, and calls back in the
 * thread-default main context of the caller. name is used in messages. */
void man_render_async(GBytes *text, const char *tree, const char *name, GCancellable *cancellable,
                      GAsyncReadyCallback callback, gpointer user_data);

/* The rendering, or NULL with MAN_ERROR_NO_MANDOC (the program is missing),
 * MAN_ERROR_TIMEOUT (it ran too long and was stopped), MAN_ERROR_MANDOC (it
 * failed or formatted nothing; the message is mandoc's own error text), or
 * G_IO_ERROR_CANCELLED. */
ManRendered *man_render_finish(GAsyncResult *result, GError **error);

G_END_DECLS

#endif
