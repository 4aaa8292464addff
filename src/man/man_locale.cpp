/* The localised page directories of the user's locale. */
#include "man_locale.h"

#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <initializer_list>

namespace {

// The "C." prefix catches names such as "C.UTF-8". NULL is tested first because the string
// comparisons need a real string.
bool locale_is_untranslated(const char *locale) {
  return locale == nullptr || locale[0] == '\0' || strcmp(locale, "C") == 0 ||
         strcmp(locale, "POSIX") == 0 || strncmp(locale, "C.", 2) == 0;
}

} // namespace

extern "C" char **man_locale_names(const char *locale) {
  // Each name later becomes part of a path in man_locale_dirs, so one with a "/" is refused. The
  // single zeroed pointer is an empty NULL-terminated list.
  if (locale_is_untranslated(locale) || strchr(locale, '/') != nullptr)
    return g_new0(char *, 1);
  /* GLib's variants are man-db's order: territory and codeset dropped in turn. */
  return g_get_locale_variants(locale);
}

// An empty variable counts as unset. The result belongs to the environment and must not be freed.
extern "C" const char *man_locale_current(void) {
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = getenv(variable);
    if (value != nullptr && value[0] != '\0')
      return value;
  }
  return nullptr;
}

extern "C" char **man_locale_dirs(const char *root, const char *const *names) {
  GPtrArray *dirs = g_ptr_array_new();
  for (const char *const *name = names; root != nullptr && name != nullptr && *name != nullptr;
       name++) {
    char *dir = g_build_filename(root, *name, nullptr);
    if (g_file_test(dir, G_FILE_TEST_IS_DIR))
      g_ptr_array_add(dirs, dir);
    else
      g_free(dir);
  }
  // The terminator makes the array a string vector, which the caller frees with g_strfreev.
  g_ptr_array_add(dirs, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(dirs, FALSE));
}
