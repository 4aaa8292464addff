/* Reading a manual page's source, through links and stubs. */
#include "man_source.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "man_decompress.h"
#include "man_error.h"
#include "man_names.h"

namespace {

// Closes the descriptor on every way out of a scope; a failed open leaves -1, which is skipped. It
// must not be copied, or both copies would close the same descriptor.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0)
      close(fd);
  }
};

std::string source_dirname(const std::string &path) {
  g_autofree char *dir = g_path_get_dirname(path.c_str());
  return dir;
}

/* The manual tree of a page file: the parent of its section directory. */
std::string source_tree(const std::string &path) {
  return source_dirname(source_dirname(path));
}

std::string source_canonical(const std::string &path) {
  char *real = realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return g_canonicalize_filename(path.c_str(), nullptr);
  std::string result = real;
  free(real);
  return result;
}

// Compares text only, so both paths have to be canonical already: links or ".." left in them would
// give wrong answers. The tree itself does not count as inside.
bool source_inside(const std::string &path, const std::string &tree) {
  // The general test fails for the root directory: for "/usr" it would look for a slash at index 1
  // and find "u".
  if (tree == "/")
    return true;
  // The slash test stops a mere common beginning: with the tree "/usr/share/man" the path
  // "/usr/share/manual/x" has "u" at index 14.
  return path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
         path[tree.size()] == '/';
}

std::string source_display(const std::string &path) {
  g_autofree char *name = g_filename_display_name(path.c_str());
  return name;
}

/* One line of roff text that says nothing: blank, an empty request or a comment. */
bool source_line_is_quiet(const char *line, size_t length) {
  size_t at = 0;
  while (at < length && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
    at++;
  if (at == length)
    return true;
  const char *rest = line + at;
  size_t rest_length = length - at;
  if ((rest[0] == '.' || rest[0] == '\'')) {
    // roff allows blanks between the control character and the request, so ". \" note" is as quiet
    // as ".\" note".
    size_t after = 1;
    while (after < rest_length && (rest[after] == ' ' || rest[after] == '\t'))
      after++;
    if (after == rest_length || rest[after] == '\r')
      return true;
    rest += after;
    rest_length -= after;
  }
  // What is left has to begin with a roff comment, \" or \#. A real request such as ".TH" ends up
  // here as "TH" and is not quiet.
  return rest_length >= 2 && rest[0] == '\\' && (rest[1] == '"' || rest[1] == '#');
}

/* The file that a stub names, when the whole text is one ".so file" request
 * among quiet lines; "" otherwise. */
std::string source_stub_target(GBytes *text) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(text, &size));
  std::string target;
  bool seen = false;
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    gsize length = (end != nullptr ? end - data : size) - at;
    const char *line = data + at;
    // Advanced before the tests, so that the continue below still moves on to the next line.
    at += length + 1;
    if (source_line_is_quiet(line, length))
      continue;
    // The first line that says anything else settles it, so an ordinary page is scanned only up to
    // there. A second ".so" also returns "": such a page is left whole, and mandoc handles its
    // requests. Blanks before ".so" are not accepted.
    if (seen || length < 4 || memcmp(line, ".so", 3) != 0 || (line[3] != ' ' && line[3] != '\t'))
      return "";
    // In ".so man1/ls.1", 13 bytes long, the name runs from 4 to 13 and gives "man1/ls.1". Blanks
    // on both sides and the "\r" of a CRLF line are trimmed off.
    gsize begin = 4, stop = length;
    while (begin < stop && (line[begin] == ' ' || line[begin] == '\t'))
      begin++;
    while (stop > begin &&
           (line[stop - 1] == ' ' || line[stop - 1] == '\t' || line[stop - 1] == '\r'))
      stop--;
    if (begin == stop)
      return "";
    target.assign(line + begin, stop - begin);
    seen = true;
  }
  return target;
}

