/* Pages to index in a compact table. */
#include "page_table.h"

#include <cstring>

namespace {

/* The room of a block of own texts; a page whose texts are longer has a
 * block of its own. */
constexpr size_t PAGE_TABLE_BLOCK_BYTES = 1 << 20;
constexpr const char *PAGE_TABLE_FILE_SCHEME = "file://";
constexpr size_t PAGE_TABLE_FILE_SCHEME_LENGTH = 7;

// Answers the offset of text within table.shared, adding it there at first sight. Offset 0 is the
// "" that shared begins with, so empty text takes no room. In a new table "/a/" lands at 1 and,
// with its NUL, fills 4 bytes, so the next new text lands at 5.
guint32 page_table_share(FulltextPageTable &table, const char *text, size_t length) {
  if (length == 0)
    return 0;
  std::string key(text, length);
  auto found = table.shared_at.find(key);
  if (found != table.shared_at.end())
    return found->second;
  auto at = static_cast<guint32>(table.shared.size());
  table.shared.append(text, length);
  table.shared.push_back('\0');
  table.shared_at.emplace(std::move(key), at);
  return at;
}

/* Room for length bytes of own texts, in the current block or a new one. */
char *page_table_room(FulltextPageTable &table, size_t length) {
  // block_used and block_size describe the last block alone, so whatever room the previous one had
  // left is given up.
  if (table.blocks.empty() || table.block_size - table.block_used < length) {
    size_t size = std::max(PAGE_TABLE_BLOCK_BYTES, length);
    table.blocks.emplace_back(new char[size]);
    table.block_size = size;
    table.block_used = 0;
  }
  char *room = table.blocks.back().get() + table.block_used;
  table.block_used += length;
  return room;
}

// Answers the place just past the NUL, so that the next text can be put there directly.
char *page_table_put(char *room, const char *text, size_t length) {
  memcpy(room, text, length);
  room[length] = '\0';
  return room + length + 1;
}

// The length is compared first, which keeps both memcmp calls within url. For the 9-byte path
// "/a/b.html" the URL must have 16 bytes; one that spells the path differently, as with percent
// escapes, does not match and is stored in full.
bool page_table_is_file_url(const char *url, size_t url_length, const char *path,
                            size_t path_length) {
  return url_length == PAGE_TABLE_FILE_SCHEME_LENGTH + path_length &&
         memcmp(url, PAGE_TABLE_FILE_SCHEME, PAGE_TABLE_FILE_SCHEME_LENGTH) == 0 &&
         memcmp(url + PAGE_TABLE_FILE_SCHEME_LENGTH, path, path_length) == 0;
}

size_t page_table_length(const char *text) {
  return text != nullptr ? strlen(text) : 0;
}

void page_table_add(FulltextPageTable &table, const char *path, const char *url, const char *title,
                    const char *kind, const char *book, const char *section,
                    FulltextFormat format) {
  size_t path_length = strlen(path), url_length = strlen(url);
  size_t title_length = page_table_length(title);
  const char *slash = strrchr(path, '/');
  // The slash stays with the directory, so joining the two parts gives the path back:
  // "/usr/x.html" splits into "/usr/" (5) and "x.html" (6). A path without a slash is all name,
  // with the empty directory at offset 0.
  size_t dir_length = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
  size_t name_length = path_length - dir_length;
  FulltextPageRow row;
  row.dir = page_table_share(table, path, dir_length);
  row.book = page_table_share(table, book, page_table_length(book));
  row.kind = page_table_share(table, kind, page_table_length(kind));
  row.section = page_table_share(table, section, page_table_length(section));
  row.format = static_cast<guint8>(format);
  bool file_url = page_table_is_file_url(url, url_length, path, path_length);
  if (file_url)
    row.flags |= FULLTEXT_PAGE_FILE_URL;
  // This must count exactly what the puts below write, a NUL after each text included. Name
  // "x.html" with title "Tip" and a file URL takes 7 + 4 = 11 bytes.
  size_t own = name_length + 1 + (file_url ? 0 : url_length + 1) + title_length + 1;
  char *room = page_table_room(table, own);
  row.own = room;
  room = page_table_put(room, path + dir_length, name_length);
  if (!file_url)
    room = page_table_put(room, url, url_length);
  // A missing title is still written as an empty string, since readers find it by stepping over
  // the texts before it.
  page_table_put(room, title != nullptr ? title : "", title_length);
  table.rows.push_back(row);
}

/* The row's texts after its name: its URL when it has one of its own, then
 * its title. */
const char *page_table_after_name(const FulltextPageRow &row) {
  return row.own + strlen(row.own) + 1;
}

} // namespace

void fulltext_page_table_add(FulltextPageTable &table, const FulltextOwnedPage &page) {
  page_table_add(table, page.path.c_str(), page.url.c_str(), page.title.c_str(), page.kind.c_str(),
                 page.book.c_str(), page.section.c_str(), page.format);
}

void fulltext_page_table_add_record(FulltextPageTable &table, const FulltextPage &page) {
  page_table_add(table, page.path, page.url, page.title, page.kind, page.book, page.section,
                 page.format);
}

void fulltext_page_table_seal(FulltextPageTable &table) {
  // Swapping with an empty map gives up the old map's storage, which clear() need not do. Pages
  // added later still work, but a text shared before is then stored a second time.
  std::unordered_map<std::string, guint32>().swap(table.shared_at);
}

void fulltext_page_table_path(const FulltextPageTable &table, size_t i, std::string &text) {
  const FulltextPageRow &row = table.rows[i];
  // Rows keep offsets because shared may move as it grows; the pointer is made afresh here, and
  // the copy stops at that text's own NUL.
  text.assign(table.shared.c_str() + row.dir);
  text.append(row.own);
}

void fulltext_page_table_url(const FulltextPageTable &table, size_t i, std::string &text) {
  const FulltextPageRow &row = table.rows[i];
  if ((row.flags & FULLTEXT_PAGE_FILE_URL) != 0) {
    text.assign(PAGE_TABLE_FILE_SCHEME);
    text.append(table.shared.c_str() + row.dir);
    text.append(row.own);
  } else {
    text.assign(page_table_after_name(row));
  }
}

void fulltext_page_table_get(const FulltextPageTable &table, size_t i, FulltextOwnedPage &page) {
  const FulltextPageRow &row = table.rows[i];
  const char *shared = table.shared.c_str();
  fulltext_page_table_path(table, i, page.path);
  fulltext_page_table_url(table, i, page.url);
  const char *title = page_table_after_name(row);
  // A row with a stored URL has it between name and title, so it must be stepped over; without
  // this test a file URL row would be read past its title.
  if ((row.flags & FULLTEXT_PAGE_FILE_URL) == 0)
    title += strlen(title) + 1;
  page.title.assign(title);
  page.kind.assign(shared + row.kind);
  page.book.assign(shared + row.book);
  page.section.assign(shared + row.section);
  page.format = static_cast<FulltextFormat>(row.format);
}
