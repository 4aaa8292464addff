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
#include "roots.h"

namespace {

// Turns a path into the text of one manual page. man_source_read runs a loop: source_load makes
// decompressed text of the current path, and source_stub_target decides whether that text merely
// names another file, in which case the loop starts again there. Text that is a real page has its
// ".so" lines expanded by source_inline, which calls source_load again for the files named. A
// SourceReader goes along with these calls, holding the allowed roots, the hop count and the
// manual tree; the tree must be set before a ".so" name is resolved.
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
  // Purely textual: "/usr/share/man/man1/ls.1" gives "/usr/share/man/man1", then "/usr/share/man".
  return source_dirname(source_dirname(path));
}

std::string source_canonical(const std::string &path) {
  char *real = realpath(path.c_str(), nullptr);
  // realpath fails when a part of the path cannot be resolved. The fallback only makes the path
  // absolute and tidies its dots; it resolves no links.
  if (real == nullptr)
    return g_canonicalize_filename(path.c_str(), nullptr);
  std::string result = real;
  // realpath allocates with malloc, so its result goes to free and not to g_free.
  free(real);
  return result;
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
  // A comment may stand alone or follow a control character. For '.\" Title' the dot is stepped
  // over and the test at the end sees '\"'. A request such as ".TH" leaves "TH" there and is not
  // quiet.
  if ((rest[0] == '.' || rest[0] == '\'')) {
    size_t after = 1;
    while (after < rest_length && (rest[after] == ' ' || rest[after] == '\t'))
      after++;
    if (after == rest_length || rest[after] == '\r')
      return true;
    rest += after;
    rest_length -= after;
  }
  return rest_length >= 2 && rest[0] == '\\' && (rest[1] == '"' || rest[1] == '#');
}

/* The file a ".so" request line names ("" when the line is no such
 * request): the control character, blanks, "so", blanks, the name. */
std::string source_so_name(const char *line, size_t length) {
  // Unlike the quiet-line test, this one accepts no blanks before the control character.
  if (length < 4 || (line[0] != '.' && line[0] != '\''))
    return "";
  size_t at = 1;
  while (at < length && (line[at] == ' ' || line[at] == '\t'))
    at++;
  // at never exceeds length, so the subtraction cannot wrap. The blank after "so" is required, so
  // that a longer request name beginning with those letters does not match.
  if (length - at < 3 || line[at] != 's' || line[at + 1] != 'o' ||
      (line[at + 2] != ' ' && line[at + 2] != '\t'))
    return "";
  size_t begin = at + 3, stop = length;
  while (begin < stop && (line[begin] == ' ' || line[begin] == '\t'))
    begin++;
  // Dropping a trailing carriage return lets files with CRLF line ends work: ".so man1/ls.1\r"
  // gives "man1/ls.1". A request with only blanks after it gives "", the same as no request.
  while (stop > begin &&
         (line[stop - 1] == ' ' || line[stop - 1] == '\t' || line[stop - 1] == '\r'))
    stop--;
  return std::string(line + begin, stop - begin);
}

/* The file that a stub names, when the whole text is one ".so file" request
 * among quiet lines; "" otherwise. */
std::string source_stub_target(GBytes *text) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(text, &size));
  std::string target;
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    gsize length = (end != nullptr ? end - data : size) - at;
    const char *line = data + at;
    // Steps over the newline too. A last line without one leaves at one past size, which also ends
    // the loop.
    at += length + 1;
    if (source_line_is_quiet(line, length))
      continue;
    std::string named = source_so_name(line, length);
    // Two cases end the search: a second line that matters after the request was found, and a line
    // that is no ".so" request. A text with two ".so" lines is therefore a page to expand, not a
    // stub.
    if (!target.empty() || named.empty())
      return "";
    target = named;
  }
  return target;
}

/* The stub's file as it is installed: as named, or with a compression suffix. */
bool source_find_stub_file(const std::string &named, std::string &found) {
  for (ManCompression compression : MAN_COMPRESSIONS) {
    std::string candidate = named + man_compression_suffix(compression);
    struct stat info;
    // lstat also finds a symbolic link, even a dangling one; source_follow_links then counts it as
    // a hop and reports a missing end. The first suffix that exists wins, in the order of
    // MAN_COMPRESSIONS, and found is left alone when none does.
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
    // A signal that interrupts the read is no failure; the read is simply tried again.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      int saved = errno;
      g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                  source_display(path).c_str(), g_strerror(saved));
      return nullptr;
    }
    if (got == 0)
      break;
    data.append(buffer, got);
    // Checked while reading because the file can grow after its size was taken. Exactly 16 MiB
    // passes, and data exceeds the limit by at most one buffer before the read is given up.
    if (data.size() > MAN_SOURCE_MAX_BYTES) {
      g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                  source_display(path).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
      return nullptr;
    }
  }
  return g_bytes_new(data.data(), data.size());
}

