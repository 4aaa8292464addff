/* The documentation roots and the containment rule. */
#include "roots.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

// Holds the documentation roots as resolved paths and decides whether a file or directory lies
// inside them. The constructors pass each directory through roots_add; the checks resolve a path
// with roots_real_path first and then ask roots_contain, which compares text only. The array
// always ends in a NULL entry, so its loops stop one short of its length and roots_list can hand
// it out as it is.
struct _Roots {
  GPtrArray *real; /* resolved roots, NULL-terminated */
};

namespace {

void roots_add(Roots *roots, const char *dir) {
  if (dir == nullptr || !g_path_is_absolute(dir))
    return;
  char *real = roots_real_path(dir);
  // A directory that cannot be resolved is still kept, with its dots and double slashes tidied
  // away.
  if (real == nullptr)
    real = g_canonicalize_filename(dir, "/");
  // Compared after resolving, so two links to one directory give a single root.
  for (guint i = 0; i + 1 < roots->real->len; i++)
    if (strcmp(static_cast<const char *>(roots->real->pdata[i]), real) == 0) {
      g_free(real);
      return;
    }
  // The new root takes the place of the closing NULL and a fresh NULL follows; the array now owns
  // the string.
  roots->real->pdata[roots->real->len - 1] = real;
  g_ptr_array_add(roots->real, nullptr);
}

// The match must end at a path boundary: the root /usr/share/doc takes /usr/share/doc/a but not
// /usr/share/docs/a.
gboolean roots_under(const char *path, const char *root) {
  size_t length = strlen(root);
  // The root / needs its own case: in /usr the character after it is u, which the boundary test
  // below would refuse.
  if (length == 1 && root[0] == '/')
    return path[0] == '/';
  return strncmp(path, root, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

} // namespace

extern "C" Roots *roots_new(const char *const *dirs) {
  return roots_new_from_lists(dirs, nullptr);
}

extern "C" Roots *roots_new_from_lists(const char *const *first, ...) {
  auto *roots = g_new0(Roots, 1);
  roots->real = g_ptr_array_new_with_free_func(g_free);
  g_ptr_array_add(roots->real, nullptr);
  va_list lists;
  va_start(lists, first);
  // A NULL first list ends the loop before any further argument is read and gives an empty set,
  // which contains nothing.
  for (const char *const *dirs = first; dirs != nullptr; dirs = va_arg(lists, const char *const *))
    for (const char *const *dir = dirs; *dir != nullptr; dir++)
      roots_add(roots, *dir);
  va_end(lists);
  return roots;
}

extern "C" void roots_free(Roots *roots) {
  if (roots == nullptr)
    return;
  g_ptr_array_unref(roots->real);
  g_free(roots);
}

extern "C" char *roots_real_path(const char *path) {
  if (path == nullptr)
    return nullptr;
  char *real = realpath(path, nullptr);
  if (real == nullptr)
    return nullptr;
  // realpath allocates with malloc; the copy lets callers use g_free like for other GLib strings.
  char *owned = g_strdup(real);
  free(real);
  return owned;
}

extern "C" gboolean roots_contain(const Roots *roots, const char *real_path) {
  if (roots == nullptr || real_path == nullptr || real_path[0] != '/')
    return FALSE;
  for (guint i = 0; i + 1 < roots->real->len; i++)
    if (roots_under(real_path, static_cast<const char *>(roots->real->pdata[i])))
      return TRUE;
  return FALSE;
}

extern "C" char *roots_check_file(const Roots *roots, const char *path) {
  g_autofree char *real = roots_real_path(path);
  struct stat info;
  if (real == nullptr || !roots_contain(roots, real) || stat(real, &info) != 0 ||
      !S_ISREG(info.st_mode))
    return nullptr;
  // Stealing the pointer keeps g_autofree from freeing the string that is returned.
  return static_cast<char *>(g_steal_pointer(&real));
}

extern "C" gboolean roots_check_dir(const Roots *roots, const char *path) {
  g_autofree char *real = roots_real_path(path);
  struct stat info;
  return real != nullptr && roots_contain(roots, real) && stat(real, &info) == 0 &&
         S_ISDIR(info.st_mode);
}

// With NULL roots, any path that resolves counts as leaving.
extern "C" gboolean roots_path_leaves(const Roots *roots, const char *path) {
  g_autofree char *real = roots_real_path(path);
  return real != nullptr && !roots_contain(roots, real);
}

extern "C" gboolean roots_entry_leaves(const Roots *roots, const char *dir,
                                       const struct dirent *entry) {
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
    return FALSE;
  std::string path = std::string(dir) + "/" + entry->d_name;
  struct stat info;
  // Some file systems do not report an entry's type; lstat looks at the entry itself, where stat
  // would follow the link.
  if (entry->d_type == DT_UNKNOWN && (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)))
    return FALSE;
  return roots_path_leaves(roots, path.c_str());
}

extern "C" const char *const *roots_list(const Roots *roots) {
  return reinterpret_cast<const char *const *>(roots->real->pdata);
}
