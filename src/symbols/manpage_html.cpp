/* The NAME section of a manual page rendered to HTML (mandoc, groff or
 * man2html): libxml2's HTML push parser, fed until the section has ended. */
#include "manpage.h"

#include <cstring>

#include <libxml/HTMLparser.h>

#include "input.h"

namespace {

/* How many headings are looked at before a page is taken to have no NAME. */
constexpr int HTML_HEADINGS_MAX = 6;

struct HtmlName {
  htmlParserCtxtPtr context = nullptr;
  bool done = false;
  bool in_heading = false;
  int skipped = 0; /* depth inside script and style */
  int headings = 0;
  bool collecting = false;
  bool heading_is_name = false;
  std::string heading, text, result;

  void close_section() {
    collecting = false;
    std::string line = symbols_manpage_tidy(text);
    text.clear();
    if (line.empty() || (!heading_is_name && line.find(" - ") == std::string::npos))
      return;
    result = line;
    stop();
  }
  void stop() {
    done = true;
    xmlStopParser(context);
  }
};

bool html_is_heading(const char *name) {
  return name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && name[2] == '\0';
}

bool html_is_block(const char *name) {
  static const char *const blocks[] = {"p",  "br", "div", "dd",    "dt",     "li",
                                       "td", "tr", "pre", "table", "section"};
  for (const char *block : blocks)
    if (strcmp(name, block) == 0)
      return true;
  return false;
}

void html_on_start(void *data, const xmlChar *tag, const xmlChar **) {
  auto *state = static_cast<HtmlName *>(data);
  const char *name = reinterpret_cast<const char *>(tag);
  if (state->done)
    return;
  if (html_is_heading(name)) {
    if (state->collecting)
      state->close_section();
    state->in_heading = true;
    state->heading.clear();
  } else if (strcmp(name, "script") == 0 || strcmp(name, "style") == 0) {
    state->skipped++;
  } else if (state->collecting && html_is_block(name)) {
    state->text += ' ';
  }
}

void html_on_end(void *data, const xmlChar *tag) {
  auto *state = static_cast<HtmlName *>(data);
  const char *name = reinterpret_cast<const char *>(tag);
  if (state->done)
    return;
  if (html_is_heading(name) && state->in_heading) {
    state->in_heading = false;
    state->headings++;
    std::string heading = symbols_manpage_tidy(state->heading);
    state->heading_is_name = g_ascii_strcasecmp(heading.c_str(), "NAME") == 0;
    /* A heading in another language is tried when it comes early. */
    state->collecting = state->heading_is_name || state->headings <= 3;
    if (state->headings > HTML_HEADINGS_MAX)
      state->stop();
  } else if ((strcmp(name, "script") == 0 || strcmp(name, "style") == 0) && state->skipped > 0) {
    state->skipped--;
  } else if (state->collecting && html_is_block(name)) {
    /* A NAME section is one paragraph: the end of a block after its text
     * ends it. */
    if (strcmp(name, "br") != 0 && symbols_manpage_tidy(state->text).size() > 0)
      state->close_section();
    else
      state->text += ' ';
  }
}

void html_on_text(void *data, const xmlChar *chars, int len) {
  auto *state = static_cast<HtmlName *>(data);
  if (state->done || state->skipped > 0)
    return;
  if (state->in_heading)
    state->heading.append(reinterpret_cast<const char *>(chars), size_t(len));
  else if (state->collecting)
    state->text.append(reinterpret_cast<const char *>(chars), size_t(len));
}

/* The encoding to parse with: the page's own declaration when it has one,
 * else UTF-8 when its start is UTF-8, else Latin-1. */
xmlCharEncoding html_encoding(const char *start, size_t n) {
  std::string head(start, n);
  for (char &c : head)
    c = g_ascii_tolower(c);
  if (head.find("charset") != std::string::npos)
    return XML_CHAR_ENCODING_NONE;
  const char *end = nullptr;
  /* A character cut at the end of the chunk does not make it Latin-1. */
  if (g_utf8_validate(start, gssize(n), &end) || size_t(start + n - end) < 4)
    return XML_CHAR_ENCODING_UTF8;
  return XML_CHAR_ENCODING_8859_1;
}

} // namespace

std::string symbols_manpage_html_line(const char *path) {
  SymbolsInput *input = symbols_input_open(path, SYMBOLS_PAGE_MAX_BYTES, nullptr);
  if (input == nullptr)
    return "";
  char buffer[16384];
  gssize n = symbols_input_read(input, buffer, sizeof buffer, nullptr);
  if (n <= 0) {
    symbols_input_close(input);
    return "";
  }
  htmlSAXHandler sax;
  memset(&sax, 0, sizeof sax);
  /* The first version of the handler: the HTML parser calls no other, and
   * its options below keep it from reporting errors. */
  sax.initialized = 1;
  sax.startElement = html_on_start;
  sax.endElement = html_on_end;
  sax.characters = html_on_text;
  HtmlName state;
  state.context =
      htmlCreatePushParserCtxt(&sax, &state, nullptr, 0, path, html_encoding(buffer, size_t(n)));
  if (state.context == nullptr) {
    symbols_input_close(input);
    return "";
  }
  htmlCtxtUseOptions(state.context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NONET);
  do {
    htmlParseChunk(state.context, buffer, int(n), 0);
  } while (!state.done && (n = symbols_input_read(input, buffer, sizeof buffer, nullptr)) > 0);
  if (!state.done) {
    htmlParseChunk(state.context, nullptr, 0, 1);
    if (state.collecting)
      state.close_section();
  }
  htmlFreeParserCtxt(state.context);
  symbols_input_close(input);
  return state.result;
}
