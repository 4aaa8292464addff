/* The full-text database's layout and its opening: format key, stemmers,
 * damaged or foreign databases told apart from a system that refuses. */
#include "text_db.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>

namespace {

/* The first byte of a document's data tells how the rest is stored. */
constexpr const char *TEXT_DB_DATA_DEFLATE = "z";
constexpr const char *TEXT_DB_DATA_PLAIN = "p";
/* No record inflates past this: a damaged one stops there. */
constexpr size_t TEXT_DB_MAX_RECORD = 1u << 20;
/* Glass refuses terms over 245 bytes; a little is left for safety. */
constexpr size_t TEXT_DB_MAX_TERM = 240;
/* Commits are not flushed to the disk: the database is a cache of the
 * pages. A killed program keeps every commit (the kernel holds it); a system
 * that goes down before writing it back may leave a shard damaged, which the
 * next start moves aside and builds again. Syncing every commit of every
 * shard cost the writers a fifth of their time. */
constexpr int TEXT_DB_WRITE_FLAGS = Xapian::DB_BACKEND_GLASS | Xapian::DB_NO_SYNC;
/* Errors of the system, not of the database: rebuilding would not help. */
const int TEXT_DB_SYSTEM_ERRNOS[] = {ENOSPC, EDQUOT, EFBIG,  EROFS,  EACCES,
                                     EPERM,  EIO,    ENOMEM, EMFILE, ENFILE};

std::string text_db_fit(const std::string &term) {
  if (term.size() <= TEXT_DB_MAX_TERM)
    return term;
  g_autofree char *sum = g_compute_checksum_for_data(
      G_CHECKSUM_SHA1, reinterpret_cast<const guchar *>(term.data()), term.size());
  std::string head = term.substr(0, TEXT_DB_MAX_TERM - 41);
  while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xc0) == 0x80)
    head.pop_back();
  if (!head.empty() && static_cast<unsigned char>(head.back()) >= 0xc0)
    head.pop_back();
  return head + "#" + sum;
}

std::string text_db_stemmer_name(const std::string &language) {
  /* Xapian names its stemmers "Xapian::Stem(french)" whatever code made them. */
  std::string description = Xapian::Stem(language).get_description();
  size_t open = description.find('(');
  size_t close = description.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open)
    return "";
  return description.substr(open + 1, close - open - 1);
}

int text_db_remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

/* What a database directory holds. */
enum TextDbContents { TEXT_DB_EMPTY, TEXT_DB_OURS, TEXT_DB_OTHER };

TextDbContents text_db_contents(const std::string &dir) {
  GDir *listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr)
    return TEXT_DB_OURS; /* let Xapian tell what is wrong */
  bool empty = g_dir_read_name(listing) == nullptr;
  g_dir_close(listing);
  if (empty)
    return TEXT_DB_EMPTY;
  std::string version = text_db_shard_path(dir, 0) + "/iamglass";
  return g_file_test(version.c_str(), G_FILE_TEST_IS_REGULAR) ? TEXT_DB_OURS : TEXT_DB_OTHER;
}

/* Whether every file of the database is a regular one: Xapian opens its
 * tables without O_NONBLOCK, and a FIFO in their place would hold it for
 * good. */
bool text_db_files_regular(const std::string &dir) {
  GDir *listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr)
    return true; /* let Xapian tell what is wrong */
  bool regular = true;
  while (const char *name = g_dir_read_name(listing)) {
    std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
      continue;
    if (S_ISDIR(info.st_mode)) {
      GDir *shard = g_dir_open(path.c_str(), 0, nullptr);
      for (const char *file; regular && shard != nullptr && (file = g_dir_read_name(shard));)
        regular = lstat((path + "/" + file).c_str(), &info) != 0 || S_ISREG(info.st_mode);
      if (shard != nullptr)
        g_dir_close(shard);
    } else {
      regular = S_ISREG(info.st_mode);
    }
    if (!regular)
      break;
  }
  g_dir_close(listing);
  return regular;
}

/* The number of shards a shard says the database has; 0 when it says none. */
unsigned text_db_read_count(const Xapian::Database &db) {
  std::string text = db.get_metadata(TEXT_DB_KEY_SHARDS);
  char *end = nullptr;
  unsigned long count = strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || count == 0 || count > TEXT_DB_MAX_SHARDS)
    return 0;
  return static_cast<unsigned>(count);
}

