/* Bounded reading of a section directory. */
#include "man_dir.h"

#include <dirent.h>

// Walks one open directory stream a bounded number of entries at a time and turns the entries
// whose names parse as pages for the section key into records. A reader from man_dir_open is
// passed to man_dir_read until that returns 0, then released with man_dir_close. The records go to
// the caller's array and own their strings, so they outlive the reader. The done flag keeps a
// finished stream from being read again.
struct _ManDir {
  DIR *dir;
  char *key;
  bool done;
};

extern "C" void man_dir_page_free(ManDirPage *page) {
  if (page == nullptr)
    return;
  g_free(page->name);
  g_free(page->file_name);
  g_free(page);
}

extern "C" GPtrArray *man_dir_pages_new(void) {
  return g_ptr_array_new_with_free_func(reinterpret_cast<GDestroyNotify>(man_dir_page_free));
}

extern "C" ManDir *man_dir_open(const char *path, const char *key) {
  if (path == nullptr || key == nullptr)
    return nullptr;
  /* opendir opens with O_DIRECTORY, so a FIFO fails at once with ENOTDIR. */
  DIR *dir = opendir(path);
  if (dir == nullptr)
    return nullptr;
  auto *reader = g_new0(ManDir, 1);
  reader->dir = dir;
  reader->key = g_strdup(key);
  return reader;
}

extern "C" int man_dir_read(ManDir *dir, guint max_entries, GPtrArray *pages) {
  if (dir == nullptr || dir->done)
    return 0;
  // Skipped entries count against max_entries too, so a call can return 1 without having added a
  // record.
  for (guint read = 0; read < max_entries; read++) {
    const dirent *entry = readdir(dir->dir);
    if (entry == nullptr) {
      dir->done = true;
      return 0;
    }
    /* Links and entries of unknown type are kept: reading the page decides. */
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
      continue;
    ManFileName parsed;
    if (!man_file_name_parse(entry->d_name, dir->key, &parsed))
      continue;
    auto *page = g_new(ManDirPage, 1);
    page->name = g_strndup(entry->d_name, parsed.name_length);
    page->file_name = g_strdup(entry->d_name);
    page->compression = parsed.compression;
    g_ptr_array_add(pages, page);
  }
  return 1;
}

extern "C" void man_dir_close(ManDir *dir) {
  if (dir == nullptr)
    return;
  closedir(dir->dir);
  g_free(dir->key);
  g_free(dir);
}
