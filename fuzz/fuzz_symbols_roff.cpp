/* The NAME line of any roff source: valid UTF-8 on one line, with no control
 * character, and white space only as single spaces between words. */
#include <glib.h>

#include "fuzz_input.h"
#include "manpage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string line = symbols_manpage_roff_text(text);
  FUZZ_CHECK(g_utf8_validate(line.data(), gssize(line.size()), nullptr));
  FUZZ_CHECK(line.empty() || (line.front() != ' ' && line.back() != ' '));
  FUZZ_CHECK(line.find("  ") == std::string::npos);
  for (const char *p = line.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    FUZZ_CHECK(!g_unichar_iscntrl(c) && (c == ' ' || !g_unichar_isspace(c)));
  }
  return 0;
}
