/* The Info format, parsed over bytes in memory. */
#include "info_format.h"

#include <cstring>

namespace {

// Opens each block of an Info file: a node, the indirect table or the tag table. The scanners find
// blocks by searching for this byte.
constexpr char FORMAT_SEPARATOR = '\x1f';
// Encloses names that hold characters which would otherwise end them. In the tag table it also
// stands between a name and its offset.
constexpr char FORMAT_QUOTE = '\x7f';
/* How far back from the end the local variables are looked for, as Emacs
 * looks for them. */
constexpr size_t FORMAT_LOCAL_VARIABLES_REACH = 3000;
/* A hidden marker longer than this is no marker. */
constexpr size_t FORMAT_MAX_MARKER = 4096;
/* How far a reference's label and target may run, across lines. */
constexpr size_t FORMAT_MAX_REFERENCE = 512;

// Expects p <= end: the difference is cast to an unsigned type, and a negative one would pass for
// a huge length.
bool format_starts(const char *p, const char *end, const char *prefix) {
  size_t length = strlen(prefix);
  return size_t(end - p) >= length && memcmp(p, prefix, length) == 0;
}

// Only the text is lowered, so prefix must be given in lower case. Folding covers ASCII letters
// alone and does not depend on the locale.
bool format_starts_nocase(const char *p, const char *end, const char *prefix) {
  size_t length = strlen(prefix);
  if (size_t(end - p) < length)
    return false;
  for (size_t i = 0; i < length; i++) {
    char a = p[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z')
      a = char(a - 'A' + 'a');
    if (a != b)
      return false;
  }
  return true;
}

// Returns the newline itself, or end when the last line has none. Callers step on with eol + 1,
// which can land one past end; their loops therefore test p < end, and a p beyond end is answered
// with end here.
const char *format_line_end(const char *p, const char *end) {
  if (p >= end)
    return end;
  const char *newline = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
  return newline != nullptr ? newline : end;
}

bool format_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* How far a scan from p may go: n bytes at most, ending on a character's
 * boundary, so that a piece never ends inside a UTF-8 sequence. */
const char *format_limit(const char *p, const char *end, size_t n) {
  if (size_t(end - p) <= n)
    return end;
  // Bytes of the form 10xxxxxx continue a character, so the limit moves back to that character's
  // first byte. With "aé" and n = 2 it would fall on the second byte of "é"; it goes back by one
  // and the scan covers "a" only.
  const char *limit = p + n;
  while (limit > p && (static_cast<unsigned char>(*limit) & 0xc0) == 0x80)
    limit--;
  return limit;
}

/* Runs of white space as one space, none at either end. */
std::string format_tidy(const char *begin, const char *end) {
  std::string out;
  bool space = false;
  for (const char *p = begin; p < end; p++) {
    if (format_space(*p)) {
      // A space is only remembered here and is written when the next visible character comes. That
      // drops trailing space, and an empty out drops leading space: "  a \n b " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space)
      out += ' ';
    space = false;
    out += *p;
  }
  return out;
}

std::string format_trim(const std::string &text) {
  return format_tidy(text.data(), text.data() + text.size());
}

/* Where a separator's block begins: after "\x1f", an optional form feed and
 * the line end; NULL when p holds no separator line. */
const char *format_after_separator(const char *p, const char *end) {
  // A separator byte followed by other text on its line is not a separator, and gives NULL. One
  // that is the last byte of the data gives end, so callers must be ready for an empty block.
  if (p >= end || *p != FORMAT_SEPARATOR)
    return nullptr;
  p++;
  if (p < end && *p == '\f')
    p++;
  if (p < end && *p == '\r')
    p++;
  if (p < end && *p == '\n')
    return p + 1;
  return p == end ? p : nullptr;
}

// Gives end when there is no further separator, so the result also serves as the end of the
// current block. p may equal end but must not pass it.
const char *format_next_separator(const char *p, const char *end) {
  const char *found = static_cast<const char *>(memchr(p, FORMAT_SEPARATOR, size_t(end - p)));
  return found != nullptr ? found : end;
}

// Reads decimal digits after optional blanks and ignores what follows them: "  14)" gives 14.
// *value is left alone on failure.
bool format_number(const char *p, const char *end, uint64_t *value) {
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  if (p >= end || *p < '0' || *p > '9')
    return false;
  uint64_t n = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) {
    // Keeps n * 10 + 9 within 64 bits, whichever digit comes next. A longer number fails instead
    // of wrapping round to a wrong offset.
    if (n > (UINT64_MAX - 9) / 10)
      return false;
    n = n * 10 + uint64_t(*p - '0');
  }
  *value = n;
  return true;
}

// Takes lines of the form "find.info-1: 1204" as a subfile's name and its offset. A line without a
// name, a colon or a number is passed over, so one bad line does not lose the rest of the table.
void format_indirect(const char *p, const char *end, InfoTables *tables) {
  while (p < end && tables->indirect.size() < INFO_FORMAT_MAX_SUBFILES) {
    const char *eol = format_line_end(p, end);
    const char *colon = static_cast<const char *>(memchr(p, ':', size_t(eol - p)));
    InfoSubfile subfile;
    if (colon != nullptr && colon > p && format_number(colon + 1, eol, &subfile.offset)) {
      subfile.name = format_tidy(p, colon);
      if (!subfile.name.empty() && subfile.name.size() <= INFO_FORMAT_MAX_NAME)
        tables->indirect.push_back(std::move(subfile));
    }
    p = eol + 1;
  }
}

// Reads one tag per line: "Node: ls invocation\x7f5120" gives the name "ls invocation" and the
// offset 5120. "Ref: " lines have the same form and are marked as anchors. Lines of any other form
// are skipped.
void format_tags(const char *p, const char *end, InfoTables *tables) {
  while (p < end && tables->tags.size() < INFO_FORMAT_MAX_NODES) {
    const char *eol = format_line_end(p, end);
    InfoTag tag;
    const char *name = nullptr;
    if (format_starts(p, eol, "Node: "))
      name = p + 6;
    else if (format_starts(p, eol, "Ref: ")) {
      name = p + 5;
      tag.anchor = true;
    }
    /* A name may come quoted, as in headers: "Node: \x7fa, b\x7f\x7f1234". */
    const char *name_end = nullptr;
    // A quoted name counts only when its closing quote is followed at once by the quote that
    // precedes the offset. Otherwise the leading quote is taken for that separator below, the name
    // comes out empty and the line is dropped.
    if (name != nullptr && name < eol && *name == FORMAT_QUOTE) {
      name_end = static_cast<const char *>(memchr(name + 1, FORMAT_QUOTE, size_t(eol - name - 1)));
      if (name_end != nullptr && name_end + 1 < eol && name_end[1] == FORMAT_QUOTE)
        name++;
      else
        name_end = nullptr;
    }
    const char *quote =
        name_end != nullptr ? name_end + 1
        : name != nullptr
            ? static_cast<const char *>(memchr(name, FORMAT_QUOTE, size_t(eol - name)))
            : nullptr;
    if (quote != nullptr && format_number(quote + 1, eol, &tag.offset)) {
      tag.name = format_tidy(name, name_end != nullptr ? name_end : quote);
      if (!tag.name.empty() && tag.name.size() <= INFO_FORMAT_MAX_NAME)
        tables->tags.push_back(std::move(tag));
    }
    p = eol + 1;
  }
}

/* The node part of a target from p: quoted, or up to a comma, a tab, a
 * period before white space, or (on one line) the line end. *stop receives
 * where the target ends. */
std::string format_node_part(const char *p, const char *end, bool lines, const char **stop) {
  // A quoted name is returned as written, without tidying, and may hold commas and periods. If the
  // closing quote is missing, the text is read as an unquoted name that starts with the quote
  // character.
  if (p < end && *p == FORMAT_QUOTE) {
    const char *close = static_cast<const char *>(memchr(p + 1, FORMAT_QUOTE, size_t(end - p - 1)));
    if (close != nullptr) {
      *stop = close + 1;
      return std::string(p + 1, close);
    }
  }
  const char *q = p;
  const char *limit = format_limit(p, end, FORMAT_MAX_REFERENCE);
  for (; q < limit; q++) {
    char c = *q;
    if (c == ',' || c == '\t' || c == FORMAT_SEPARATOR || c == '\0')
      break;
    // In running text a name may be wrapped over a line, so with lines set a single newline
    // belongs to it and only a blank line ends it.
    if (c == '\n' && (!lines || (q + 1 < end && q[1] == '\n')))
      break;
    // A period inside a word is part of the name: "ls.c" is read whole, while "ls invocation.
    // Then" stops after "invocation". A period before ")" closes a reference in parentheses.
    if (c == '.' && (q + 1 == end || format_space(q[1]) || q[1] == ')'))
      break;
  }
  *stop = q;
  return format_tidy(p, q);
}

/* A target "(manual)node" from p; *stop receives its end. */
InfoTarget format_target_at(const char *p, const char *end, bool lines, const char **stop) {
  InfoTarget target;
  if (p < end && *p == '(') {
    const char *close = p + 1;
    // The manual's name must close on the same line and within the name limit. If it does not, p
    // stays on the "(", which is then read as part of the node's name.
    while (close < end && *close != ')' && *close != '\n' &&
           close - p < ptrdiff_t(INFO_FORMAT_MAX_NAME))
      close++;
    if (close < end && *close == ')') {
      target.manual = format_tidy(p + 1, close);
      p = close + 1;
    }
  }
  target.node = format_node_part(p, end, lines, stop);
  // "(coreutils)" alone means that manual's top node. With neither manual nor node the target
  // stays empty, which the callers for references and menus take as no target.
  if (target.node.empty() && !target.manual.empty())
    target.node = "Top";
  return target;
}

// Reads "* ls: (coreutils)ls invocation.  List files." as the title "ls", the manual "coreutils"
// and the node "ls invocation"; the description is not kept. An entry whose target does not begin
// with "(" names no manual and is left out.
void format_dir_entry(const char *p, const char *eol, const std::string &section,
                      InfoTables *tables) {
  if (!format_starts(p, eol, "* ") || tables->dir.size() >= INFO_FORMAT_MAX_DIR_ENTRIES)
    return;
  const char *colon = static_cast<const char *>(memchr(p, ':', size_t(eol - p)));
  if (colon == nullptr)
    return;
  const char *q = colon + 1;
  while (q < eol && (*q == ' ' || *q == '\t'))
    q++;
  if (q >= eol || *q != '(')
    return;
  const char *stop = nullptr;
  InfoTarget target = format_target_at(q, eol, false, &stop);
  if (target.manual.empty())
    return;
  InfoDirEntry entry;
  entry.section = section;
  entry.title = format_tidy(p + 2, colon);
  entry.manual = target.manual;
  // The top node is stored as an empty string, whether it was written out or left out of the
  // entry.
  entry.node = target.node == "Top" ? "" : target.node;
  if (!entry.title.empty())
    tables->dir.push_back(std::move(entry));
}

// Collects the directory entries found before the first separator. A section name stays in force
// until the next "INFO-DIR-SECTION " line, so several groups of entries may share it, and entries
// ahead of any such line get an empty section.
void format_preamble(const char *p, const char *end, InfoTables *tables) {
  std::string section;
  bool in_entries = false;
  while (p < end) {
    const char *eol = format_line_end(p, end);
    if (format_starts(p, eol, "INFO-DIR-SECTION "))
      section = format_tidy(p + 17, eol);
    else if (format_starts(p, eol, "START-INFO-DIR-ENTRY"))
      in_entries = true;
    else if (format_starts(p, eol, "END-INFO-DIR-ENTRY"))
      in_entries = false;
    else if (in_entries)
      format_dir_entry(p, eol, section, tables);
    p = eol + 1;
  }
}

/* Reads one header field's value from p: quoted, or up to a comma or tab. */
std::string format_field(const char *p, const char *end, const char **stop) {
  while (p < end && *p == ' ')
    p++;
  if (p < end && *p == FORMAT_QUOTE) {
    const char *close = static_cast<const char *>(memchr(p + 1, FORMAT_QUOTE, size_t(end - p - 1)));
    if (close != nullptr) {
      *stop = close + 1;
      return std::string(p + 1, close);
    }
  }
  // Unlike in format_node_part, a period does not end the value here. *stop is left on the comma
  // or tab, which info_format_header skips before the next field.
  const char *q = p;
  while (q < end && *q != ',' && *q != '\t')
    q++;
  *stop = q;
  return format_tidy(p, q);
}

// Matches from "\0\b[" to "\0\b]" and sets *stop just past the closing bytes. An opening that is
// not closed within the limit gives false, and info_format_pieces then steps over the NUL as over
// ordinary text.
bool format_hidden_at(const char *p, const char *end, const char **stop) {
  if (end - p < 3 || p[0] != '\0' || p[1] != '\b' || p[2] != '[')
    return false;
  const char *limit = format_limit(p, end, FORMAT_MAX_MARKER);
  for (const char *q = p + 3; q + 2 < limit; q++)
    if (q[0] == '\0' && q[1] == '\b' && q[2] == ']') {
      *stop = q + 3;
      return true;
    }
  return false;
}

// Closing brackets and quotes end a URL because they usually belong to the text around it. The
// cast keeps the bytes of non-ASCII characters, negative where char is signed, from being taken
// for control characters.
bool format_url_char(char c) {
  return !(format_space(c) || c == '<' || c == '>' || c == '"' || c == '\'' || c == '`' ||
           c == ')' || c == ']' || c == '}' || c == '\0' || c == FORMAT_SEPARATOR ||
           c == FORMAT_QUOTE || static_cast<unsigned char>(c) < 0x20);
}

bool format_url_at(const char *p, const char *end, const char **stop) {
  if (!format_starts(p, end, "http://") && !format_starts(p, end, "https://") &&
      !format_starts(p, end, "ftp://"))
    return false;
  // The prefix test has made sure of the colon, so the search cannot fail, and adding 3 steps over
  // "://".
  const char *q = static_cast<const char *>(memchr(p, ':', size_t(end - p))) + 3;
  const char *host = q;
  while (q < end && format_url_char(*q))
    q++;
  // Punctuation at the end is taken as the sentence's, not the URL's. The host bound stops the
  // walk back, so a bare scheme followed by dots yields no link. strchr would match a NUL as well,
  // but format_url_char lets none in.
  while (q > host && strchr(".,;:!?", q[-1]) != nullptr)
    q--;
  if (q == host)
    return false;
  *stop = q;
  return true;
}

/* A "*note" reference at p; false when p holds none. */
bool format_xref_at(const char *p, const char *end, InfoPiece *piece) {
  if (!format_starts_nocase(p, end, "*note") || end - p < 6 || !format_space(p[5]))
    return false;
  const char *q = p + 5;
  while (q < end && format_space(*q))
    q++;
  const char *label_begin = q, *label_end = nullptr;
  std::string label;
  // A quoted label may hold colons; the colon that counts is the one right after the closing
  // quote.
  if (q < end && *q == FORMAT_QUOTE) {
    const char *close = static_cast<const char *>(memchr(q + 1, FORMAT_QUOTE, size_t(end - q - 1)));
    if (close == nullptr)
      return false;
    label = std::string(q + 1, close);
    label_end = close;
    q = close + 1;
    if (q >= end || *q != ':')
      return false;
  } else {
    const char *limit = format_limit(q, end, FORMAT_MAX_REFERENCE);
    // The label may be wrapped over a line, but a blank line ends the search, so a stray "*note"
    // cannot take its label from the next paragraph.
    while (q < limit && *q != ':' && *q != FORMAT_SEPARATOR && *q != '\0' &&
           !(*q == '\n' && q + 1 < end && q[1] == '\n'))
      q++;
    if (q >= limit || *q != ':')
      return false;
    label_end = q;
    label = format_tidy(label_begin, label_end);
  }
  if (label.empty())
    return false;
  const char *stop = nullptr;
  if (q + 1 < end && q[1] == ':') {
    piece->target = info_format_target(label);
    stop = q + 2;
  } else {
    q++;
    while (q < end && format_space(*q))
      q++;
    piece->target = format_target_at(q, end, true, &stop);
    if (piece->target.node.empty())
      return false;
  }
  piece->kind = INFO_PIECE_XREF;
  piece->end = size_t(stop - p);
  piece->label = label;
  // Keeps whether the text had "*Note", since the match above ignores case.
  piece->upper = p[1] == 'N';
  return true;
}

/* A menu entry at the start of a line at p: its label's range and target;
 * *stop receives the end of its target. */
bool format_menu_at(const char *p, const char *end, InfoPiece *piece, const char **stop) {
  // The menu's own heading also starts with "* " and has a colon, so it must be ruled out first.
  // The piece may already hold a label when a later test here fails, so its contents count only on
  // true.
  if (!format_starts(p, end, "* ") || format_starts_nocase(p, end, "* menu:"))
    return false;
  const char *label_begin = p + 2, *label_end = nullptr;
  const char *q = label_begin;
  const char *eol = format_line_end(p, end);
  if (q < eol && *q == FORMAT_QUOTE) {
    const char *close = static_cast<const char *>(memchr(q + 1, FORMAT_QUOTE, size_t(eol - q - 1)));
    if (close == nullptr || close + 1 >= eol || close[1] != ':')
      return false;
    label_end = close + 1;
    piece->label = std::string(q + 1, close);
    q = close + 1;
  } else {
    /* The label ends at the first colon before white space or a second colon. */
    while (q < eol && !(*q == ':' && (q + 1 == eol || format_space(q[1]) || q[1] == ':')))
      q++;
    if (q >= eol)
      return false;
    label_end = q;
    piece->label = format_tidy(label_begin, label_end);
  }
  if (piece->label.empty())
    return false;
  if (q + 1 < end && q[1] == ':') {
    piece->target = info_format_target(piece->label);
    *stop = q + 2;
  } else {
    q++;
    // Lets the target stand on a following line when the entry's line ends after the colon. The
    // count starts at eol, so the search goes at most 200 bytes beyond it.
    while (q < end && format_space(*q) && q - eol < 200)
      q++;
    // With lines off, the node's name has to end on the line it starts on; otherwise it would run
    // into the entry's description.
    piece->target = format_target_at(q, end, false, stop);
    if (piece->target.node.empty())
      return false;
  }
  piece->kind = INFO_PIECE_MENU;
  // Only the label is covered, not the target: "* ls: (coreutils)." gives begin 2 and end 4. The
  // caller resumes after the label, which leaves the rest of the line to be scanned for references
  // and URLs.
  piece->end = size_t(label_end - p);
  piece->begin = size_t(label_begin - p);
  return true;
}

} // namespace

// Looks for a "coding:" line that comes after "Local Variables:", near the end of the data. The
// window may open in the middle of a line. Returns "" when no coding is declared or when the name
// has 64 bytes or more.
std::string info_format_coding(const char *data, size_t size) {
  size_t from = size > FORMAT_LOCAL_VARIABLES_REACH ? size - FORMAT_LOCAL_VARIABLES_REACH : 0;
  const char *end = data + size;
  const char *p = data + from;
  const char *block = nullptr;
  while (p < end) {
    const char *eol = format_line_end(p, end);
    if (format_starts(p, eol, "Local Variables:"))
      block = eol;
    else if (block != nullptr && format_starts(p, eol, "coding:")) {
      std::string coding = format_tidy(p + 7, eol);
      return coding.size() < 64 ? coding : "";
    }
    p = eol + 1;
  }
  return "";
}

// Goes through the file once, block by block. The text before the first separator is searched for
// directory entries, then each block is known by its first line. Whatever tables held before is
// discarded.
void info_format_tables(const char *data, size_t size, InfoTables *tables) {
  *tables = InfoTables{};
  const char *end = data + size;
  const char *first = format_next_separator(data, end);
  format_preamble(data, first, tables);
  for (const char *p = first; p < end; p = format_next_separator(p + 1, end)) {
    const char *block = format_after_separator(p, end);
    if (block == nullptr)
      continue;
    const char *block_end = format_next_separator(block, end);
    const char *eol = format_line_end(block, block_end);
    // The first table that yields an entry is kept; later blocks of the same kind are ignored once
    // the list is filled.
    if (format_starts(block, eol, "Indirect:") && tables->indirect.empty())
      format_indirect(eol + 1, block_end, tables);
    else if (format_starts(block, eol, "Tag Table:") && tables->tags.empty()) {
      const char *q = eol < block_end ? eol + 1 : block_end;
      const char *second = format_line_end(q, block_end);
      // In a split manual this line stands between the heading and the tags. It is no tag and is
      // stepped over.
      if (format_starts(q, second, "(Indirect)"))
        q = second + 1;
      format_tags(q, block_end, tables);
    }
  }
  tables->coding = info_format_coding(data, size);
}

// Splits a line such as "File: a.info,  Node: Top,  Up: (dir)" at its colons, commas and tabs. The
// result tells only whether a node name of acceptable length was found; the links read are stored
// in span either way. Keys are matched with their case, and unknown ones, "File" among them, are
// skipped with their value.
bool info_format_header(const char *line, size_t length, InfoNodeSpan *span) {
  const char *p = line, *end = line + length;
  bool named = false;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == ',' || *p == '\t'))
      p++;
    const char *colon = static_cast<const char *>(memchr(p, ':', size_t(end - p)));
    if (colon == nullptr)
      break;
    std::string key(p, colon);
    const char *stop = nullptr;
    std::string value = format_field(colon + 1, end, &stop);
    if (key == "Node") {
      span->name = value;
      named = !value.empty() && value.size() <= INFO_FORMAT_MAX_NAME;
    } else if (key == "Next")
      span->next = value;
    else if (key == "Prev" || key == "Previous")
      span->prev = value;
    else if (key == "Up")
      span->up = value;
    // stop lies beyond the colon even for an empty value, so each round moves forward and the loop
    // ends.
    p = stop;
  }
  return named;
}

