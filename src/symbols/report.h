/* The library's reports on standard error: one "hintor: " line each. */
#ifndef HINTOR_SYMBOLS_REPORT_H
#define HINTOR_SYMBOLS_REPORT_H

#include <glib.h>

/* Writes "hintor: " and the formatted text as one line on standard error, in
 * one call, so that the lines of several threads never mix. */
void symbols_report(const char *format, ...) G_GNUC_PRINTF(1, 2);

#endif
