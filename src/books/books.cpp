/* The book naming rules: the index files, their order, the start page, and
 * the version read from what a book says of itself. */
#include "books.h"

#include <cstring>
#include <string>

#include <glib/gstdio.h>
#include <sys/stat.h>

namespace {

/* The file name of each index: "%s" is the book's name. */
const char *const BOOKS_INDEX_FORMATS[BOOKS_N_INDEXES] = {
    "%s.devhelp2", "%s.devhelp", "%s.devhelp2.gz", "%s.devhelp.gz", "index.json.gz", "index.json",
};

/* The order in which the symbol reader looks for each kind. */
const BooksIndex BOOKS_DEVHELP_ORDER[] = {BOOKS_INDEX_DEVHELP2, BOOKS_INDEX_DEVHELP2_GZ,
                                          BOOKS_INDEX_DEVHELP, BOOKS_INDEX_DEVHELP_GZ};
const BooksIndex BOOKS_DOCGEN_ORDER[] = {BOOKS_INDEX_DOCGEN_GZ, BOOKS_INDEX_DOCGEN};

template <size_t N>
char *books_first(const char *root, const char *name, const BooksIndex (&order)[N]) {
  for (BooksIndex index : order) {
    char *path = books_index_path(root, name, index);
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR))
      return path;
    g_free(path);
  }
  return nullptr;
}

bool books_is_release(const std::string &text) {
  if (text.empty() || !g_ascii_isdigit(text[0]) || !g_ascii_isdigit(text.back()))
    return false;
  bool dot = false;
  for (char c : text) {
    if (c == '.')
      dot = true;
    else if (!g_ascii_isdigit(c))
      return false;
  }
  return dot;
}

/* The last part of an address that reads as a release: "3.24" of
 * "https://developer.gnome.org/gtk3/3.24/". */
std::string books_online_version(const char *online) {
  std::string found;
  g_auto(GStrv) parts = g_strsplit(online, "/", -1);
  for (char **part = parts; *part != nullptr; part++)
    if (books_is_release(*part))
      found = *part;
  return found;
}

/* The digits and dots that end a name after a letter or a dash. */
std::string books_name_version(const char *name) {
  size_t n = strlen(name), start = n;
  while (start > 0 && (g_ascii_isdigit(name[start - 1]) || name[start - 1] == '.'))
    start--;
  while (start < n && name[start] == '.')
    start++;
  if (start == n || start == 0 || !(g_ascii_isalpha(name[start - 1]) || name[start - 1] == '-'))
    return "";
  std::string version(name + start, n - start);
  while (!version.empty() && version.back() == '.')
    version.pop_back();
  return version;
}

} // namespace

char *books_index_path(const char *root, const char *name, BooksIndex index) {
  g_return_val_if_fail(index >= 0 && index < BOOKS_N_INDEXES, nullptr);
  g_autofree char *file = g_strdup_printf(BOOKS_INDEX_FORMATS[index], name);
  return g_strconcat(root, "/", name, "/", file, nullptr);
}

int books_index_is_devhelp(BooksIndex index) {
  return index != BOOKS_INDEX_DOCGEN && index != BOOKS_INDEX_DOCGEN_GZ;
}

char *books_find_devhelp(const char *root, const char *name) {
  return books_first(root, name, BOOKS_DEVHELP_ORDER);
}

char *books_find_docgen(const char *root, const char *name) {
  return books_first(root, name, BOOKS_DOCGEN_ORDER);
}

char *books_start_page(const char *root, const char *name) {
  return g_strconcat(root, "/", name, "/" BOOKS_START_PAGE, nullptr);
}

char *books_identity(const char *dir) {
  GStatBuf info;
  if (g_stat(dir, &info) != 0 || !S_ISDIR(info.st_mode))
    return nullptr;
  return g_strdup_printf("%ju:%ju", uintmax_t(info.st_dev), uintmax_t(info.st_ino));
}

char *books_version(const char *docgen_version, const char *devhelp_version, const char *online,
                    const char *name) {
  if (docgen_version != nullptr && docgen_version[0] != '\0')
    return g_strdup(docgen_version);
  if (devhelp_version != nullptr && books_is_release(devhelp_version))
    return g_strdup(devhelp_version);
  std::string version = online != nullptr ? books_online_version(online) : "";
  if (version.empty() && name != nullptr)
    version = books_name_version(name);
  return g_strdup(version.c_str());
}

namespace {

/* Where the word stands in text as a word of its own, or NULL. */
const char *books_word(const char *text, const std::string &word) {
  size_t n = word.size();
  for (const char *at = strstr(text, word.c_str()); at != nullptr && n > 0;
       at = strstr(at + 1, word.c_str())) {
    bool starts = at == text || !(g_ascii_isalnum(at[-1]) || at[-1] == '.');
    bool ends = !(g_ascii_isalnum(at[n]) || at[n] == '.');
    if (starts && ends)
      return at;
  }
  return nullptr;
}

} // namespace

char *books_label(const char *title, const char *version) {
  const char *shown = title != nullptr ? title : "";
  if (version == nullptr || version[0] == '\0')
    return g_strdup(shown);
  std::string release = version;
  if (books_word(shown, release) != nullptr)
    return g_strdup(shown);
  /* "GTK 3 Reference Manual" of 3.24 reads "GTK 3.24 Reference Manual". */
  std::string major = release.substr(0, release.find('.'));
  if (const char *at = books_word(shown, major))
    return g_strdup((std::string(shown, at) + release + (at + major.size())).c_str());
  return shown[0] != '\0' ? g_strconcat(shown, " ", version, nullptr) : g_strdup(version);
}
