/* The naming rules of manual sources. */
#include "man_names.h"

#include <cstring>
#include <glib.h>
#include <strings.h>

namespace {

constexpr char NAMES_SECTION_PREFIX[] = "man";
// sizeof counts the terminating zero byte, so one is taken off: "man" gives 4 - 1 = 3.
constexpr size_t NAMES_SECTION_PREFIX_LEN = sizeof NAMES_SECTION_PREFIX - 1;

struct NamesSuffix {
  ManCompression compression;
  const char *suffix;
};

// Both directions of the mapping, from file name to compression and from compression to suffix,
// read this one table. MAN_COMPRESSIONS lists the same values for callers that probe.
const NamesSuffix NAMES_SUFFIXES[] = {
    {MAN_COMPRESSION_NONE, ""},  {MAN_COMPRESSION_GZIP, ".gz"},  {MAN_COMPRESSION_BZIP2, ".bz2"},
    {MAN_COMPRESSION_XZ, ".xz"}, {MAN_COMPRESSION_ZSTD, ".zst"},
};

bool names_ends_with(const char *text, size_t length, const char *suffix) {
  size_t suffix_length = strlen(suffix);
  // The length test has to come first: with a suffix longer than the text, the subtraction would
  // point before the start of text.
  return length >= suffix_length &&
         memcmp(text + length - suffix_length, suffix, suffix_length) == 0;
}

} // namespace

extern "C" const ManCompression MAN_COMPRESSIONS[5] = {
    MAN_COMPRESSION_NONE, MAN_COMPRESSION_GZIP, MAN_COMPRESSION_BZIP2,
    MAN_COMPRESSION_XZ,   MAN_COMPRESSION_ZSTD,
};

extern "C" const char *man_section_key(const char *dir_name) {
  if (dir_name == nullptr ||
      strncasecmp(dir_name, NAMES_SECTION_PREFIX, NAMES_SECTION_PREFIX_LEN) != 0)
    return nullptr;
  const char *key = dir_name + NAMES_SECTION_PREFIX_LEN;
  // A bare "man" gives nullptr, so a key that comes from here is never empty.
  return key[0] != '\0' ? key : nullptr;
}

extern "C" ManCompression man_compression_of(const char *file_name) {
  if (file_name == nullptr)
    return MAN_COMPRESSION_NONE;
  size_t length = strlen(file_name);
  // An empty suffix would match every name, so a row that has one is passed over.
  for (const NamesSuffix &entry : NAMES_SUFFIXES)
    if (entry.suffix[0] != '\0' && names_ends_with(file_name, length, entry.suffix))
      return entry.compression;
  return MAN_COMPRESSION_NONE;
}

extern "C" const char *man_compression_suffix(ManCompression compression) {
  for (const NamesSuffix &entry : NAMES_SUFFIXES)
    if (entry.compression == compression)
      return entry.suffix;
  return "";
}

extern "C" int man_file_name_parse(const char *file_name, const char *key, ManFileName *parsed) {
  // man_section_key returns nullptr for a directory that is no section; accepting that here lets
  // man_path_is_page pass its result straight in.
  if (file_name == nullptr || key == nullptr || key[0] == '\0' || file_name[0] == '.')
    return 0;
  ManCompression compression = man_compression_of(file_name);
  size_t length = strlen(file_name) - strlen(man_compression_suffix(compression));
  /* The last dot before the suffix ends the page name: "python3.11.1". */
  const char *dot = static_cast<const char *>(memrchr(file_name, '.', length));
  if (dot == nullptr || dot == file_name)
    return 0;
  const char *extension = dot + 1;
  // For "ls.1.gz" length is 7 - 3 = 4 and the dot is at 2, so the extension starts at 3 and is 4 -
  // 3 = 1 byte long: "1".
  size_t extension_length = length - (extension - file_name);
  size_t key_length = strlen(key);
  // Only the beginning has to match, so key "3" takes both "printf.3" and "Foo::Bar.3pm". The
  // length test keeps the key from matching into the compression suffix.
  if (extension_length < key_length || memcmp(extension, key, key_length) != 0)
    return 0;
  if (parsed != nullptr) {
    parsed->name_length = dot - file_name;
    // Not terminated at its end: for "ls.1.gz" the pointer reads on as "1.gz", so it is meaningful
    // only together with extension_length.
    parsed->extension = extension;
    parsed->extension_length = extension_length;
    parsed->compression = compression;
  }
  return 1;
}

extern "C" char *man_page_name(const char *file_name, const char *key) {
  ManFileName parsed;
  if (!man_file_name_parse(file_name, key, &parsed))
    return nullptr;
  return g_strndup(file_name, parsed.name_length);
}

extern "C" int man_extension_extends(const char *extension, size_t length, const char *section) {
  if (extension == nullptr || section == nullptr)
    return 0;
  size_t section_length = strlen(section);
  // The length test also keeps memcmp within the extension, which need not end in a zero byte.
  return length > section_length && memcmp(extension, section, section_length) == 0;
}

extern "C" int man_path_is_page(const char *path) {
  if (path == nullptr)
    return 0;
  const char *slash = strrchr(path, '/');
  if (slash == nullptr || slash == path)
    return 0;
  // Searching only the bytes before the last slash finds where the directory's own name starts:
  // "man1" in "/usr/share/man/man1/ls.1.gz". A path such as "man1/ls.1" has no earlier slash, so
  // the name starts at path itself.
  const char *dir_start = static_cast<const char *>(memrchr(path, '/', slash - path));
  dir_start = dir_start != nullptr ? dir_start + 1 : path;
  g_autofree char *dir_name = g_strndup(dir_start, slash - dir_start);
  return man_file_name_parse(slash + 1, man_section_key(dir_name), nullptr);
}
