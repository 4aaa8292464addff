/*
 * Formats the message first, then joins prefix, text and newline so that a single fputs carries
 * the line.
 */
#include "base_report.h"

#include <cstdarg>
#include <cstdio>

void base_report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  g_autofree char *text = g_strdup_vprintf(format, args);
  va_end(args);
  g_autofree char *line = g_strconcat(BASE_PROGRAM_NAME ": ", text, "\n", nullptr);
  fputs(line, stderr);
}
