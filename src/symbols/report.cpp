/* One line on standard error under the program's fixed name. */
#include "report.h"

#include <cstdarg>

#include "base_report.h"

void symbols_report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  g_autofree char *text = g_strdup_vprintf(format, args);
  va_end(args);
  base_report("%s", text);
}