/* The stub's file as it is installed: as named, or with a compression suffix. */
bool source_find_stub_file(const std::string &named, std::string &found) {
  for (ManCompression compression : MAN_COMPRESSIONS) {
    std::string candidate = named + man_compression_suffix(compression);
    struct stat info;
    // lstat also finds a link whose target is missing; man_source_read then follows the link
    // itself, so it is counted as a hop and reported like any other.
    if (lstat(candidate.c_str(), &info) == 0) {
      found = candidate;
      return true;
    }
  }
  return false;
}

GBytes *source_read_fd(int fd, const std::string &path, GError **error) {
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      // Saved first, because translating the message and converting the name may change errno.
      int saved = errno;
      g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                  source_display(path).c_str(), g_strerror(saved));
      return nullptr;
    }
    if (got == 0)
      break;
    data.append(buffer, got);
    // Checked while reading as well, since a file can grow after fstat or report a size smaller
    // than what it delivers. Exactly the limit is allowed, and the buffer passes it by less than
    // one 64 KiB read.
    if (data.size() > MAN_SOURCE_MAX_BYTES) {
      // The shift turns bytes into MiB for the message: 8388608 >> 20 is 8.
      g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                  source_display(path).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
      return nullptr;
    }
  }
  return g_bytes_new(data.data(), data.size());
}

/* Opens and reads one file that is no link; the text still compressed. */
GBytes *source_read_file(const std::string &path, const std::string &boundary, GError **error) {
  /* O_NONBLOCK: opening a FIFO must not wait for a writer. */
  FdCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
  // The file may have gone since the lstat in man_source_read, so ENOENT is told apart here too.
  // With O_NOFOLLOW a name that has become a link fails here instead of being followed.
  if (file.fd < 0) {
    int saved = errno;
    g_set_error(error, MAN_ERROR, saved == ENOENT ? MAN_ERROR_NOT_FOUND : MAN_ERROR_READ,
                _("Cannot read “%s”: %s"), source_display(path).c_str(), g_strerror(saved));
    return nullptr;
  }
  struct stat info;
  // Asks the open descriptor, so type and size belong to the very file that will be read, whatever
  // the name refers to by now.
  if (fstat(file.fd, &info) != 0) {
    int saved = errno;
    g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                source_display(path).c_str(), g_strerror(saved));
    return nullptr;
  }
  // Tested before any read, because a FIFO or a device has no useful size and may never end.
  if (!S_ISREG(info.st_mode)) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_NOT_REGULAR,
                S_ISDIR(info.st_mode) ? _("“%s” is a directory, not a manual page.")
                                      : _("“%s” is not a regular file."),
                source_display(path).c_str());
    return nullptr;
  }
  std::string canonical = source_canonical(path);
  // Refused only when both tests fail: a file outside the boundary still passes if its real path
  // has the form of a page, such as "/opt/x/man/man1/a.1". This lets links and stubs lead from one
  // manual tree into another.
  if (!source_inside(canonical, boundary) && !man_path_is_page(canonical.c_str())) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_OUTSIDE,
                _("“%s” lies outside the manual pages and is not shown."),
                source_display(canonical).c_str());
    return nullptr;
  }
  // Turns away a file that is plainly too large before any of it is read into memory.
  if (info.st_size > off_t(MAN_SOURCE_MAX_BYTES)) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                source_display(path).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
    return nullptr;
  }
  return source_read_fd(file.fd, path, error);
}

// One counter serves links and stubs alike, so a loop that alternates between them ends too. With
// a limit of 3, the fourth hop fails. asked is the path first requested, which the user
// recognises, not the current one.
bool source_hop(int &hops, const char *asked, GError **error) {
  if (++hops <= MAN_SOURCE_MAX_HOPS)
    return true;
  g_set_error(error, MAN_ERROR, MAN_ERROR_LOOP,
              _("“%s” leads through more than %d links and .so stubs; they may form a loop."),
              source_display(asked).c_str(), MAN_SOURCE_MAX_HOPS);
  return false;
}

} // namespace

extern "C" void man_source_free(ManSource *source) {
  if (source == nullptr)
    return;
  g_free(source->path);
  g_free(source->tree);
  if (source->text != nullptr)
    g_bytes_unref(source->text);
  g_free(source);
}

