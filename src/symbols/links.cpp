/* The link check that keeps every opened page inside its book. */
#include "links.h"

#include <cstring>
#include <string>

#include <glib.h>

int symbols_link_is_safe(const char *link) {
  if (link == nullptr || *link == '\0' || *link == '/')
    return 0;
  size_t path_end = strcspn(link, "?#");
  if (path_end == 0)
    return 0;
  /* A colon before the first slash makes the start a scheme (RFC 3986
   * forbids it in the first segment of a relative path). */
  size_t first_slash = strcspn(link, "/?#");
  if (memchr(link, ':', first_slash) != nullptr)
    return 0;
  for (const char *p = link; *p != '\0'; p++)
    if ((unsigned char)*p < 0x20 || *p == 0x7f || *p == '\\')
      return 0;

  /* Web engines decode %2e and treat a backslash as a slash in file URLs,
   * so the segments are checked as they will be read. */
  std::string path;
  for (size_t i = 0; i < path_end; i++) {
    if (link[i] == '%') {
      int high = i + 2 < path_end ? g_ascii_xdigit_value(link[i + 1]) : -1;
      int low = high >= 0 ? g_ascii_xdigit_value(link[i + 2]) : -1;
      if (low < 0)
        return 0;
      char c = char(high * 16 + low);
      if ((unsigned char)c < 0x20 || c == 0x7f || c == '\\')
        return 0;
      path += c;
      i += 2;
    } else {
      path += link[i];
    }
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0)
      return 0;
    start = end + 1;
  }
  return 1;
}