/* Runs data through a zlib converter; answers false on failure, or when the
 * output would pass limit bytes. */
bool text_db_convert(GConverter *converter, const std::string &in, std::string &out, size_t limit) {
  out.assign(in.size() / 2 + 256, '\0');
  gsize in_done = 0, out_done = 0;
  for (;;) {
    gsize read = 0, written = 0;
    g_autoptr(GError) error = nullptr;
    GConverterResult result = g_converter_convert(
        converter, in.data() + in_done, in.size() - in_done, &out[out_done], out.size() - out_done,
        G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    in_done += read;
    out_done += written;
    if (result == G_CONVERTER_FINISHED)
      break;
    if (result == G_CONVERTER_ERROR && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE))
      return false;
    if (out_done == out.size() || result == G_CONVERTER_ERROR) {
      if (out.size() >= limit)
        return false;
      out.resize(std::min(out.size() * 2, limit));
    }
  }
  out.resize(out_done);
  return true;
}

void text_db_write_keys(Xapian::WritableDatabase &db, const std::string &stemmers, unsigned count,
                        unsigned shard) {
  db.set_metadata(TEXT_DB_KEY_FORMAT, TEXT_DB_FORMAT);
  db.set_metadata(TEXT_DB_KEY_STEMMERS, stemmers);
  db.set_metadata(TEXT_DB_KEY_SHARDS, std::to_string(count));
  db.set_metadata(TEXT_DB_KEY_SHARD, std::to_string(shard));
  db.commit();
}

void text_db_remove_tree(const std::string &path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0)
    nftw(path.c_str(), text_db_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

/* Makes shards 1 to count - 1 empty, then shard 0, whose keys are written
 * last: a database whose making was cut short has none in shard 0 and is
 * made again. */
std::vector<Xapian::WritableDatabase> text_db_make(const std::string &dir,
                                                   const std::string &stemmers, unsigned count) {
  /* Shards of a larger database whose making was cut short. */
  for (unsigned i = count; i < TEXT_DB_MAX_SHARDS; i++)
    text_db_remove_tree(text_db_shard_path(dir, i));
  std::vector<Xapian::WritableDatabase> shards(count);
  for (unsigned i = count; i-- > 0;) {
    shards[i] = Xapian::WritableDatabase(text_db_shard_path(dir, i),
                                         Xapian::DB_CREATE_OR_OVERWRITE | TEXT_DB_WRITE_FLAGS);
    text_db_write_keys(shards[i], stemmers, count, i);
  }
  return shards;
}

/* A compaction cut short leaves its copy (".compact") or, between its two
 * renames, the shard under its old name (".old"): the shard comes back and
 * the rest goes. */
void text_db_recover(const std::string &dir) {
  for (unsigned i = 0; i < TEXT_DB_MAX_SHARDS; i++) {
    std::string shard = text_db_shard_path(dir, i);
    struct stat info;
    if (lstat((shard + ".old").c_str(), &info) == 0 && lstat(shard.c_str(), &info) != 0)
      rename((shard + ".old").c_str(), shard.c_str());
    text_db_remove_tree(shard + ".old");
    text_db_remove_tree(shard + ".compact");
  }
}

TextDbFailure text_db_damaged(const std::string &reason) {
  return TextDbFailure{TEXT_DB_DAMAGED, reason};
}

} // namespace

std::string text_db_record_pack(const TextDbRecord &record) {
  /* NUL separates the fields, which are C strings; the excerpt, last, may
   * hold anything. */
  std::string plain;
  plain.reserve(record.url.size() + record.title.size() + record.excerpt.size() + 16);
  for (const std::string *field :
       {&record.url, &record.title, &record.kind, &record.book, &record.section}) {
    plain.append(field->c_str());
    plain += '\0';
  }
  plain += record.excerpt;
  /* Compressed here, on the extraction threads, which also keeps Xapian from
   * compressing it: Xapian 1.4.22 cannot read back some tags it compressed
   * itself (very repetitive text just over 8 KiB, 16 KiB...: "Too few chunks
   * of compressed data"), while a tag that does not shrink is stored as it
   * is. */
  g_autoptr(GZlibCompressor) compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, 1);
  std::string packed;
  if (!text_db_convert(G_CONVERTER(compressor), plain, packed, 2 * plain.size() + 1024))
    return TEXT_DB_DATA_PLAIN + plain;
  return TEXT_DB_DATA_DEFLATE + packed;
}

