/* Reading, merging and writing the bookmarks and history files. */
#include "mark_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "bookmarks.h"
#include "history.h"
#include "own_file.h"
#include "base_report.h"
#include "base_dirs.h"

namespace {

const char *mark_file_entry_prefix(MarkKind kind) {
  return kind == MARK_BOOKMARKS ? "bookmark " : "visit ";
}
const char *mark_file_time_key(MarkKind kind) {
  return kind == MARK_BOOKMARKS ? "added" : "visited";
}
size_t mark_file_max_bytes(MarkKind kind) {
  return kind == MARK_BOOKMARKS ? BOOKMARKS_MAX_BYTES : HISTORY_MAX_BYTES;
}

void mark_file_report(const std::string &text) {
  base_report("%s", text.c_str());
}

/* ISO 8601 in UTC, to the second. */
std::string mark_file_time_text(gint64 time) {
  g_autoptr(GDateTime) date = g_date_time_new_from_unix_utc(time);
  if (date == nullptr)
    return "1970-01-01T00:00:00Z";
  g_autofree char *text = g_date_time_format(date, "%Y-%m-%dT%H:%M:%SZ");
  return text;
}

bool mark_file_time_parse(const char *text, gint64 *time) {
  if (text == nullptr)
    return false;
  g_autoptr(GDateTime) date = g_date_time_new_from_iso8601(text, nullptr);
  if (date == nullptr)
    return false;
  *time = g_date_time_to_unix(date);
  return true;
}

/* One entry's group; false with a reason when it is not whole. */
bool mark_file_read_entry(GKeyFile *file, MarkKind kind, const char *group, MarkEntry *entry,
                          std::string *reason) {
  g_autoptr(GError) error = nullptr;
  g_autofree char *address = g_key_file_get_string(file, group, "address", &error);
  if (address == nullptr || !marks_address_ok(address)) {
    *reason = error != nullptr ? error->message : _("an entry with an unusable address");
    return false;
  }
  g_autofree char *title = g_key_file_get_string(file, group, "title", nullptr);
  g_autofree char *when = g_key_file_get_string(file, group, mark_file_time_key(kind), nullptr);
  gint64 time = 0;
  if (!mark_file_time_parse(when, &time)) {
    *reason = _("an entry without a valid time");
    return false;
  }
  *entry = marks_entry(address, title, time);
  return true;
}

/* The entries of a parsed key file, in its order. */
void mark_file_read_groups(GKeyFile *file, MarkKind kind, MarkList *list, size_t *bad,
                           std::string *reason, bool check_version) {
  if (check_version) {
    g_autoptr(GError) error = nullptr;
    int version = g_key_file_get_integer(file, MARK_FILE_GROUP, MARK_FILE_KEY_VERSION, &error);
    if (error != nullptr || version != MARK_FILE_VERSION) {
      (*bad)++;
      if (reason->empty()) {
        g_autofree char *why = g_strdup_printf(_("the file is of version %d"), version);
        *reason = error != nullptr ? error->message : why;
      }
      return;
    }
  }
  gsize n = 0;
  g_auto(GStrv) groups = g_key_file_get_groups(file, &n);
  const char *prefix = mark_file_entry_prefix(kind);
  for (gsize i = 0; i < n; i++) {
    if (!g_str_has_prefix(groups[i], prefix))
      continue;
    MarkEntry entry;
    std::string why;
    if (!mark_file_read_entry(file, kind, groups[i], &entry, &why)) {
      (*bad)++;
      if (reason->empty())
        *reason = why;
      continue;
    }
    list->push_back(std::move(entry));
  }
}

/* A file that does not parse as a whole: each group on its own, so that
 * one bad line costs one entry. */
void mark_file_recover(MarkKind kind, const char *text, MarkList *list, size_t *bad,
                       std::string *reason) {
  std::vector<std::string> chunks(1);
  const char *line = text;
  while (*line != '\0') {
    const char *end = strchr(line, '\n');
    size_t length = end != nullptr ? size_t(end - line) + 1 : strlen(line);
    if (line[0] == '[')
      chunks.emplace_back();
    chunks.back().append(line, length);
    line += length;
  }
  bool version_seen = false;
  for (const std::string &chunk : chunks) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_data(file, chunk.data(), chunk.size(), G_KEY_FILE_NONE, &error)) {
      /* Blank lines and comments alone are no loss. */
      bool empty = true;
      for (char c : chunk)
        empty = empty && g_ascii_isspace(c);
      if (!empty) {
        (*bad)++;
        if (reason->empty())
          *reason = error->message;
      }
      continue;
    }
    if (g_key_file_has_group(file, MARK_FILE_GROUP)) {
      version_seen = true;
      size_t version_bad = 0;
      std::string why;
      mark_file_read_groups(file, kind, list, &version_bad, &why, true);
      if (version_bad > 0) {
        /* Another version: none of it is read. */
        list->clear();
        *bad += version_bad;
        *reason = why;
        return;
      }
      continue;
    }
    mark_file_read_groups(file, kind, list, bad, reason, false);
  }
  if (!version_seen && reason->empty())
    *reason = _("the file has no version");
}