// Finds the nodes by their headers, without the tag table. The spans are byte offsets into data.
// For "\x1f\nFile: a,  Node: Top\n\nHi\n\x1f" the header begins at 2, the text at 22, and the span
// ends at 26, on the next separator.
std::vector<InfoNodeSpan> info_format_nodes(const char *data, size_t size) {
  std::vector<InfoNodeSpan> nodes;
  const char *end = data + size;
  for (const char *p = format_next_separator(data, end);
       p < end && nodes.size() < INFO_FORMAT_MAX_NODES; p = format_next_separator(p + 1, end)) {
    const char *header = format_after_separator(p, end);
    // The second test covers a separator that closes the data with nothing after it.
    if (header == nullptr || header >= end)
      continue;
    const char *eol = format_line_end(header, end);
    InfoNodeSpan span;
    // Keeps the tables and the local variables, which follow separators as well, from being taken
    // for nodes.
    if (!format_starts(header, eol, "File:") && !format_starts(header, eol, "Node:"))
      continue;
    if (!info_format_header(header, size_t(eol - header), &span))
      continue;
    span.begin = size_t(header - data);
    // A header without a line end is the last thing in the data, so its node has empty text at
    // size.
    span.text_begin = eol < end ? size_t(eol + 1 - data) : size;
    span.end = size_t(format_next_separator(data + span.text_begin, end) - data);
    nodes.push_back(std::move(span));
  }
  return nodes;
}