TextDbRecord text_db_record_unpack(const std::string &data) {
  TextDbRecord record;
  std::string plain;
  if (data.rfind(TEXT_DB_DATA_DEFLATE, 0) == 0) {
    g_autoptr(GZlibDecompressor) decompressor =
        g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW);
    if (!text_db_convert(G_CONVERTER(decompressor), data.substr(1), plain, TEXT_DB_MAX_RECORD))
      return record;
  } else if (data.rfind(TEXT_DB_DATA_PLAIN, 0) == 0) {
    plain = data.substr(1);
  } else {
    return record;
  }
  std::string *fields[] = {&record.url, &record.title, &record.kind, &record.book, &record.section};
  size_t at = 0;
  for (std::string *field : fields) {
    size_t end = plain.find('\0', at);
    if (end == std::string::npos)
      return record;
    field->assign(plain, at, end - at);
    at = end + 1;
  }
  record.excerpt.assign(plain, at, std::string::npos);
  return record;
}

std::string text_db_id_term(const std::string &url) {
  return text_db_fit(TEXT_DB_PREFIX_ID + url);
}

std::string text_db_filter_term(const char *prefix, const std::string &value) {
  g_autofree char *lower = g_utf8_strdown(value.c_str(), -1);
  return text_db_fit(prefix + std::string(lower));
}

std::vector<std::string> text_db_stemmers(const std::string &second) {
  std::vector<std::string> stemmers = {"english"};
  if (second.empty())
    return stemmers;
  try {
    std::string name = text_db_stemmer_name(second);
    if (!name.empty() && name != "english" && name != "none")
      stemmers.push_back(name);
  } catch (const Xapian::Error &) {
    /* No stemmer for that language: English alone. */
  }
  return stemmers;
}

std::string text_db_stemmers_key(const std::vector<std::string> &stemmers) {
  std::string key;
  for (const std::string &name : stemmers)
    key += (key.empty() ? "" : " ") + name;
  return key;
}

std::vector<std::string> text_db_stemmers_parse(const std::string &key) {
  std::vector<std::string> stemmers;
  g_auto(GStrv) names = g_strsplit(key.c_str(), " ", -1);
  for (char **name = names; *name != nullptr; name++)
    if (**name != '\0')
      stemmers.push_back(*name);
  if (stemmers.empty())
    stemmers.push_back("english");
  return stemmers;
}

TextDbFault text_db_classify(const Xapian::Error &error) {
  /* Xapian's errors have no virtual functions; their type is a name. */
  std::string type = error.get_type();
  /* Xapian raises the same error for a lock that another writer holds and
   * for a lock file that cannot be made. */
  if (type == "DatabaseLockError")
    return error.get_msg().find("already locked") != std::string::npos ? TEXT_DB_BUSY
                                                                       : TEXT_DB_UNAVAILABLE;
  if (type == "DatabaseCorruptError" || type == "DatabaseVersionError")
    return TEXT_DB_DAMAGED;
  /* Xapian keeps the errno only as its text, in this process's locale. */
  const char *system = error.get_error_string();
  if (system != nullptr) {
    for (int code : TEXT_DB_SYSTEM_ERRNOS) {
      char buffer[256];
      const char *text = strerror_r(code, buffer, sizeof buffer);
      if (strcmp(system, text) == 0)
        return TEXT_DB_UNAVAILABLE;
    }
  }
  if (type.rfind("Database", 0) == 0)
    return TEXT_DB_DAMAGED;
  return TEXT_DB_UNAVAILABLE;
}

std::string text_db_shard_path(const std::string &dir, unsigned shard) {
  return dir + "/shard" + std::to_string(shard);
}

unsigned text_db_shard_of(const std::string &url, unsigned count) {
  guint64 hash = 14695981039346656037ull;
  for (unsigned char c : url)
    hash = (hash ^ c) * 1099511628211ull;
  return count > 0 ? static_cast<unsigned>(hash % count) : 0;
}

