/* Finding, reading and decoding the files of Info manuals. */
#include "info_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "info_error.h"
#include "man_decompress.h"
#include "man_error.h"
#include "man_names.h"

// file_first_form tries these from left to right, so with both "ls.info" and "ls.info.gz" present
// the plain file is taken.
const char *const INFO_FILE_SUFFIXES[5] = {"", ".gz", ".bz2", ".xz", ".zst"};

namespace {

// This suffix is added by info_file_find and stripped by info_file_manual_name, so the two must go
// on sharing it.
constexpr const char *FILE_INFO_SUFFIX = ".info";
constexpr size_t FILE_READ_CHUNK = 65536;

// Gives the descriptor back on each return path of info_file_read. A failed open leaves fd at -1,
// which must not reach close.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0)
      close(fd);
  }
};

// A cheap test that something bears the name. Being lstat, it counts a symbolic link without
// looking at its target; roots_check_file judges that afterwards.
bool file_exists(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/* The first of base and its compressed forms that is a regular file
 * inside roots. */
char *file_first_form(const Roots *roots, const std::string &base) {
  for (const char *suffix : INFO_FILE_SUFFIXES) {
    std::string path = base + suffix;
    if (!file_exists(path))
      continue;
    // Only the verdict of the check is wanted, so the real path is freed and the path as found is
    // returned. info_file_read later picks the decoder from that path's suffix, which a link's
    // target need not share. A refused candidate does not end the search: the next suffix is
    // tried.
    if (char *real = roots_check_file(roots, path.c_str())) {
      g_free(real);
      return g_strdup(path.c_str());
    }
  }
  return nullptr;
}

// Always returns false, so that a bool function can fail in one return statement. The format takes
// the path as its first "%s" and must have a second one exactly when detail is given.
bool file_fail(GError **error, InfoError code, const char *format, const std::string &path,
               const char *detail = nullptr) {
  std::string shown = info_file_display(path.c_str());
  if (detail != nullptr)
    g_set_error(error, INFO_ERROR, code, format, shown.c_str(), detail);
  else
    g_set_error(error, INFO_ERROR, code, format, shown.c_str());
  return false;
}

} // namespace

std::string info_file_display(const char *path) {
  // For messages only: bytes that are not valid text may be replaced, so the result need not open
  // the file again.
  g_autofree char *shown = g_filename_display_name(path);
  return shown;
}

char *info_file_find(const Roots *roots, const char *const *dirs, const char *name) {
  // The name is joined to a directory below, so anything that could climb out of it or descend
  // from it is refused before a path is built.
  if (dirs == nullptr || name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
      strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    return nullptr;
  // The array ends with NULL. For "ls" each directory is asked for "ls.info" in its five forms,
  // then for "ls" in the same five, before the next directory is tried. The second round also
  // finds a manual asked for by its full file name, such as "ls.info".
  for (const char *const *dir = dirs; *dir != nullptr; dir++) {
    std::string base = std::string(*dir) + "/" + name;
    if (char *found = file_first_form(roots, base + FILE_INFO_SUFFIX))
      return found;
    if (char *found = file_first_form(roots, base))
      return found;
  }
  return nullptr;
}

char *info_file_subfile(const Roots *roots, const char *dir, const char *name, GError **error) {
  if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
      strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
    // The name comes out of a manual's bytes and may not be UTF-8, while the error message has to
    // be. A NULL name is shown as an empty one.
    g_autofree char *shown = g_utf8_make_valid(name != nullptr ? name : "", -1);
    g_set_error(error, INFO_ERROR, INFO_ERROR_OUTSIDE,
                _("The manual names a part “%s” outside its directory; it is not read."), shown);
    return nullptr;
  }
  std::string base = std::string(dir) + "/" + name;
  if (char *found = file_first_form(roots, base))
    return found;
  // The returned false is of no use here, since this function reports failure by NULL; the call is
  // made to set the error.
  file_fail(error, INFO_ERROR_NOT_FOUND, _("The part “%s” of the manual is missing."), base);
  return nullptr;
}