/* Each address once: the first stays. */
void mark_file_dedupe(MarkList *list) {
  GHashTable *seen = g_hash_table_new(g_str_hash, g_str_equal);
  MarkList kept;
  kept.reserve(list->size());
  for (MarkEntry &entry : *list)
    if (g_hash_table_add(seen, const_cast<char *>(entry.address.c_str())))
      kept.push_back(std::move(entry));
  g_hash_table_destroy(seen);
  *list = std::move(kept);
}

} // namespace

char *mark_file_path(MarkKind kind) {
  return base_data_path(kind == MARK_BOOKMARKS ? BOOKMARKS_FILE_NAME : HISTORY_FILE_NAME);
}

MarkList mark_file_parse(MarkKind kind, const char *text, size_t length, size_t *bad,
                         std::string *reason) {
  MarkList list;
  *bad = 0;
  reason->clear();
  g_autoptr(GKeyFile) file = g_key_file_new();
  bool nul = memchr(text, '\0', length) != nullptr;
  if (!nul && g_key_file_load_from_data(file, text, length, G_KEY_FILE_NONE, nullptr)) {
    mark_file_read_groups(file, kind, &list, bad, reason, true);
  } else {
    /* A NUL byte ends no line of text: each is read as a line break, and
     * the entry it cut counts as bad. */
    std::string copy(text, length);
    if (nul) {
      std::replace(copy.begin(), copy.end(), '\0', '\n');
      (*bad)++;
      *reason = _("the file holds a NUL byte");
    }
    mark_file_recover(kind, copy.c_str(), &list, bad, reason);
  }
  mark_file_dedupe(&list);
  if (kind == MARK_HISTORY)
    std::stable_sort(list.begin(), list.end(),
                     [](const MarkEntry &a, const MarkEntry &b) { return a.time > b.time; });
  return list;
}

std::string mark_file_format(MarkKind kind, const MarkList &list) {
  std::string text = kind == MARK_BOOKMARKS
                         ? "# hintor's bookmarks, one group to a bookmark, in their order.\n"
                         : "# hintor's history, one group to a page read, newest first.\n";
  text += "[" MARK_FILE_GROUP "]\n" MARK_FILE_KEY_VERSION "=" + std::to_string(MARK_FILE_VERSION) +
          "\n";
  /* One key file holds every group: it escapes what needs it. */
  const char *prefix = mark_file_entry_prefix(kind);
  const char *time_key = mark_file_time_key(kind);
  size_t n = 0;
  for (const MarkEntry &entry : list) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    std::string group = prefix + std::to_string(++n);
    g_key_file_set_string(file, group.c_str(), "address", entry.address.c_str());
    g_key_file_set_string(file, group.c_str(), "title", entry.title.c_str());
    g_key_file_set_string(file, group.c_str(), time_key, mark_file_time_text(entry.time).c_str());
    gsize length = 0;
    g_autofree char *data = g_key_file_to_data(file, &length, nullptr);
    text += "\n";
    text.append(data, length);
  }
  return text;
}

