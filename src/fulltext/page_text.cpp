/* Text extraction for the full-text index: libxml2's HTML parser in SAX mode,
 * so that no tree is built for a large page, and a plain-text path for
 * terminal output. */
#include "page_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

namespace {

/* The first bytes of a page decide whether it is text at all. */
constexpr size_t PAGE_TEXT_SNIFF_BYTES = 64 * 1024;
constexpr size_t PAGE_TEXT_CHUNK_BYTES = 64 * 1024;

struct PageText {
  std::string title;
  std::string body;
  bool skipped = false;
};

/* Binary data: a NUL byte, or (past a few strays) more than one byte in
 * twenty a control character that text does not hold (tab, line ends, form
 * feed, backspace overstrikes and escape sequences pass). */
bool page_text_looks_binary(const char *data, size_t length) {
  size_t n = length < PAGE_TEXT_SNIFF_BYTES ? length : PAGE_TEXT_SNIFF_BYTES;
  size_t controls = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == 0)
      return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != '\b' &&
        c != 0x1b)
      controls++;
  }
  return controls > 4 && controls * 20 > n;
}

/* The length of the longest prefix of text that ends on a character
 * boundary and is at most limit bytes. */
size_t page_text_boundary(const std::string &text, size_t limit) {
  if (text.size() <= limit)
    return text.size();
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
    end--;
  return end;
}

/* Appends UTF-8 text, folding white space into single spaces and dropping
 * control characters; stops at limit bytes. Answers false once full. */
bool page_text_append(std::string &out, const char *text, size_t length, size_t limit) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7f) {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
      continue;
    }
    out += static_cast<char>(c);
  }
  if (out.size() <= limit)
    return true;
  out.resize(page_text_boundary(out, limit));
  return false;
}

void page_text_separate(std::string &out) {
  if (!out.empty() && out.back() != ' ')
    out += ' ';
}

void page_text_trim(std::string &text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  size_t start = text.find_first_not_of(' ');
  text.erase(0, start == std::string::npos ? text.size() : start);
}

/* Text that is not valid UTF-8 becomes valid: whatever libxml2 or the
 * caller let through is never handed on broken. */
void page_text_make_valid(std::string &text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return;
  g_autofree char *valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  text = valid;
}

