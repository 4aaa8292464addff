/* The cache of manual page descriptions under the user's cache directory: a
 * versioned binary file, checked against its bounds and checksum before any
 * of it is used, and revalidated page by page by modification time and size. */
#ifndef HINTOR_SYMBOLS_CACHE_H
#define HINTOR_SYMBOLS_CACHE_H

#include <cstdint>
#include <string>
#include <vector>

/* The format's version; a file of another version is rebuilt. */
constexpr uint32_t SYMBOLS_CACHE_VERSION = 1;
/* A cache file larger than this is not read. */
constexpr size_t SYMBOLS_CACHE_MAX_BYTES = size_t(256) << 20;

/* One page as the cache knows it. */
struct SymbolsCachedPage {
  std::string path; /* absolute */
  int64_t mtime_sec = 0;
  uint32_t mtime_nsec = 0;
  uint64_t size = 0;
  std::string line; /* the NAME line, "" when the page has none */
};

/* Reads the cache at path into *pages (replacing them): 0, or -1 when the
 * file is missing, unreadable, foreign, of another version, too large or
 * corrupt in any way, and then *pages is empty. One that is no regular file
 * or is too large is set aside with one "hintor: " line (own_file_read);
 * it never holds the caller. */
int symbols_cache_load(const char *path, std::vector<SymbolsCachedPage> *pages);

/* Writes pages to path, making its directory; the file is replaced in one
 * step, so that a reader never sees half of it. 0, or -1 with one "hintor: "
 * line on standard error. */
int symbols_cache_save(const char *path, const std::vector<SymbolsCachedPage> &pages);

/* "$XDG_CACHE_HOME/hintor/manual-descriptions.cache" (g_get_user_cache_dir);
 * the caller frees it with g_free. */
char *symbols_cache_default_path(void);

#endif
