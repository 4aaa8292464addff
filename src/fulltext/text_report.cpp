/* Standard error lines of the full-text library: "hintor: " and a
 * translated sentence. */
#include "text_report.h"

#include <atomic>
#include <glib/gi18n-lib.h>
#include "base_report.h"

void text_report_unavailable(const std::string &reason) {
  static std::atomic<bool> told{false};
  if (told.exchange(true))
    return;
  /* TRANSLATORS: %s is why, e.g. "No space left on device". */
  g_autofree char *line = g_strdup_printf(_("page text search is unavailable: %s"), reason.c_str());
  base_report("%s", line);
}

void text_report_rebuilt(const std::string &dir, const std::string &reason,
                         const std::string &moved_to) {
  const char *format =
      /* TRANSLATORS: a cache's directory, what is wrong with it, its new place. */
      _("the page text index %s is damaged (%s); it was moved to %s and is being built again");
  g_autofree char *line = g_strdup_printf(format, dir.c_str(), reason.c_str(), moved_to.c_str());
  base_report("%s", line);
}