extern "C" ManSource *man_source_read(const char *path, const char *root, GError **error) {
  g_return_val_if_fail(path != nullptr, nullptr);
  std::string current = path;
  // Fixed once from the root or the first path and not moved along with the hops; otherwise each
  // link or stub would bring its own boundary.
  std::string boundary = source_canonical(root != nullptr ? root : source_tree(current));
  int hops = 0;
  for (;;) {
    /* Links one hop at a time, so that a loop ends in our message, not ELOOP. */
    for (;;) {
      struct stat info;
      if (lstat(current.c_str(), &info) != 0) {
        int saved = errno;
        g_set_error(error, MAN_ERROR, saved == ENOENT ? MAN_ERROR_NOT_FOUND : MAN_ERROR_READ,
                    _("Cannot read “%s”: %s"), source_display(current).c_str(), g_strerror(saved));
        return nullptr;
      }
      // Only a path whose last part is no link leaves this loop, which is what the O_NOFOLLOW in
      // source_read_file relies on.
      if (!S_ISLNK(info.st_mode))
        break;
      if (!source_hop(hops, path, error))
        return nullptr;
      g_autofree char *target = g_file_read_link(current.c_str(), nullptr);
      if (target == nullptr) {
        g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                    source_display(current).c_str(), g_strerror(errno));
        return nullptr;
      }
      // A relative target counts from the link's own directory: "b.1.gz" read in
      // "/usr/share/man/man1" becomes "/usr/share/man/man1/b.1.gz".
      current =
          g_path_is_absolute(target) ? std::string(target) : source_dirname(current) + "/" + target;
    }

    GBytes *raw = source_read_file(current, boundary, error);
    if (raw == nullptr)
      return nullptr;
    g_autofree char *file_name = g_path_get_basename(current.c_str());
    gsize size = 0;
    const void *data = g_bytes_get_data(raw, &size);
    g_autoptr(GError) decode_error = nullptr;
    // The suffix of the file reached decides, not that of the path asked for: a link "a.1" to
    // "b.1.gz" is unpacked as gzip. The limit is passed on because a small file can unpack to a
    // very large one.
    GBytes *text = man_decompress(man_compression_of(file_name), data, size, MAN_SOURCE_MAX_BYTES,
                                  &decode_error);
    // data points into raw, so raw may be released only after the decoder has run.
    g_bytes_unref(raw);
    if (text == nullptr) {
      // Only the size case gets its own wording, since such a file is not damaged. Both messages
      // add the file name.
      if (decode_error->code == MAN_ERROR_TOO_LARGE)
        g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                    source_display(current).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
      else
        g_set_error(error, MAN_ERROR, decode_error->code, _("“%s” is damaged: %s"),
                    source_display(current).c_str(), decode_error->message);
      return nullptr;
    }

    std::string stub = source_stub_target(text);
    if (stub.empty()) {
      auto *source = g_new0(ManSource, 1);
      source->path = g_strdup(current.c_str());
      // The tree of the file finally read, in which mandoc is later started, so that relative
      // ".so" requests inside the page are looked up beside it.
      source->tree = g_strdup(source_tree(current).c_str());
      // Ownership of text passes to the result, so it is not released on this path.
      source->text = text;
      return source;
    }
    // A stub's text has served its purpose once the target is copied out, and releasing it here
    // covers the error returns below.
    g_bytes_unref(text);
    if (!source_hop(hops, path, error))
      return nullptr;
    // A stub's name counts from the manual tree, not from the section directory: ".so man3/b.3" in
    // "/usr/share/man/man1/a.1" means "/usr/share/man/man3/b.3".
    std::string named = g_path_is_absolute(stub.c_str()) ? stub : source_tree(current) + "/" + stub;
    std::string found;
    if (!source_find_stub_file(named, found)) {
      g_set_error(error, MAN_ERROR, MAN_ERROR_NOT_FOUND,
                  _("“%s” points to “%s”, which is not installed."),
                  source_display(current).c_str(), source_display(named).c_str());
      return nullptr;
    }
    // Starts over from the top, since the file found may itself be a link or another stub, and it
    // has to pass the location check in source_read_file like the first.
    current = found;
  }
}
