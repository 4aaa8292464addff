/* The cache file: a header (magic, version, counts, checksum), fixed-size
 * records and a string table, all little-endian, read only after every
 * offset and length has been checked against the file. */
#include "cache.h"

#include <cerrno>
#include <cstring>

#include <glib.h>
#include <glib/gstdio.h>

#include "own_file.h"
#include "report.h"
#include "base_dirs.h"

namespace {

// Saving turns the pages into fixed records that point by offset into a string table, then puts a
// header with the counts and a checksum in front. Loading goes the other way and accepts the file
// whole or not at all: sizes are checked first, then the checksum, then each record, and one
// failure empties the result. The writer and cache_parse must agree on every field position, so a
// change to one needs the same change in the other and a new SYMBOLS_CACHE_VERSION.
const char CACHE_MAGIC[8] = {'H', 'I', 'N', 'T', 'O', 'R', 'D', 'C'};
// Magic at 0, version at 8, record count at 12, table size at 16, a zero word at 20 and the
// checksum at 24.
constexpr size_t CACHE_HEADER = 32;
constexpr size_t CACHE_RECORD = 32;
/* The longest NAME line a cache may hold. */
constexpr size_t CACHE_LINE_MAX = 4096;

// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void cache_put32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; i++)
    out += char((v >> (8 * i)) & 0xff);
}

void cache_put64(std::string &out, uint64_t v) {
  for (int i = 0; i < 8; i++)
    out += char((v >> (8 * i)) & 0xff);
}

// Builds the value from single bytes, so p needs no alignment, but four bytes must be readable
// there.
uint32_t cache_get32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t cache_get64(const unsigned char *p) {
  return uint64_t(cache_get32(p)) | uint64_t(cache_get32(p + 4)) << 32;
}

// The 64-bit FNV-1a hash; the product is meant to wrap. It detects damage and proves nothing about
// who wrote the file.
uint64_t cache_checksum(const unsigned char *p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// On -1 pages may already hold the records before the bad one, so the caller has to clear it.
int cache_parse(const char *bytes, size_t size, std::vector<SymbolsCachedPage> *pages) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes);
  if (size < CACHE_HEADER || memcmp(data, CACHE_MAGIC, sizeof CACHE_MAGIC) != 0 ||
      cache_get32(data + 8) != SYMBOLS_CACHE_VERSION || cache_get32(data + 20) != 0)
    return -1;
  uint64_t count = cache_get32(data + 12), strings = cache_get32(data + 16);
  // Dividing first bounds count before it is multiplied. A file of 100 bytes has room for (100 -
  // 32) / 32 = 2 records, and with both the table must be exactly 4 bytes. The table may not be
  // empty, since its last byte is read below.
  if (count > (size - CACHE_HEADER) / CACHE_RECORD ||
      CACHE_HEADER + count * CACHE_RECORD + strings != size || strings == 0)
    return -1;
  if (cache_checksum(data + CACHE_HEADER, size - CACHE_HEADER) != cache_get64(data + 24))
    return -1;
  const unsigned char *table = data + CACHE_HEADER + count * CACHE_RECORD;
  if (table[strings - 1] != '\0')
    return -1;
  const char *text = reinterpret_cast<const char *>(table);
  pages->reserve(size_t(count));
  for (uint64_t i = 0; i < count; i++) {
    const unsigned char *r = data + CACHE_HEADER + i * CACHE_RECORD;
    uint32_t path = cache_get32(r), line = cache_get32(r + 4);
    SymbolsCachedPage page;
    page.mtime_sec = int64_t(cache_get64(r + 8));
    page.mtime_nsec = cache_get32(r + 16);
    page.size = cache_get64(r + 24);
    // Both offsets must fall inside the table before they are turned into pointers.
    if (path >= strings || line >= strings || page.mtime_nsec >= 1000000000u ||
        cache_get32(r + 20) != 0)
      return -1;
    /* The table ends with a NUL, so each string ends inside it. */
    page.path = text + path;
    page.line = text + line;
    if (page.path.empty() || page.path[0] != '/' || page.line.size() > CACHE_LINE_MAX ||
        !g_utf8_validate(page.line.data(), gssize(page.line.size()), nullptr))
      return -1;
    pages->push_back(std::move(page));
  }
  return 0;
}

} // namespace

int symbols_cache_load(const char *path, std::vector<SymbolsCachedPage> *pages) {
  pages->clear();
  if (path == nullptr)
    return -1;
  /* What is no regular file or too large is set aside, so that the cache
   * written at the end of loading can take its place. */
  g_autofree char *contents = nullptr;
  size_t length = 0;
  if (own_file_read(path, SYMBOLS_CACHE_MAX_BYTES, &contents, &length, nullptr) != OWN_FILE_READ)
    return -1;
  if (cache_parse(contents, length, pages) != 0) {
    pages->clear();
    return -1;
  }
  return 0;
}

int symbols_cache_save(const char *path, const std::vector<SymbolsCachedPage> &pages) {
  // The table starts with a NUL, so offset 0 reads back as the empty string and the table is never
  // empty, which cache_parse insists on.
  std::string records, strings(1, '\0');
  auto put_string = [&](const std::string &s) -> uint32_t {
    if (s.empty())
      return 0;
    // The first path "/a" gets offset 1 and leaves a table of 4 bytes; the next string starts at
    // 4.
    uint32_t offset = uint32_t(strings.size());
    strings += s;
    strings += '\0';
    return offset;
  };
  for (const SymbolsCachedPage &page : pages) {
    // Path, line, seconds, nanoseconds, a zero word and size add up to the 32 bytes of
    // CACHE_RECORD.
    cache_put32(records, put_string(page.path));
    cache_put32(records, put_string(page.line.substr(0, CACHE_LINE_MAX)));
    cache_put64(records, uint64_t(page.mtime_sec));
    cache_put32(records, page.mtime_nsec);
    cache_put32(records, 0);
    cache_put64(records, page.size);
  }
  std::string body = records + strings;
  std::string file(CACHE_MAGIC, sizeof CACHE_MAGIC);
  cache_put32(file, SYMBOLS_CACHE_VERSION);
  cache_put32(file, uint32_t(pages.size()));
  cache_put32(file, uint32_t(strings.size()));
  cache_put32(file, 0);
  // Covers the records and the table but not the header, whose fields cache_parse checks one by
  // one.
  cache_put64(file,
              cache_checksum(reinterpret_cast<const unsigned char *>(body.data()), body.size()));
  file += body;

  g_autofree char *dir = g_path_get_dirname(path);
  g_autoptr(GError) error = nullptr;
  // The directory and the file are made for the user alone, by modes 0700 and 0600.
  if (g_mkdir_with_parents(dir, 0700) != 0) {
    symbols_report("%s: %s", dir, g_strerror(errno));
    return -1;
  }
  if (!g_file_set_contents_full(path, file.data(), gssize(file.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    symbols_report("%s", error->message);
    return -1;
  }
  return 0;
}

char *symbols_cache_default_path(void) {
  return base_cache_path("manual-descriptions.cache");
}