std::vector<Xapian::WritableDatabase>
text_db_open_writable(const std::string &dir, const std::vector<std::string> &stemmers,
                      unsigned shards) {
  struct stat info;
  if (stat(dir.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      throw text_db_damaged("not a directory");
    text_db_recover(dir);
    if (text_db_contents(dir) == TEXT_DB_OTHER)
      throw text_db_damaged("not a database of hintor's");
    if (!text_db_files_regular(dir))
      throw text_db_damaged("a file that is not a regular file");
  } else if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    throw TextDbFailure{TEXT_DB_UNAVAILABLE, g_strerror(errno)};
  }

  std::string wanted = text_db_stemmers_key(stemmers);
  Xapian::WritableDatabase first(text_db_shard_path(dir, 0),
                                 Xapian::DB_CREATE_OR_OPEN | TEXT_DB_WRITE_FLAGS);
  std::string format = first.get_metadata(TEXT_DB_KEY_FORMAT);
  if (format.empty()) {
    if (first.get_doccount() != 0 || first.metadata_keys_begin() != first.metadata_keys_end())
      throw text_db_damaged("no format key");
    first.close();
    return text_db_make(dir, wanted, std::min(std::max(shards, 1u), TEXT_DB_MAX_SHARDS));
  }
  if (format != TEXT_DB_FORMAT)
    throw text_db_damaged("format " + format.substr(0, 32));
  unsigned count = text_db_read_count(first);
  if (count == 0 || first.get_metadata(TEXT_DB_KEY_SHARD) != "0")
    throw text_db_damaged("no shard count");
  if (first.get_metadata(TEXT_DB_KEY_STEMMERS) != wanted) {
    /* Terms of other stemmers would never match the queries now made; all
     * is built again, with the number of shards asked for now. */
    first.close();
    return text_db_make(dir, wanted, std::min(std::max(shards, 1u), TEXT_DB_MAX_SHARDS));
  }

  std::vector<Xapian::WritableDatabase> all = {first};
  for (unsigned i = 1; i < count; i++) {
    Xapian::WritableDatabase shard(text_db_shard_path(dir, i),
                                   Xapian::DB_OPEN | Xapian::DB_NO_SYNC);
    if (shard.get_metadata(TEXT_DB_KEY_FORMAT) != TEXT_DB_FORMAT ||
        text_db_read_count(shard) != count ||
        shard.get_metadata(TEXT_DB_KEY_SHARD) != std::to_string(i))
      throw text_db_damaged("shard " + std::to_string(i) + " does not belong");
    if (shard.get_metadata(TEXT_DB_KEY_STEMMERS) != wanted) {
      /* Left so by a change of stemmers that was cut short: its pages are
       * indexed again. */
      shard.close();
      shard = Xapian::WritableDatabase(text_db_shard_path(dir, i),
                                       Xapian::DB_CREATE_OR_OVERWRITE | TEXT_DB_WRITE_FLAGS);
      text_db_write_keys(shard, wanted, count, i);
    }
    all.push_back(shard);
  }
  return all;
}

int text_db_compact_shard(const std::string &dir, unsigned shard) {
  std::string path = text_db_shard_path(dir, shard);
  std::string copy = path + ".compact";
  std::string old = path + ".old";
  text_db_remove_tree(copy);
  try {
    Xapian::Database(path).compact(copy, Xapian::DBCOMPACT_NO_RENUMBER);
  } catch (const Xapian::Error &) {
    text_db_remove_tree(copy);
    return -1;
  }
  if (rename(path.c_str(), old.c_str()) != 0) {
    text_db_remove_tree(copy);
    return -1;
  }
  if (rename(copy.c_str(), path.c_str()) != 0) {
    rename(old.c_str(), path.c_str());
    text_db_remove_tree(copy);
    return -1;
  }
  text_db_remove_tree(old);
  return 0;
}

Xapian::Database text_db_open_readable(const std::string &dir, std::string &stemmers) {
  if (!text_db_files_regular(dir))
    throw text_db_damaged("a file that is not a regular file");
  Xapian::Database first(text_db_shard_path(dir, 0));
  if (first.get_metadata(TEXT_DB_KEY_FORMAT) != TEXT_DB_FORMAT)
    throw text_db_damaged("no format key");
  unsigned count = text_db_read_count(first);
  if (count == 0)
    throw text_db_damaged("no shard count");
  stemmers = first.get_metadata(TEXT_DB_KEY_STEMMERS);
  Xapian::Database all;
  all.add_database(first);
  for (unsigned i = 1; i < count; i++)
    all.add_database(Xapian::Database(text_db_shard_path(dir, i)));
  return all;
}

int text_db_move_aside(const std::string &dir, std::string &moved_to) {
  std::string from = dir;
  while (from.size() > 1 && from.back() == '/')
    from.pop_back();
  moved_to = from + ".broken";
  text_db_remove_tree(moved_to);
  return rename(from.c_str(), moved_to.c_str());
}