/* ISO-8859-1 maps each byte to the code point of the same number. */
std::string page_text_from_latin1(const char *data, size_t length) {
  std::string out;
  out.reserve(length + length / 8);
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

/* Elements whose content is not page text. */
bool page_text_is_hidden(const char *name) {
  static const char *const hidden[] = {"script", "style", "template"};
  for (const char *h : hidden)
    if (g_ascii_strcasecmp(name, h) == 0)
      return true;
  return false;
}

/* Elements that sit inside a line of text, so that "foo<b>bar</b>" stays one
 * word; every other element boundary separates words. */
bool page_text_is_inline(const char *name) {
  static const char *const inline_elements[] = {
      "a",      "abbr", "acronym", "b",    "bdi",  "bdo", "big", "cite", "code",  "data", "dfn",
      "em",     "font", "i",       "kbd",  "mark", "q",   "s",   "samp", "small", "span", "strike",
      "strong", "sub",  "sup",     "time", "tt",   "u",   "var", "wbr",  "ins",   "del",  "nobr"};
  for (const char *e : inline_elements)
    if (g_ascii_strcasecmp(name, e) == 0)
      return true;
  return false;
}

bool page_text_is_heading(const char *name) {
  return (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6' && name[2] == '\0';
}

struct HtmlState {
  htmlParserCtxtPtr parser = nullptr;
  PageText *text = nullptr;
  std::string heading;
  int hidden = 0;
  int in_title = 0;
  int in_heading = 0;
  bool heading_done = false;
  bool full = false;
};

void html_on_start(void *data, const xmlChar *name_utf8, const xmlChar **) {
  auto *state = static_cast<HtmlState *>(data);
  const char *name = reinterpret_cast<const char *>(name_utf8);
  if (page_text_is_hidden(name)) {
    state->hidden++;
  } else if (g_ascii_strcasecmp(name, "title") == 0) {
    state->in_title++;
  } else if (page_text_is_heading(name) && !state->heading_done) {
    state->in_heading++;
  }
  if (!page_text_is_inline(name))
    page_text_separate(state->text->body);
}

void html_on_end(void *data, const xmlChar *name_utf8) {
  auto *state = static_cast<HtmlState *>(data);
  const char *name = reinterpret_cast<const char *>(name_utf8);
  if (page_text_is_hidden(name)) {
    if (state->hidden > 0)
      state->hidden--;
  } else if (g_ascii_strcasecmp(name, "title") == 0) {
    if (state->in_title > 0)
      state->in_title--;
  } else if (page_text_is_heading(name) && state->in_heading > 0) {
    if (--state->in_heading == 0 && state->heading.find_first_not_of(' ') != std::string::npos)
      state->heading_done = true;
  }
  if (!page_text_is_inline(name))
    page_text_separate(state->text->body);
}

void html_on_text(void *data, const xmlChar *chars, int length) {
  auto *state = static_cast<HtmlState *>(data);
  if (state->hidden > 0 || state->full || length <= 0)
    return;
  const char *text = reinterpret_cast<const char *>(chars);
  auto n = static_cast<size_t>(length);
  if (state->in_title > 0) {
    page_text_append(state->text->title, text, n, 4 * FULLTEXT_MAX_TITLE_BYTES);
    return;
  }
  if (state->in_heading > 0)
    page_text_append(state->heading, text, n, 4 * FULLTEXT_MAX_TITLE_BYTES);
  if (!page_text_append(state->text->body, text, n, FULLTEXT_MAX_TEXT_BYTES)) {
    /* The page's text is all that is kept of it: the rest is not parsed. */
    state->full = true;
    xmlStopParser(state->parser);
  }
}

/* The parser's complaints about broken markup are not the user's business. */
void html_on_message(void *, const char *, ...) {}

/* Parses HTML that next() hands out in chunks (answering the length, 0 at
 * the end), reading at most FULLTEXT_MAX_READ_BYTES. */
template <typename Next> void page_text_parse_html(PageText &text, Next next) {
  char chunk[PAGE_TEXT_CHUNK_BYTES];
  size_t length = next(chunk, sizeof chunk);
  if (length == 0)
    return;
  if (page_text_looks_binary(chunk, length)) {
    text.skipped = true;
    return;
  }
  htmlSAXHandler sax;
  memset(&sax, 0, sizeof sax);
  sax.startElement = html_on_start;
  sax.endElement = html_on_end;
  sax.characters = html_on_text;
  sax.cdataBlock = html_on_text;
  sax.warning = html_on_message;
  sax.error = html_on_message;
  sax.fatalError = html_on_message;
  sax.initialized = 1;

  HtmlState state;
  state.text = &text;
  /* The first four bytes let libxml2 find a byte order mark. */
  int first = length < 4 ? static_cast<int>(length) : 4;
  state.parser =
      htmlCreatePushParserCtxt(&sax, &state, chunk, first, nullptr, XML_CHAR_ENCODING_NONE);
  if (state.parser == nullptr)
    return;
  htmlCtxtUseOptions(state.parser, HTML_PARSE_RECOVER | HTML_PARSE_NONET);
  size_t offset = static_cast<size_t>(first);
  size_t total = length;
  for (;;) {
    if (offset < length)
      htmlParseChunk(state.parser, chunk + offset, static_cast<int>(length - offset), 0);
    if (state.full || state.parser->instate == XML_PARSER_EOF || total >= FULLTEXT_MAX_READ_BYTES)
      break;
    size_t want = sizeof chunk;
    if (total + want > FULLTEXT_MAX_READ_BYTES)
      want = FULLTEXT_MAX_READ_BYTES - total;
    length = next(chunk, want);
    offset = 0;
    /* Text that turns into binary data further on ends there: libxml2
     * would complain about every NUL byte of it. */
    if (length == 0 || page_text_looks_binary(chunk, length))
      break;
    total += length;
  }
  if (!state.full)
    htmlParseChunk(state.parser, nullptr, 0, 1);
  htmlFreeParserCtxt(state.parser);

  page_text_make_valid(text.title);
  page_text_trim(text.title);
  if (text.title.empty()) {
    text.title = state.heading;
    page_text_make_valid(text.title);
    page_text_trim(text.title);
  }
  text.title.resize(page_text_boundary(text.title, FULLTEXT_MAX_TITLE_BYTES));
  page_text_trim(text.title);
  page_text_make_valid(text.body);
  page_text_trim(text.body);
}

/* Plain text: overstrikes resolved, encoding settled, white space folded. */
void page_text_parse_plain(PageText &text, const char *data, size_t length, bool truncated) {
  if (length == 0)
    return;
  if (page_text_looks_binary(data, length)) {
    text.skipped = true;
    return;
  }
  /* A read cut short may end inside a character; that alone does not make
   * the text ISO-8859-1. */
  const char *end = nullptr;
  if (!g_utf8_validate(data, static_cast<gssize>(length), &end) && truncated &&
      data + length - end < 4 &&
      g_utf8_get_char_validated(end, data + length - end) == static_cast<gunichar>(-2))
    length = static_cast<size_t>(end - data);
  std::string utf8;
  if (g_utf8_validate(data, static_cast<gssize>(length), nullptr))
    utf8.assign(data, length);
  else
    utf8 = page_text_from_latin1(data, length);

  /* "c\bc" is c in bold, "_\bc" c underlined: a backspace takes back the
   * character before it, so that the one after it stays. */
  std::string plain;
  plain.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\b') {
      while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xc0) == 0x80)
        plain.pop_back();
      if (!plain.empty())
        plain.pop_back();
      continue;
    }
    plain += c;
  }
  page_text_append(text.body, plain.data(), plain.size(), FULLTEXT_MAX_TEXT_BYTES);
  page_text_trim(text.body);
}