/* Opens and reads one file that is no link; the text still compressed. */
GBytes *source_read_file(const std::string &path, const Roots *roots, GError **error) {
  /* O_NONBLOCK: opening a FIFO must not wait for a writer. */
  FdCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    // Saved at once, since the calls that build the message may change errno.
    int saved = errno;
    g_set_error(error, MAN_ERROR, saved == ENOENT ? MAN_ERROR_NOT_FOUND : MAN_ERROR_READ,
                _("Cannot read “%s”: %s"), source_display(path).c_str(), g_strerror(saved));
    return nullptr;
  }
  struct stat info;
  // Asks about the open descriptor rather than the path, so the type and size belong to the very
  // file that will be read.
  if (fstat(file.fd, &info) != 0) {
    int saved = errno;
    g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                source_display(path).c_str(), g_strerror(saved));
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_NOT_REGULAR,
                S_ISDIR(info.st_mode) ? _("“%s” is a directory, not a manual page.")
                                      : _("“%s” is not a regular file."),
                source_display(path).c_str());
    return nullptr;
  }
  // O_NOFOLLOW covers only the last part of the path. The real path also resolves links among the
  // directories, and that is what has to lie in the roots. This comes before any content is read.
  std::string canonical = source_canonical(path);
  if (!roots_contain(roots, canonical.c_str())) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_OUTSIDE,
                _("“%s” lies outside the manual pages and is not shown."),
                source_display(canonical).c_str());
    return nullptr;
  }
  // Refuses a large file before reading it; source_read_fd still counts the bytes that arrive.
  if (info.st_size > off_t(MAN_SOURCE_MAX_BYTES)) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                source_display(path).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
    return nullptr;
  }
  return source_read_fd(file.fd, path, error);
}

bool source_hop(int &hops, const char *asked, GError **error) {
  // Counts first, then compares: with a limit of 8 the eighth hop passes and the ninth fails.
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
  // The record comes from g_new0, so g_free is its match.
  g_free(source);
}

namespace {

struct SourceReader {
  const Roots *roots;
  const char *asked; /* the path the caller gave, for messages */
  // Shared by links and stubs and not reset between files, so links on the way to included files
  // count towards the same limit.
  int hops = 0;
  // Stays the page's tree during inlining, so names in nested included files resolve against it
  // too, not against the tree of the file that holds them.
  std::string tree; /* where relative ".so" names resolve: the page's manual tree */
};

/* Follows the links at current, one hop at a time, so that a loop ends in
 * our message, not ELOOP; current becomes the file they lead to. */
bool source_follow_links(SourceReader &reader, std::string &current, GError **error) {
  for (;;) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0) {
      int saved = errno;
      g_set_error(error, MAN_ERROR, saved == ENOENT ? MAN_ERROR_NOT_FOUND : MAN_ERROR_READ,
                  _("Cannot read “%s”: %s"), source_display(current).c_str(), g_strerror(saved));
      return false;
    }
    if (!S_ISLNK(info.st_mode))
      return true;
    // Only a link costs a hop; a plain file has already returned above.
    if (!source_hop(reader.hops, reader.asked, error))
      return false;
    g_autofree char *target = g_file_read_link(current.c_str(), nullptr);
    if (target == nullptr) {
      g_set_error(error, MAN_ERROR, MAN_ERROR_READ, _("Cannot read “%s”: %s"),
                  source_display(current).c_str(), g_strerror(errno));
      return false;
    }
    // A relative target is taken from the link's own directory: "vim.1" read from
    // "/usr/share/man/man1/vi.1" becomes "/usr/share/man/man1/vim.1". The next round looks at that
    // path in turn.
    current =
        g_path_is_absolute(target) ? std::string(target) : source_dirname(current) + "/" + target;
  }
}

/* The decompressed text of the file at current, after its links; current
 * becomes the file read. */
GBytes *source_load(SourceReader &reader, std::string &current, GError **error) {
  if (!source_follow_links(reader, current, error))
    return nullptr;
  GBytes *raw = source_read_file(current, reader.roots, error);
  if (raw == nullptr)
    return nullptr;
  // current is the end of the links by now, so a link "a.1" to "b.1.gz" is decompressed by the
  // suffix of "b.1.gz".
  g_autofree char *file_name = g_path_get_basename(current.c_str());
  gsize size = 0;
  const void *data = g_bytes_get_data(raw, &size);
  g_autoptr(GError) decode_error = nullptr;
  GBytes *text = man_decompress(man_compression_of(file_name), data, size, MAN_SOURCE_MAX_BYTES,
                                &decode_error);
  g_bytes_unref(raw);
  if (text != nullptr)
    return text;
  // The error is made anew so that the message names the file; the decoder's code is kept.
  if (decode_error->code == MAN_ERROR_TOO_LARGE)
    g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                source_display(current).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
  else
    g_set_error(error, MAN_ERROR, decode_error->code, _("“%s” is damaged: %s"),
                source_display(current).c_str(), decode_error->message);
  return nullptr;
}

