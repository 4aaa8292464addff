/* The Devhelp index reader: a push parser fed from the input stream, whose
 * start-element handler turns keywords into records and whose error handler
 * keeps the first error and stops at a fatal one. */
#include "devhelp.h"

#include <cstring>

#include <glib/gi18n-lib.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "input.h"
#include "report.h"

namespace {

// One pass's state, handed to both handlers as the parser's user data. It must outlive the
// context, and context stays null until the parser has been created, which the error handler
// allows for.
struct DevhelpParse {
  SymbolsDevhelp *out;
  xmlParserCtxtPtr context = nullptr;
  bool failed = false;
  int code = 0;
  int line = 0;
  std::string message;
};

// libxml2 hands a SAX2 start handler five pointers for each attribute: local name, prefix,
// namespace URI, start of value and end of value. The value has no terminating NUL, so its length
// is a[4] - a[3]. An absent attribute and an empty one both give "", and only *present tells them
// apart.
std::string devhelp_attribute(const xmlChar **attributes, int count, const char *name,
                              bool *present = nullptr) {
  for (int i = 0; i < count; i++) {
    const xmlChar **a = attributes + 5 * i;
    if (strcmp(reinterpret_cast<const char *>(a[0]), name) == 0) {
      if (present != nullptr)
        *present = true;
      return std::string(reinterpret_cast<const char *>(a[3]), size_t(a[4] - a[3]));
    }
  }
  if (present != nullptr)
    *present = false;
  return std::string();
}

bool devhelp_identifier(const std::string &text) {
  if (text.empty() || !(g_ascii_isalpha(text[0]) || text[0] == '_'))
    return false;
  for (char c : text)
    if (!(g_ascii_isalnum(c) || c == '_'))
      return false;
  return true;
}

// A name that is nothing but the prefix is left as it is, so stripping never yields an empty name.
bool devhelp_strip_prefix(std::string &name, const char *prefix) {
  size_t n = strlen(prefix);
  if (name.compare(0, n, prefix) != 0 || name.size() == n)
    return false;
  name.erase(0, n);
  return true;
}

/* "The “x” property" and its kin: the quoted name, or "" when name has
 * another form. */
std::string devhelp_quoted(const std::string &name, const char **what) {
  // The two quoting styles are paired by index, the curly quotes spelled as their UTF-8 bytes.
  // Each closing string includes the space after it, so the tail can be compared whole.
  static const char *const opens[] = {"The \xe2\x80\x9c", "The \""};
  static const char *const closes[] = {"\xe2\x80\x9d ", "\" "};
  static const char *const tails[] = {"property", "child property", "style property", "signal"};
  for (int q = 0; q < 2; q++) {
    size_t open = strlen(opens[q]);
    if (name.compare(0, open, opens[q]) != 0)
      continue;
    // For "The “visible” property" the opening takes 7 bytes, the closing quote is found at 14
    // and, being 4 bytes with its space, leaves the tail "property" from 18.
    size_t close = name.find(closes[q], open);
    if (close == std::string::npos || close == open)
      return "";
    std::string tail = name.substr(close + strlen(closes[q]));
    for (const char *t : tails)
      if (tail == t) {
        *what = t;
        return name.substr(open, close - open);
      }
  }
  return "";
}

void devhelp_on_start(void *data, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
                      const xmlChar **, int count, int, const xmlChar **attributes) {
  auto *parse = static_cast<DevhelpParse *>(data);
  const char *element = reinterpret_cast<const char *>(localname);
  if (strcmp(element, "book") == 0) {
    // Once a title is known, a later book element changes nothing.
    if (parse->out->title.empty()) {
      parse->out->title = devhelp_attribute(attributes, count, "title");
      parse->out->version = devhelp_attribute(attributes, count, "version");
      parse->out->online = devhelp_attribute(attributes, count, "online");
    }
    return;
  }
  bool keyword = strcmp(element, "keyword") == 0;
  if (!keyword && strcmp(element, "function") != 0)
    return;
  // Tested before the record is added, so a book with exactly max_records keywords is not marked
  // as cut: with a limit of 2, it is the third keyword that sets it.
  if (parse->out->records.size() >= parse->out->max_records) {
    parse->out->cut = true;
    xmlStopParser(parse->context);
    return;
  }
  SymbolsRecord record;
  record.kind =
      keyword ? symbols_kind_from_devhelp(devhelp_attribute(attributes, count, "type").c_str())
              : SYMBOLS_KIND_OTHER;
  record.link = devhelp_attribute(attributes, count, "link");
  // The link and the kind must be filled in first: the owner's name is taken from the link, and
  // the kind is both read and refined through the pointer.
  record.name =
      symbols_devhelp_name(devhelp_attribute(attributes, count, "name"), record.link, &record.kind);
  bool deprecated = false;
  // Presence decides, not the text: deprecated="" still marks the keyword, with an empty detail.
  std::string note = devhelp_attribute(attributes, count, "deprecated", &deprecated);
  record.deprecated = deprecated;
  record.detail = note;
  record.since = devhelp_attribute(attributes, count, "since");
  parse->out->records.push_back(std::move(record));
}

void devhelp_on_error(void *data, xmlErrorPtr error) {
  auto *parse = static_cast<DevhelpParse *>(data);
  if (error == nullptr || error->level < XML_ERR_ERROR)
    return;
  // Later errors are often consequences of the first, so only that one is kept. An error below the
  // fatal level does not stop the parser here, but it ends the read loop after the current chunk.
  if (!parse->failed) {
    parse->failed = true;
    parse->code = error->code;
    parse->line = error->line;
    parse->message = error->message != nullptr ? error->message : "";
    // libxml2 ends its messages with a newline. Trimming the end and then cutting at the first
    // newline left inside keeps the report to one line.
    while (!parse->message.empty() && g_ascii_isspace(parse->message.back()))
      parse->message.pop_back();
    size_t newline = parse->message.find('\n');
    if (newline != std::string::npos)
      parse->message.resize(newline);
  }
  if (error->level == XML_ERR_FATAL && parse->context != nullptr)
    xmlStopParser(parse->context);
}

/* Tells whether a stream of chunks is UTF-8, carrying an incomplete
 * character from one chunk to the next. */
struct DevhelpUtf8 {
  bool valid = true;
  std::string carry;
  void feed(const char *bytes, size_t n) {
    if (!valid)
      return;
    std::string text = carry + std::string(bytes, n);
    const char *end = nullptr;
    carry.clear();
    if (g_utf8_validate(text.data(), gssize(text.size()), &end))
      return;
    size_t rest = size_t(text.data() + text.size() - end);
    // A UTF-8 character has at most four bytes, so an incomplete one leaves at most three,
    // beginning with a lead byte. A chunk ending in E2 80 carries those two bytes, and a next
    // chunk starting with 9C completes the quote.
    if (rest < 4 && *end != '\0' && (unsigned char)*end >= 0xc0)
      carry.assign(end, rest);
    else
      valid = false;
  }
};

enum DevhelpOutcome { DEVHELP_READ, DEVHELP_FAILED, DEVHELP_NOT_UTF8 };

DevhelpOutcome devhelp_pass(const char *path, SymbolsDevhelp *out, bool latin1) {
  GError *error = nullptr;
  SymbolsInput *input = symbols_input_open(path, SYMBOLS_INDEX_MAX_BYTES, &error);
  if (input == nullptr) {
    symbols_report("%s: %s", path, error->message);
    g_error_free(error);
    return DEVHELP_FAILED;
  }
  xmlSAXHandler sax;
  memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = devhelp_on_start;
  sax.serror = devhelp_on_error;
  DevhelpParse parse{out};
  // Created without any bytes, so that the options and the forced encoding are in place before the
  // first chunk is parsed.
  parse.context = xmlCreatePushParserCtxt(&sax, &parse, nullptr, 0, path);
  if (parse.context == nullptr) {
    symbols_input_close(input);
    return DEVHELP_FAILED;
  }
  /* No network, no external entities or DTDs: the file is data. */
  xmlCtxtUseOptions(parse.context, XML_PARSE_NONET | XML_PARSE_NOWARNING);
  if (latin1)
    xmlSwitchEncoding(parse.context, XML_CHAR_ENCODING_8859_1);

  DevhelpUtf8 utf8;
  std::vector<char> buffer(65536);
  gssize n = 0;
  bool read_failed = false;
  while (!parse.failed && !out->cut) {
    n = symbols_input_read(input, buffer.data(), buffer.size(), &error);
    if (n < 0) {
      read_failed = true;
      break;
    }
    if (n == 0) {
      // The closing call lets the parser report a document that breaks off. It is withheld for a
      // capped input, whose missing end is due to the limit and is reported as such below.
      if (!symbols_input_capped(input))
        xmlParseChunk(parse.context, nullptr, 0, 1);
      break;
    }
    utf8.feed(buffer.data(), size_t(n));
    xmlParseChunk(parse.context, buffer.data(), int(n), 0);
  }
  // Both values belong to the context or the input and have to be fetched before these are freed.
  bool declared = parse.context->encoding != nullptr ||
                  (parse.context->input != nullptr && parse.context->input->encoding != nullptr);
  bool capped = symbols_input_capped(input);
  xmlFreeParserCtxt(parse.context);
  symbols_input_close(input);

  // Comes ahead of the reports, so a pass about to be repeated prints nothing. The latin1 test
  // keeps a second pass from asking for a third.
  if (!latin1 && parse.failed && parse.code == XML_ERR_INVALID_CHAR && !utf8.valid && !declared)
    return DEVHELP_NOT_UTF8;
  if (read_failed) {
    symbols_report("%s: %s", path, error->message);
    g_error_free(error);
    return DEVHELP_FAILED;
  }
  if (parse.failed) {
    symbols_report("%s:%d: %s", path, parse.line, parse.message.c_str());
    return DEVHELP_FAILED;
  }
  if (capped) {
    symbols_report(_("%s: larger than %u MiB, only its start was read"), path,
                   unsigned(SYMBOLS_INDEX_MAX_BYTES >> 20));
    return DEVHELP_FAILED;
  }
  return DEVHELP_READ;
}

} // namespace