namespace {

/* Temporary files left by a writer that died before its rename; only a
 * writer holding the lock makes one, so under the lock every one is stale. */
void mark_file_remove_stale(const char *path) {
  g_autofree char *dir = g_path_get_dirname(path);
  g_autofree char *base = g_path_get_basename(path);
  std::string prefix = std::string(base) + MARK_FILE_TEMP_INFIX;
  DIR *d = opendir(dir);
  if (d == nullptr)
    return;
  while (const dirent *entry = readdir(d))
    if (g_str_has_prefix(entry->d_name, prefix.c_str()) &&
        strlen(entry->d_name) == prefix.size() + 6) {
      g_autofree char *stale = g_build_filename(dir, entry->d_name, nullptr);
      unlink(stale);
    }
  closedir(d);
}

bool mark_file_write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

/* A new file beside path, synced, renamed over it, and the directory synced. */
int mark_file_write(const char *path, const std::string &text, std::string *error,
                    const MarkFileSettings *settings) {
  std::string temp = std::string(path) + MARK_FILE_TEMP_INFIX "XXXXXX";
  int fd = g_mkstemp_full(&temp[0], O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = g_strerror(errno);
    return -1;
  }
  if (!mark_file_write_all(fd, text) || fsync(fd) != 0) {
    int code = errno != 0 ? errno : EIO;
    close(fd);
    unlink(temp.c_str());
    *error = g_strerror(code);
    return -1;
  }
  if (close(fd) != 0) {
    int code = errno;
    unlink(temp.c_str());
    *error = g_strerror(code);
    return -1;
  }
  if (settings != nullptr && settings->before_rename != nullptr)
    settings->before_rename(temp.c_str());
  if (rename(temp.c_str(), path) != 0) {
    int code = errno;
    unlink(temp.c_str());
    *error = g_strerror(code);
    return -1;
  }
  g_autofree char *dir = g_path_get_dirname(path);
  int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return 0;
}

/* Reads the file under the lock; a file that had to be set aside, or was
 * read in part, asks for a write of what was read. */
MarkList mark_file_load(const char *path, MarkKind kind, bool *rewrite) {
  *rewrite = false;
  char *text = nullptr;
  size_t length = 0;
  g_autoptr(GError) error = nullptr;
  OwnFileResult result = own_file_read(path, mark_file_max_bytes(kind), &text, &length, &error);
  if (result == OWN_FILE_FAILED) {
    mark_file_report(std::string(path) + ": " + error->message);
    return {};
  }
  if (result != OWN_FILE_READ)
    return {};
  size_t bad = 0;
  std::string reason;
  MarkList list = mark_file_parse(kind, text, length, &bad, &reason);
  g_free(text);
  if (bad == 0)
    return list;
  g_autofree char *aside = g_strconcat(path, OWN_FILE_ASIDE_SUFFIX, nullptr);
  g_autofree char *line = nullptr;
  if (rename(path, aside) == 0)
    /* TRANSLATORS: a file, why part of it could not be read, how many
     * entries were lost and kept, and where the file was set aside. */
    line = g_strdup_printf(_("%s: %s; %lu entries unreadable, %lu kept; set aside as %s"), path,
                           reason.c_str(), static_cast<unsigned long>(bad),
                           static_cast<unsigned long>(list.size()), aside);
  else
    line = g_strdup_printf(_("%s: %s, and it cannot be set aside: %s"), path, reason.c_str(),
                           g_strerror(errno));
  mark_file_report(line);
  *rewrite = true;
  return list;
}

} // namespace

int mark_file_update(const char *path, MarkKind kind, const std::vector<MarkOp> &ops,
                     MarkList *list, std::string *error, const MarkFileSettings *settings) {
  g_autofree char *dir = g_path_get_dirname(path);
  if (g_mkdir_with_parents(dir, 0700) != 0) {
    *error = g_strerror(errno);
    *list = {};
    return ops.empty() ? 0 : -1;
  }
  std::string lock_path = std::string(path) + MARK_FILE_LOCK_SUFFIX;
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock >= 0)
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  /* Without a lock file (a read-only directory) the file is still read. */
  mark_file_remove_stale(path);
  bool rewrite = false;
  *list = mark_file_load(path, kind, &rewrite);
  /* What was read of a file set aside stands nowhere else. */
  MarkList recovered;
  if (rewrite)
    recovered = *list;
  bool changed = rewrite;
  for (const MarkOp &op : ops)
    changed =
        (kind == MARK_BOOKMARKS ? bookmarks_apply(*list, op) : history_apply(*list, op)) || changed;
  if (kind == MARK_HISTORY)
    changed = history_prune(*list, g_get_real_time() / G_USEC_PER_SEC) || changed;
  int status = 0;
  if (changed) {
    std::string text = mark_file_format(kind, *list);
    if (text.size() > mark_file_max_bytes(kind)) {
      *error = _("the file would grow past its limit");
      status = -1;
    } else {
      status = mark_file_write(path, text, error, settings);
    }
    if (status != 0) {
      /* What stands on disk is what there is. */
      bool ignored = false;
      *list = rewrite ? std::move(recovered) : mark_file_load(path, kind, &ignored);
    }
  }
  if (lock >= 0)
    close(lock);
  return status;
}
