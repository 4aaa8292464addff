/* The program's lines on standard error: "hintor: " and the text, each
 * written in one piece, from any thread or layer. */
#ifndef HINTOR_BASE_REPORT_H
#define HINTOR_BASE_REPORT_H

#include <glib.h>

G_BEGIN_DECLS

/* The fixed name the program gives itself on standard error, whatever it
 * was started as. */
#define BASE_PROGRAM_NAME "hintor"

/* Writes "hintor: <text>\n" in one write: the workers, the web processes
 * and mandoc share the stream, and a line written in parts may be split by
 * theirs. */
void base_report(const char *format, ...) G_GNUC_PRINTF(1, 2);

G_END_DECLS

#endif
