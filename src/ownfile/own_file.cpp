/* The reader of the program's own files: open without blocking, fstat,
 * read up to one byte past the limit, and rename aside what is not fit. */
#include "own_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base_report.h"

namespace {

void own_file_report(const char *text) {
  base_report("%s", text);
}

/* Renames path aside and tells so, with what was wrong with it. */
OwnFileResult own_file_set_aside(const char *path, const char *what) {
  g_autofree char *aside = g_strconcat(path, OWN_FILE_ASIDE_SUFFIX, nullptr);
  g_autofree char *text = nullptr;
  if (rename(path, aside) == 0)
    /* TRANSLATORS: a file path, what is wrong with it, the path it was renamed to. */
    text = g_strdup_printf(_("%s: %s; set aside as %s"), path, what, aside);
  else
    /* TRANSLATORS: a file path, what is wrong with it, the system's reason. */
    text =
        g_strdup_printf(_("%s: %s, and it cannot be set aside: %s"), path, what, g_strerror(errno));
  own_file_report(text);
  return OWN_FILE_SET_ASIDE;
}

OwnFileResult own_file_too_large(const char *path, size_t max_bytes) {
  /* TRANSLATORS: %lu is a size limit in bytes. */
  g_autofree char *what =
      g_strdup_printf(_("larger than %lu bytes"), static_cast<unsigned long>(max_bytes));
  return own_file_set_aside(path, what);
}

OwnFileResult own_file_failed(const char *path, int code, GError **error) {
  g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s", g_strerror(code));
  return OWN_FILE_FAILED;
}

} // namespace

extern "C" OwnFileResult own_file_read(const char *path, size_t max_bytes, char **contents,
                                       size_t *length, GError **error) {
  *contents = nullptr;
  *length = 0;
  /* O_NONBLOCK: a FIFO without a writer cannot hold the open, nor a read. */
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int code = errno;
    if (code == ENOENT)
      return OWN_FILE_MISSING;
    /* A socket cannot be opened at all. */
    if (code == ENXIO)
      return own_file_set_aside(path, _("not a regular file"));
    return own_file_failed(path, code, error);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int code = errno;
    close(fd);
    return own_file_failed(path, code, error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return own_file_set_aside(path, _("not a regular file"));
  }
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_bytes) {
    close(fd);
    return own_file_too_large(path, max_bytes);
  }

  /* Room for what fstat says and the byte that tells a file grown past the
   * limit; more only while it keeps growing. */
  size_t capacity = static_cast<size_t>(info.st_size) + 1;
  char *buffer = static_cast<char *>(g_malloc(capacity + 1));
  size_t total = 0;
  for (;;) {
    if (total == capacity) {
      if (capacity > max_bytes)
        break;
      capacity = capacity > max_bytes / 2 ? max_bytes + 1 : capacity * 2;
      buffer = static_cast<char *>(g_realloc(buffer, capacity + 1));
    }
    ssize_t got = read(fd, buffer + total, capacity - total);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      int code = errno;
      close(fd);
      g_free(buffer);
      return own_file_failed(path, code, error);
    }
    if (got == 0)
      break;
    total += static_cast<size_t>(got);
  }
  close(fd);
  if (total > max_bytes) {
    g_free(buffer);
    return own_file_too_large(path, max_bytes);
  }
  buffer[total] = '\0';
  *contents = buffer;
  *length = total;
  return OWN_FILE_READ;
}