// Takes the whole string as the target, where format_target_at has to find its end in running
// text. Commas and periods in a label used as its own target therefore stay in the name. A "("
// without ")" is left as part of the node.
InfoTarget info_format_target(const std::string &text) {
  InfoTarget target;
  std::string rest = format_trim(text);
  if (!rest.empty() && rest[0] == '(') {
    size_t close = rest.find(')');
    if (close != std::string::npos) {
      target.manual = format_trim(rest.substr(1, close - 1));
      rest = format_trim(rest.substr(close + 1));
    }
  }
  target.node = rest.empty() && !target.manual.empty() ? "Top" : rest;
  return target;
}

// Scans once from left to right and moves p past each piece found, so pieces come in the order of
// the text and do not overlap. The bytes between them are plain text. The cap on links does not
// apply to hidden markers, which are still reported after it is reached.
std::vector<InfoPiece> info_format_pieces(const char *text, size_t size) {
  std::vector<InfoPiece> pieces;
  const char *end = text + size;
  bool in_menu = false;
  size_t links = 0;
  const char *p = text;
  while (p < end) {
    bool line_start = p == text || p[-1] == '\n';
    const char *stop = nullptr;
    InfoPiece piece{};
    if (*p == '\0' && format_hidden_at(p, end, &stop)) {
      piece.kind = INFO_PIECE_HIDDEN;
      piece.begin = size_t(p - text);
      piece.end = size_t(stop - text);
      pieces.push_back(std::move(piece));
      p = stop;
      continue;
    }
    if (links < INFO_FORMAT_MAX_LINKS && line_start && *p == '*') {
      // Lines starting with "* " count as menu entries only from here on, so a plain bulleted list
      // ahead of the menu is not misread. Nothing turns the state off again before the end of the
      // text.
      if (format_starts_nocase(p, end, "* menu:")) {
        in_menu = true;
        p = format_line_end(p, end);
        continue;
      }
      if (in_menu && format_menu_at(p, end, &piece, &stop)) {
        // format_menu_at counts from p, so both ends are shifted to offsets in the whole text.
        piece.begin += size_t(p - text);
        piece.end += size_t(p - text);
        pieces.push_back(std::move(piece));
        links++;
        p = text + pieces.back().end;
        continue;
      }
    }
    if (links < INFO_FORMAT_MAX_LINKS && (*p == '*') && format_xref_at(p, end, &piece)) {
      piece.begin = size_t(p - text);
      piece.end += piece.begin;
      p = text + piece.end;
      pieces.push_back(std::move(piece));
      links++;
      continue;
    }
    // A scheme in the middle of a word starts no link: the character before it must be one that
    // cannot belong to a URL.
    if (links < INFO_FORMAT_MAX_LINKS && (*p == 'h' || *p == 'f') &&
        (p == text || !format_url_char(p[-1]) || p[-1] == '<') && format_url_at(p, end, &stop)) {
      piece.kind = INFO_PIECE_URL;
      piece.begin = size_t(p - text);
      piece.end = size_t(stop - text);
      piece.label.assign(p, stop);
      pieces.push_back(std::move(piece));
      links++;
      p = stop;
      continue;
    }
    p++;
  }
  return pieces;
}