std::string symbols_devhelp_name(const std::string &raw, const std::string &link,
                                 SymbolsKind *kind) {
  std::string name = raw;
  while (!name.empty() && g_ascii_isspace(name.back()))
    name.pop_back();
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) {
    name.resize(name.size() - 2);
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    // A kind given by the index wins over one guessed from the form; the same holds for the
    // prefixes below.
    if (*kind == SYMBOLS_KIND_OTHER)
      *kind = SYMBOLS_KIND_FUNCTION;
    return name;
  }
  static const struct {
    const char *prefix;
    SymbolsKind kind;
  } prefixes[] = {{"struct ", SYMBOLS_KIND_STRUCT},
                  {"union ", SYMBOLS_KIND_UNION},
                  {"enum ", SYMBOLS_KIND_ENUM},
                  {"typedef ", SYMBOLS_KIND_TYPEDEF}};
  for (const auto &p : prefixes)
    if (devhelp_strip_prefix(name, p.prefix)) {
      if (*kind == SYMBOLS_KIND_OTHER)
        *kind = p.kind;
      return name;
    }
  // Nothing above sets these two kinds, so the quoted form is only looked at when the caller
  // passed one of them in.
  if (*kind != SYMBOLS_KIND_PROPERTY && *kind != SYMBOLS_KIND_SIGNAL)
    return name;
  const char *what = nullptr;
  std::string quoted = devhelp_quoted(name, &what);
  if (quoted.empty())
    return name;
  /* gtk-doc anchors name the owner: "GtkWidget--visible" for a property
   * ("--c-", "--s-" for child and style properties), "GtkWidget-draw" for a
   * signal. */
  size_t hash = link.find('#');
  std::string anchor = hash != std::string::npos ? link.substr(hash + 1) : "";
  bool signal = strcmp(what, "signal") == 0;
  // "GtkWidget--visible" is cut at 9 to give "GtkWidget", and so is "GtkWidget-draw" with the
  // single dash. "GtkBox--c-expand" gives "GtkBox", as the first double dash comes before the
  // child mark.
  size_t cut = signal ? anchor.find('-') : anchor.find("--");
  std::string owner = cut != std::string::npos ? anchor.substr(0, cut) : "";
  // Without a usable anchor the owner is empty or no C identifier, and the quoted name stands
  // alone.
  if (!devhelp_identifier(owner))
    return quoted;
  return owner + (signal ? "::" : ":") + quoted;
}

// Expects a fresh *out: records are appended and counted against the limit, and a cut already set
// would keep the loop from reading.
int symbols_read_devhelp(const char *path, SymbolsDevhelp *out) {
  DevhelpOutcome outcome = devhelp_pass(path, out, false);
  if (outcome == DEVHELP_NOT_UTF8) {
    /* Old index files were written in Latin-1 without saying so. */
    out->title.clear();
    // The second pass starts the file again, so records of the first would appear twice, and a
    // title left in place would block the book's attributes from being reread.
    out->records.clear();
    out->cut = false;
    outcome = devhelp_pass(path, out, true);
  }
  return outcome == DEVHELP_READ ? 0 : -1;
}