/* The installed file a ".so" name in the file from stands for. */
bool source_find_named(const SourceReader &reader, const std::string &from, const std::string &name,
                       std::string &found, GError **error) {
  // An absolute name is used as it stands. Whether it lies in the roots is decided later, in
  // source_read_file.
  std::string named = g_path_is_absolute(name.c_str()) ? name : reader.tree + "/" + name;
  if (source_find_stub_file(named, found))
    return true;
  g_set_error(error, MAN_ERROR, MAN_ERROR_NOT_FOUND,
              _("“%s” points to “%s”, which is not installed."), source_display(from).c_str(),
              source_display(named).c_str());
  return false;
}

/* Appends text to out with each ".so" line replaced by the text of the file
 * it names, read and checked as the page was, depth files deep at most. */
bool source_inline(SourceReader &reader, const std::string &from, GBytes *text, int depth,
                   std::string &out, GError **error) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(text, &size));
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    gsize length = (end != nullptr ? end - data : size) - at;
    const char *line = data + at;
    at += length + 1;
    std::string name = source_so_name(line, length);
    if (name.empty()) {
      out.append(line, length);
      // Added even if the last line had no newline, so that the end of an included file does not
      // run into the line after the ".so" request.
      out += '\n';
    } else {
      // The page itself is depth 0, so files up to depth 8 are included and a ".so" line in one at
      // depth 8 fails. A file that includes itself ends here on its first descent, before it can
      // branch.
      if (depth >= MAN_SOURCE_MAX_HOPS) {
        g_set_error(error, MAN_ERROR, MAN_ERROR_LOOP,
                    _("“%s” includes files more than %d deep; they may form a loop."),
                    source_display(reader.asked).c_str(), MAN_SOURCE_MAX_HOPS);
        return false;
      }
      std::string current;
      if (!source_find_named(reader, from, name, current, error))
        return false;
      g_autoptr(GBytes) included = source_load(reader, current, error);
      // The recursion appends to the same out, which keeps the text in order and makes the size
      // check below cover the whole page rather than each file.
      if (included == nullptr || !source_inline(reader, current, included, depth + 1, out, error))
        return false;
    }
    if (out.size() > MAN_SOURCE_MAX_BYTES) {
      g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("“%s” is larger than %u MiB."),
                  source_display(reader.asked).c_str(), MAN_SOURCE_MAX_BYTES >> 20);
      return false;
    }
  }
  return true;
}

// Lets man_source_read keep the text of a page without includes as it is, with no copy built line
// by line.
bool source_has_so(GBytes *text) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(text, &size));
  for (gsize at = 0; at < size;) {
    const char *end = static_cast<const char *>(memchr(data + at, '\n', size - at));
    gsize length = (end != nullptr ? end - data : size) - at;
    if (!source_so_name(data + at, length).empty())
      return true;
    at += length + 1;
  }
  return false;
}

} // namespace

extern "C" ManSource *man_source_read(const char *path, const Roots *roots, GError **error) {
  // A null path returns null without setting error.
  g_return_val_if_fail(path != nullptr, nullptr);
  std::string current = path;
  g_autoptr(Roots) own = nullptr;
  if (roots == nullptr) {
    // Taken from the path as given, before links are followed, so by default a link that leads out
    // of that tree is refused. own keeps the roots alive until the function returns.
    std::string tree = source_tree(current);
    const char *const dirs[] = {tree.c_str(), nullptr};
    own = roots_new(dirs);
    roots = own;
  }
  SourceReader reader{roots, path};
  for (;;) {
    GBytes *text = source_load(reader, current, error);
    if (text == nullptr)
      return nullptr;
    std::string stub = source_stub_target(text);
    if (stub.empty()) {
      // Must be set before source_inline, which resolves names against it; it comes from the file
      // finally read, not the one asked for.
      reader.tree = source_tree(current);
      if (source_has_so(text)) {
        std::string inlined;
        bool done = source_inline(reader, current, text, 0, inlined, error);
        g_bytes_unref(text);
        if (!done)
          return nullptr;
        text = g_bytes_new(inlined.data(), inlined.size());
      }
      auto *source = g_new0(ManSource, 1);
      source->path = g_strdup(current.c_str());
      source->tree = g_strdup(reader.tree.c_str());
      // The record takes over the reference to text, so it is not released here.
      source->text = text;
      return source;
    }
    g_bytes_unref(text);
    // A stub counts as a hop like a link. One that names itself comes round until the limit is
    // passed and then fails with MAN_ERROR_LOOP.
    if (!source_hop(reader.hops, path, error))
      return nullptr;
    // A stub's relative name belongs to the stub's own tree, so this has to come before
    // source_find_named.
    reader.tree = source_tree(current);
    std::string found;
    if (!source_find_named(reader, current, stub, found, error))
      return nullptr;
    current = found;
  }
}