// A node is an index if its name ends in "index" in either case, or if its text holds the index
// marker, which also serves index nodes with other names.
bool info_format_is_index(const std::string &name, const char *text, size_t size) {
  if (name.size() >= 5 &&
      format_starts_nocase(name.data() + name.size() - 5, name.data() + name.size(), "index"))
    return true;
  static const char MARKER[] = "\0\b[index\0\b]";
  // The marker contains NUL bytes, so strlen would give 0. sizeof counts them all, and less the
  // closing NUL that leaves 11 bytes.
  const size_t marker = sizeof MARKER - 1;
  for (const char *p = text, *end = text + size; end - p >= ptrdiff_t(marker); p++) {
    // Jumps straight to the next NUL, the marker's first byte, instead of comparing at each
    // position.
    p = static_cast<const char *>(memchr(p, '\0', size_t(end - p)));
    if (p == nullptr || end - p < ptrdiff_t(marker))
      break;
    if (memcmp(p, MARKER, marker) == 0)
      return true;
  }
  return false;
}

// Builds on info_format_pieces and keeps its menu entries only, so terms come in the order of the
// text and its cap on links holds here too.
std::vector<InfoIndexEntry> info_format_index_entries(const char *text, size_t size) {
  std::vector<InfoIndexEntry> entries;
  const char *end = text + size;
  for (const InfoPiece &piece : info_format_pieces(text, size)) {
    if (piece.kind != INFO_PIECE_MENU)
      continue;
    InfoIndexEntry entry;
    entry.term = piece.label;
    /* "ls <1>": the second entry of the same text. */
    size_t angle = entry.term.rfind(" <");
    // Cuts the counter off, so that "ls <1>" and "ls" carry the same term. A term that does not
    // end in ">" keeps its " <".
    if (angle != std::string::npos && entry.term.back() == '>')
      entry.term.resize(angle);
    entry.target = piece.target;
    /* "(line  14)" after the target, on its line or the next. */
    const char *p = text + piece.end;
    const char *eol = format_line_end(p, end);
    // The search may go to the end of the following line, since long entries have their line
    // number wrapped there, but no further.
    const char *next = eol < end ? format_line_end(eol + 1, end) : eol;
    const char *found = nullptr;
    for (const char *q = p; q + 6 <= next; q++)
      if (memcmp(q, "(line ", 6) == 0) {
        found = q + 6;
        break;
      }
    uint64_t line = 0;
    // format_number skips the padding in "(line  14)". A missing number, or one of a million or
    // more, leaves entry.line at its initial value.
    if (found != nullptr && format_number(found, next, &line) && line < 1000000)
      entry.line = unsigned(line);
    if (!entry.term.empty())
      entries.push_back(std::move(entry));
  }
  return entries;
}