bool info_file_read(const Roots *roots, const char *path, std::string *data, GError **error) {
  g_autofree char *real = roots_check_file(roots, path);
  if (real == nullptr) {
    struct stat info;
    // The root check tells only that the path was refused. This second look finds the reason for
    // the message: a failing stat means missing or unreachable, another file type means not
    // regular, and what remains is taken to lie outside the roots.
    if (stat(path, &info) != 0)
      return file_fail(error, INFO_ERROR_NOT_FOUND, _("Cannot read “%s”: %s"), path,
                       g_strerror(errno));
    if (!S_ISREG(info.st_mode))
      return file_fail(error, INFO_ERROR_NOT_REGULAR, _("“%s” is not a regular file."), path);
    return file_fail(error, INFO_ERROR_OUTSIDE,
                     _("“%s” lies outside the Info directories and is not read."), path);
  }
  /* O_NONBLOCK: a FIFO put in the file's place must not hold the reader. */
  FileCloser file{open(real, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
  struct stat info;
  // fstat asks about the file that was really opened, not about whatever the path names by now. On
  // failure the message is built before the closer runs, so errno is still that of the failed
  // call.
  if (file.fd < 0 || fstat(file.fd, &info) != 0)
    return file_fail(error, INFO_ERROR_READ, _("Cannot read “%s”: %s"), path, g_strerror(errno));
  // The path may have been given to another file between the root check and the open, so the type
  // is tested again on the descriptor.
  if (!S_ISREG(info.st_mode))
    return file_fail(error, INFO_ERROR_NOT_REGULAR, _("“%s” is not a regular file."), path);
  // Refuses an oversized file before a byte is read, and bounds the reserve below to 64 MiB.
  if (gsize(info.st_size) > INFO_FILE_MAX_BYTES)
    return file_fail(error, INFO_ERROR_TOO_LARGE, _("“%s” is larger than %s."), path, "64 MiB");
  std::string raw;
  raw.reserve(gsize(info.st_size));
  char buffer[FILE_READ_CHUNK];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the same read is made again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return file_fail(error, INFO_ERROR_READ, _("Cannot read “%s”: %s"), path, g_strerror(errno));
    if (n == 0)
      break;
    // The size from fstat may be out of date if the file grows meanwhile. Testing before the
    // append keeps raw within the limit.
    if (raw.size() + gsize(n) > INFO_FILE_MAX_BYTES)
      return file_fail(error, INFO_ERROR_TOO_LARGE, _("“%s” is larger than %s."), path, "64 MiB");
    raw.append(buffer, gsize(n));
  }
  ManCompression compression = man_compression_of(path);
  if (compression == MAN_COMPRESSION_NONE) {
    *data = std::move(raw);
    return true;
  }
  // The decoder reports in the domain of MAN_ERROR. Its error is caught here and turned into an
  // INFO_ERROR, so callers meet one domain.
  g_autoptr(GError) failure = nullptr;
  g_autoptr(GBytes) decoded =
      man_decompress(compression, raw.data(), raw.size(), INFO_FILE_MAX_BYTES, &failure);
  if (decoded == nullptr) {
    bool large = g_error_matches(failure, MAN_ERROR, MAN_ERROR_TOO_LARGE);
    return large ? file_fail(error, INFO_ERROR_TOO_LARGE, _("“%s” is larger than %s."), path,
                             "64 MiB")
                 : file_fail(error, INFO_ERROR_CORRUPT, _("“%s” cannot be read: %s"), path,
                             failure != nullptr ? failure->message : "");
  }
  gsize size = 0;
  const char *bytes = static_cast<const char *>(g_bytes_get_data(decoded, &size));
  // GBytes may give NULL for empty data, and assign must not be handed a null pointer even with a
  // size of 0.
  data->assign(bytes != nullptr ? bytes : "", size);
  return true;
}

namespace {

/* UTF-8 checks that let NUL bytes through: Info files hold them in their
 * hidden markers ("\0\b[index\0\b]"), which GLib's checks refuse. */
bool file_valid_utf8(const std::string &data) {
  // Each stretch between NUL bytes is checked by itself. For "a\0b" the stretches are [0,1) and
  // [2,3), then start becomes 4 and the loop ends. Empty data is valid.
  size_t start = 0;
  while (start <= data.size()) {
    size_t nul = data.find('\0', start);
    size_t end = nul != std::string::npos ? nul : data.size();
    if (end > start && !g_utf8_validate(data.data() + start, gssize(end - start), nullptr))
      return false;
    start = end + 1;
  }
  return true;
}

// Walks the same stretches as file_valid_utf8 and puts every NUL back between them, so hidden
// markers survive the repair. A replaced byte may take more room, so offsets into the input do not
// hold for the result.
std::string file_make_valid(const std::string &data) {
  std::string out;
  size_t start = 0;
  while (start <= data.size()) {
    size_t nul = data.find('\0', start);
    size_t end = nul != std::string::npos ? nul : data.size();
    if (end > start) {
      g_autofree char *valid = g_utf8_make_valid(data.data() + start, gssize(end - start));
      out += valid;
    }
    if (nul != std::string::npos)
      out += '\0';
    start = end + 1;
  }
  return out;
}

} // namespace

bool info_file_valid_utf8(const std::string &data) {
  return file_valid_utf8(data);
}

std::string info_file_decode(const std::string &data, const std::string &coding) {
  bool utf8 = g_ascii_strcasecmp(coding.c_str(), "utf-8") == 0 ||
              g_ascii_strcasecmp(coding.c_str(), "utf8") == 0;
  if (!coding.empty() && !utf8) {
    gsize written = 0;
    g_autofree char *converted = g_convert(data.data(), gssize(data.size()), "UTF-8",
                                           coding.c_str(), nullptr, &written, nullptr);
    // The converted text is checked as well before it is accepted. An unknown coding or a byte
    // that does not convert gives NULL, and the guesses below take over.
    if (converted != nullptr && file_valid_utf8(std::string(converted, written)))
      return std::string(converted, written);
  }
  if (file_valid_utf8(data))
    return data;
  // A file that declares UTF-8 but holds bad bytes is repaired rather than reread as Latin-1,
  // which would garble its good sequences.
  if (utf8)
    return file_make_valid(data);
  /* Latin-1: every byte is the character of the same number. */
  std::string out;
  out.reserve(data.size() + data.size() / 8);
  for (unsigned char c : data) {
    if (c < 0x80) {
      out += char(c);
    } else {
      // The top two bits go into the lead byte and the low six into the next one: 0xE9 gives
      // 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::string info_file_manual_name(const char *file_name) {
  std::string name = file_name;
  ManCompression compression = man_compression_of(file_name);
  name.resize(name.size() - strlen(man_compression_suffix(compression)));
  size_t suffix = strlen(FILE_INFO_SUFFIX);
  // Runs after the compression suffix is cut off: "find.info-1.gz" is "find.info-1" by now, does
  // not end in ".info" and gives "". The size test refuses a bare ".info", and names that start
  // with a period are refused too.
  if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, FILE_INFO_SUFFIX) != 0 ||
      name[0] == '.')
    return "";
  name.resize(name.size() - suffix);
  return name;
}
