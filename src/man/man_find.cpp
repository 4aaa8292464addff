/* Finding a page's source file. */
#include "man_find.h"

#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "man_locale.h"
#include "man_names.h"

/* man-db's default order of sections. */
extern "C" const char *const MAN_FIND_SECTIONS[] = {"1", "n", "l", "8", "3", "0",    "2",
                                                    "5", "4", "9", "6", "7", nullptr};

namespace {

// Page and section are pasted into paths, where a "/" would lead to a file outside the section
// directory.
bool find_name_ok(const char *name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr;
}

/* The places to look in, best first. */
std::vector<std::string> find_places(const char *root, const char *const *roots,
                                     const char *const *locale_names) {
  std::vector<std::string> places;
  // A given root stands alone: roots and locale_names are ignored, so no localised directories are
  // added for it.
  if (root != nullptr) {
    places.emplace_back(root);
    return places;
  }
  for (const char *const *entry = roots; entry != nullptr && *entry != nullptr; entry++) {
    g_auto(GStrv) localised = man_locale_dirs(*entry, locale_names);
    for (char **dir = localised; *dir != nullptr; dir++)
      places.emplace_back(*dir);
    places.emplace_back(*entry);
  }
  return places;
}

void find_add_section_dirs(std::vector<std::string> &dirs, const std::string &place,
                           const std::string &key) {
  std::string exact = "man" + key;
  // Added without a check that it exists, since a missing directory only makes the later lookups
  // miss.
  dirs.push_back(place + "/" + exact);
  GDir *dir = g_dir_open(place.c_str(), 0, nullptr);
  if (dir == nullptr)
    return;
  for (const char *name; (name = g_dir_read_name(dir)) != nullptr;) {
    const char *found = man_section_key(name);
    // The exact name is already first in the list, so it is left out here. Twins follow in the
    // order the directory lists them, which is not sorted.
    if (found != nullptr && key == found && exact != name)
      dirs.push_back(place + "/" + name);
  }
  g_dir_close(dir);
}

/* The section directories of a place: man<section>, then its other-case
 * twins; for a section such as "3pm", then those of its first character,
 * where man-db and Debian put such pages (man3/Foo::Bar.3pm.gz). */
std::vector<std::string> find_section_dirs(const std::string &place, const char *section) {
  std::vector<std::string> dirs;
  find_add_section_dirs(dirs, place, section);
  // Reading section[1] needs a section that is not empty, which man_source_find checks first. For
  // "3pm" the list is man3pm and its twins, then man3 and its twins.
  if (section[1] != '\0')
    find_add_section_dirs(dirs, place, std::string(section, 1));
  return dirs;
}

char *find_exact(const std::vector<std::string> &dirs, const char *section, const char *page) {
  // Directories form the outer loop, so a compressed page in an earlier directory beats an
  // uncompressed one in a later directory.
  for (const std::string &dir : dirs)
    for (ManCompression compression : MAN_COMPRESSIONS) {
      std::string path = dir + "/" + page + "." + section + man_compression_suffix(compression);
      // A file that exists but cannot be read is passed over, so a readable copy further on can
      // still be found.
      if (g_access(path.c_str(), R_OK) == 0)
        return g_strdup(path.c_str());
    }
  return nullptr;
}

char *find_extended(const std::vector<std::string> &dirs, const char *section, const char *page) {
  size_t page_length = strlen(page);
  for (const std::string &path : dirs) {
    GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
    if (dir == nullptr)
      continue;
    std::string best;
    for (const char *name; (name = g_dir_read_name(dir)) != nullptr;) {
      ManFileName parsed;
      // The name tests come first and g_access last, so the file system is asked only about a name
      // that would replace best. Keeping the smallest name makes the result independent of the
      // listing order.
      if (man_file_name_parse(name, section, &parsed) && parsed.name_length == page_length &&
          memcmp(name, page, page_length) == 0 &&
          man_extension_extends(parsed.extension, parsed.extension_length, section) &&
          (best.empty() || best > name) && g_access((path + "/" + name).c_str(), R_OK) == 0)
        best = name;
    }
    g_dir_close(dir);
    if (!best.empty())
      return g_strdup((path + "/" + best).c_str());
  }
  return nullptr;
}

char *find_in_section(const std::vector<std::string> &places, const char *section,
                      const char *page) {
  // Section directories are gathered once per place because both passes below use them. The exact
  // pass covers every place before the extended one starts: for section 3, foo.3 in the second
  // place beats foo.3ssl in the first.
  std::vector<std::vector<std::string>> dirs;
  for (const std::string &place : places)
    dirs.push_back(find_section_dirs(place, section));
  for (const auto &place_dirs : dirs)
    if (char *found = find_exact(place_dirs, section, page))
      return found;
  for (const auto &place_dirs : dirs)
    if (char *found = find_extended(place_dirs, section, page))
      return found;
  return nullptr;
}

} // namespace

extern "C" char *man_source_find(const char *section, const char *page, const char *root,
                                 const char *const *roots, const char *const *locale_names) {
  if (!find_name_ok(page) || (section != nullptr && !find_name_ok(section)))
    return nullptr;
  std::vector<std::string> places = find_places(root, roots, locale_names);
  if (section != nullptr)
    return find_in_section(places, section, page);
  // Sections form the outer loop, so a page of section 1 in the last root beats one of section 8
  // in the first.
  for (const char *const *each = MAN_FIND_SECTIONS; *each != nullptr; each++)
    if (char *found = find_in_section(places, *each, page))
      return found;
  return nullptr;
}