void page_text_fill(FulltextText *out, PageText &text) {
  out->title = g_strndup(text.title.data(), text.title.size());
  out->body = g_strndup(text.body.data(), text.body.size());
  out->skipped = text.skipped;
}

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0)
      close(fd);
  }
};

size_t page_text_read(int fd, char *buffer, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  return got;
}

} // namespace

extern "C" int fulltext_text_from_html(const char *data, gsize length, FulltextText *text) {
  PageText page;
  if (data != nullptr) {
    size_t offset = 0;
    size_t limit = length < FULLTEXT_MAX_READ_BYTES ? length : FULLTEXT_MAX_READ_BYTES;
    page_text_parse_html(page, [&](char *buffer, size_t want) {
      size_t n = limit - offset < want ? limit - offset : want;
      memcpy(buffer, data + offset, n);
      offset += n;
      return n;
    });
  }
  page_text_fill(text, page);
  return 0;
}

extern "C" int fulltext_text_from_plain(const char *data, gsize length, FulltextText *text) {
  PageText page;
  if (data != nullptr) {
    bool truncated = length > FULLTEXT_MAX_READ_BYTES;
    page_text_parse_plain(page, data, truncated ? FULLTEXT_MAX_READ_BYTES : length, truncated);
  }
  page_text_fill(text, page);
  return 0;
}

extern "C" int fulltext_text_from_file(const char *path, FulltextFormat format,
                                       FulltextText *text) {
  text->title = nullptr;
  text->body = nullptr;
  text->skipped = FALSE;
  if (path == nullptr)
    return -1;
  /* Opened without waiting, so that a FIFO named like a page blocks nothing;
   * only a regular file is read. */
  FileCloser file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  struct stat info;
  if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    PageText empty;
    page_text_fill(text, empty);
    return -1;
  }
  fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  PageText page;
  if (format == FULLTEXT_FORMAT_HTML) {
    page_text_parse_html(
        page, [&](char *buffer, size_t want) { return page_text_read(file.fd, buffer, want); });
  } else {
    /* Text gives about as many bytes of text as it has, so a little more
     * than the text kept is all that is worth reading. */
    size_t want = FULLTEXT_MAX_TEXT_BYTES + PAGE_TEXT_CHUNK_BYTES;
    if (info.st_size >= 0 && static_cast<size_t>(info.st_size) < want)
      want = static_cast<size_t>(info.st_size) + 1;
    std::string data(want, '\0');
    size_t got = page_text_read(file.fd, data.data(), want);
    bool truncated = got == want && static_cast<size_t>(info.st_size) >= want;
    page_text_parse_plain(page, data.data(), got, truncated);
  }
  page_text_fill(text, page);
  return 0;
}

extern "C" void fulltext_text_clear(FulltextText *text) {
  if (text == nullptr)
    return;
  g_clear_pointer(&text->title, g_free);
  g_clear_pointer(&text->body, g_free);
  text->skipped = FALSE;
}
