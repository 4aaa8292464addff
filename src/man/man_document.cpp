/* The web view's documents for manual pages. */
#include "man_document.h"

#include <cstdlib>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>
#include <string_view>

#include "man_address.h"
#include "man_error.h"
#include "man_render.h"

extern "C" const char MAN_DOCUMENT_STYLE[] =
    "html { background: #ffffff; color: #1e1e1e; }\n"
    "body { font-family: Cantarell, 'Noto Sans', 'DejaVu Sans', sans-serif; font-size: 11pt;\n"
    "  line-height: 1.5; max-width: 52em; margin: 1.2em auto; padding: 0 1.5em; }\n"
    "a { color: #1a5fb4; } a:visited { color: #613583; }\n"
    "a.permalink { color: inherit; text-decoration: none; }\n"
    "h1.Sh { font-size: 1.15em; margin: 1.6em 0 0.5em; border-bottom: 1px solid #deddda; }\n"
    "h2.Ss { font-size: 1.02em; margin: 1.2em 0 0.4em; }\n"
    "table.head, table.foot { width: 100%; color: #5e5c64; font-size: 0.9em;\n"
    "  border-collapse: collapse; }\n"
    "table.head { border-bottom: 1px solid #deddda; margin-bottom: 1em; }\n"
    "table.foot { border-top: 1px solid #deddda; margin-top: 2em; }\n"
    "td.head-rtitle, td.foot-os { text-align: right; }\n"
    "td.head-vol { text-align: center; }\n"
    "b, code.Nm, .Fl, .Cm, .Ic, code.In, .Fd, .Fn, .Cd, .Ms { font-weight: bold; }\n"
    "code.Nm, .Fl, .Cm, .Ic, code.In, .Fd, .Fn, .Cd { font-family: inherit; }\n"
    ".Pa, .Ad, .Ar, .Em, var { font-style: italic; }\n"
    ".Nd, .Bf, .Op { display: inline; }\n"
    "pre, code.Li, .Bd-literal { font-family: 'DejaVu Sans Mono', 'Noto Sans Mono', monospace;\n"
    "  font-size: 0.95em; }\n"
    "pre { background: #f6f5f4; padding: 0.6em 0.8em; overflow-x: auto; border-radius: 4px; }\n"
    "dl.Bl-tag > dt { margin-top: 0.4em; }\n"
    "dl.Bl-tag > dd, .Bd-indent { margin-left: 2.5em; }\n"
    "table.tbl td { padding: 0.1em 0.6em; }\n"
    "nav.toc { border: 1px solid #deddda; background: #fafafa; padding: 0.2em 1em;\n"
    "  margin: 1em 0; border-radius: 4px; }\n"
    "nav.toc h1.Sh { border: none; margin: 0.4em 0; font-size: 1em; }\n"
    "nav.toc ul { margin: 0.2em 0; padding-left: 1.2em; }\n"
    "aside.messages { margin-top: 2em; padding: 0.2em 1em; border-left: 4px solid #e5a50a;\n"
    "  background: #fdf6e3; }\n"
    "aside.messages h2 { font-size: 1em; }\n"
    "body.error h1 { font-size: 1.4em; }\n"
    "p.cut { padding: 0.4em 1em; border-left: 4px solid #c01c28; background: #fbe9eb; }\n";

namespace {

/* No scripts, and nothing fetched: a manual page needs only its own style. */
constexpr char DOCUMENT_POLICY[] = "default-src 'none'; style-src 'unsafe-inline'";
// Counts top-level headings only: a page with two sections and ten subsections gets no contents
// list.
constexpr int DOCUMENT_TOC_MIN_SECTIONS = 3;

// Quotes are escaped along with the ampersand and angle brackets, so the result fits both element
// text and a quoted attribute.
std::string document_escape(const char *text) {
  g_autofree char *escaped = g_markup_escape_text(text, -1);
  return escaped;
}

// Stops just after the opening body tag, so callers must add the content and the closing tags. The
// title is escaped here, but body_class goes in as given and must already fit an attribute; NULL
// leaves the attribute out.
std::string document_head(const char *title, const char *body_class) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += DOCUMENT_POLICY;
  out += "\"/>\n<title>" + document_escape(title) + "</title>\n<style>\n";
  out += MAN_DOCUMENT_STYLE;
  out += "</style>\n</head>\n<body";
  if (body_class != nullptr)
    out += std::string(" class=\"") + body_class + "\"";
  out += ">\n";
  return out;
}

// The string object itself moves to the heap, because a short string may keep its characters
// inside the object. The GBytes points into it, and its free function deletes the string with the
// last reference.
GBytes *document_bytes(std::string &&text) {
  auto *kept = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      kept->data(), kept->size(), [](gpointer data) { delete static_cast<std::string *>(data); },
      kept);
}

/* mandoc's attribute text back to bytes: the five entities it writes and
 * numeric references. */
std::string document_unescape_attribute(std::string_view text) {
  static const struct {
    const char *entity;
    char byte;
  } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // Each turn either decodes one entity and jumps past it or copies one byte. Decoded text is not
  // scanned again, so "&amp;lt;" gives "&lt;" and not "<". An ampersand that starts nothing known
  // is copied as it is.
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '&') {
      bool done = false;
      for (const auto &entry : named)
        if (text.compare(at, strlen(entry.entity), entry.entity) == 0) {
          out += entry.byte;
          at += strlen(entry.entity);
          done = true;
          break;
        }
      size_t semicolon = text.find(';', at);
      if (!done && semicolon != text.npos && text.compare(at, 2, "&#") == 0) {
        std::string number(text.substr(at + 2, semicolon - at - 2));
        bool hex = !number.empty() && (number[0] == 'x' || number[0] == 'X');
        // For "&#233;" the digits are read in base 10 and the character is appended as two UTF-8
        // bytes; for "&#x2d;" the x is skipped and 2d is read in base 16, giving "-".
        gunichar c = gunichar(strtoul(number.c_str() + (hex ? 1 : 0), nullptr, hex ? 16 : 10));
        // Surrogates and values past the Unicode range fail here, and so does 0, which strtoul
        // also returns when there are no digits. The reference then stays in the text as written.
        if (g_unichar_validate(c) && c != 0) {
          char utf8[8];
          out.append(utf8, g_unichar_to_utf8(c, utf8));
          at = semicolon + 1;
          done = true;
        }
      }
      if (done)
        continue;
    }
    out += text[at++];
  }
  return out;
}

std::string document_link(const std::string &page, const std::string &section,
                          const std::string &inner) {
  g_autofree char *address = man_address_build(page.c_str(), section.c_str(), nullptr);
  return "<a class=\"Xr\" href=\"" + document_escape(address) + "\">" + inner + "</a>";
}

/* mandoc's own man: links, which it writes with the name as it stands, made
 * addresses that keep "#", "?" and spaces in the name: match is the whole
 * href="man:..." attribute, name what stands between "man:" and the quote. */
void document_mandoc_link(std::string_view match, std::string_view name, std::string &out) {
  std::string folded = document_unescape_attribute(name);
  /* mandoc folds long lines at a space, inside attributes too. */
  std::string target;
  for (size_t at = 0; at < folded.size(); at++) {
    if (folded[at] != '\n') {
      target += folded[at];
      continue;
    }
    while (at + 1 < folded.size() && (folded[at + 1] == ' ' || folded[at + 1] == '\t'))
      at++;
    target += ' ';
  }
  size_t open = target.rfind('(');
  if (target.size() < 3 || target.back() != ')' || open == std::string::npos || open == 0) {
    out += match;
    return;
  }
  std::string page = target.substr(0, open);
  std::string section = target.substr(open + 1, target.size() - open - 2);
  g_autofree char *address = man_address_build(page.c_str(), section.c_str(), nullptr);
  out += "href=\"" + document_escape(address) + "\"";
}

/* Every href="man:..." attribute of html through document_mandoc_link. */
std::string document_relink(std::string_view html) {
  constexpr std::string_view HREF = "href=\"man:";
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  size_t done = 0;
  for (size_t at; (at = html.find(HREF, done)) != std::string_view::npos;) {
    size_t close = html.find('"', at + HREF.size());
    if (close == std::string_view::npos)
      break;
    out += html.substr(done, at - done);
    document_mandoc_link(html.substr(at, close + 1 - at),
                         html.substr(at + HREF.size(), close - at - HREF.size()), out);
    done = close + 1;
  }
  out += html.substr(done);
  return out;
}

/* A word byte as GRegex reads bytes of raw text: Latin-1 characters, whose
 * letters and numbers are word characters too. Kept so that references
 * next to non-ASCII text are found as they always were. */
constexpr bool document_word_byte(unsigned byte) {
  if (byte < 0x80)
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '_';
  return byte == 0xaa || byte == 0xb2 || byte == 0xb3 || byte == 0xb5 || byte == 0xb9 ||
         byte == 0xba || (byte >= 0xbc && byte <= 0xbe) ||
         (byte >= 0xc0 && byte != 0xd7 && byte != 0xf7);
}

/* Bit 1: a word byte; bit 2: a byte of a referenced page's name after its
 * first (a word byte or one of ".:+@-"). */
struct DocumentBytes {
  unsigned char kind[256] = {};
  constexpr DocumentBytes() {
    for (unsigned byte = 0; byte < 256; byte++) {
      bool word = document_word_byte(byte);
      bool name = word || byte == '.' || byte == ':' || byte == '+' || byte == '@' || byte == '-';
      kind[byte] = (word ? 1 : 0) | (name ? 2 : 0);
    }
  }
};
constexpr DocumentBytes DOCUMENT_BYTES;

bool document_is_word(char c) {
  return (DOCUMENT_BYTES.kind[static_cast<unsigned char>(c)] & 1) != 0;
}

bool document_is_name(char c) {
  return (DOCUMENT_BYTES.kind[static_cast<unsigned char>(c)] & 2) != 0;
}

/* A byte of a page's name between <b> and </b>: no tag, entity, blank,
 * bracket or quote. */
bool document_is_tagged_name(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (strchr("<>&()\" \t\n\v\f\r", c) == nullptr || c == '\0') && byte != 0x85 && byte != 0xa0;
}

/* The end of the section of a reference that starts at at, just after its
 * "(": a first byte the section may start with, at most nine letters and
 * digits, ")"; npos when there is none. */
size_t document_section_end(std::string_view html, size_t at, const char *first) {
  if (at >= html.size() || html[at] == '\0' || strchr(first, html[at]) == nullptr)
    return std::string_view::npos;
  size_t end = at + 1;
  while (end < html.size() && end - at <= 10 && g_ascii_isalnum(html[end]))
    end++;
  if (end - at > 10 || end >= html.size() || html[end] != ')')
    return std::string_view::npos;
  return end;
}

/* A bold or italic name with a section after it, <b>ls</b>(1), starting at
 * at: its end, its tag, name and section; npos when there is none. */
size_t document_tagged_reference(std::string_view html, size_t at, char &tag,
                                 std::string_view &page, std::string_view &section) {
  if (at + 3 > html.size() || (html[at + 1] != 'b' && html[at + 1] != 'i') || html[at + 2] != '>')
    return std::string_view::npos;
  tag = html[at + 1];
  size_t name = at + 3, end = name;
  while (end < html.size() && document_is_tagged_name(html[end]))
    end++;
  const char closing[] = {'<', '/', tag, '>', '('};
  if (end == name || html.substr(end, 5) != std::string_view(closing, 5))
    return std::string_view::npos;
  size_t section_end = document_section_end(html, end + 5, "0123456789nl");
  if (section_end == std::string_view::npos)
    return section_end;
  page = html.substr(name, end - name);
  section = html.substr(end + 5, section_end - end - 5);
  return section_end + 1;
}

/* The end of what stands whole at the "<" at at: the page's heading, a
 * link, or a tag; npos when nothing closes it. */
size_t document_whole(std::string_view html, size_t at) {
  constexpr std::string_view HEAD = "<table class=\"head\">";
  if (html.substr(at, HEAD.size()) == HEAD) {
    size_t end = html.find("</table>", at + HEAD.size());
    if (end != std::string_view::npos)
      return end + 8;
  }
  if (at + 1 < html.size() && html[at + 1] == 'a' &&
      (at + 2 == html.size() || !document_is_word(html[at + 2]))) {
    size_t open_end = html.find('>', at + 2);
    size_t end = open_end != std::string_view::npos ? html.find("</a>", open_end + 1)
                                                    : std::string_view::npos;
    if (end != std::string_view::npos)
      return end + 4;
  }
  size_t end = html.find('>', at + 1);
  return end != std::string_view::npos ? end + 1 : end;
}

/* References in the text made links: "<b>ls</b>(1)" and "ls(1)". The page's
 * own heading, existing links and tags stand whole, so that nothing inside
 * them is taken for a reference; a bare name starts no word. */
std::string document_link_text(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  size_t done = 0, at = 0;
  auto flush = [&](size_t to) {
    out += html.substr(done, to - done);
    done = to;
  };
  while (at < html.size()) {
    char c = html[at];
    if (c == '<') {
      char tag = 0;
      std::string_view page, section;
      size_t end = document_tagged_reference(html, at, tag, page, section);
      if (end != std::string_view::npos) {
        flush(at);
        std::string inner = std::string("<") + tag + ">" + std::string(page) + "</" + tag + ">(" +
                            std::string(section) + ")";
        out += document_link(std::string(page), std::string(section), inner);
        done = at = end;
        continue;
      }
      end = document_whole(html, at);
      at = end != std::string_view::npos ? end : at + 1;
      continue;
    }
    if (!(g_ascii_isalpha(c) || c == '_') || (at > 0 && document_is_name(html[at - 1]))) {
      at++;
      continue;
    }
    size_t end = at + 1;
    while (end < html.size() && document_is_name(html[end]))
      end++;
    size_t section_end = end < html.size() && html[end] == '('
                             ? document_section_end(html, end + 1, "123456789")
                             : std::string_view::npos;
    if (section_end == std::string_view::npos) {
      at = end;
      continue;
    }
    flush(at);
    std::string page(html.substr(at, end - at));
    std::string section(html.substr(end + 1, section_end - end - 1));
    out += document_link(page, section, page + "(" + section + ")");
    done = at = section_end + 1;
  }
  flush(html.size());
  return out;
}

// Gives "" both for a group that took no part in the match and for one that matched nothing;
// document_matched tells the two apart.
std::string document_group(const GMatchInfo *match, int group) {
  int start = -1, end = -1;
  if (!g_match_info_fetch_pos(match, group, &start, &end) || start < 0)
    return "";
  const char *subject = g_match_info_get_string(match);
  return std::string(subject + start, end - start);
}

/* Appends to out the fragment with the section headings of mandoc's output
 * as a table of contents placed after the NAME section; the fragment
 * unchanged when mandoc made one or the page has few sections. */
void document_append_toc(const std::string &html, std::string &out) {
  if (html.find(">TABLE OF CONTENTS</h1>") != std::string::npos) {
    out += html;
    return;
  }
  /* Compiled once: GRegex may be shared between threads. */
  static GRegex *const regex = g_regex_new(
      "<h([12]) class=\"S[hs]\" id=\"([^\"]*)\"><a class=\"permalink\" href=\"#[^\"]*\">(.*?)"
      "</a></h[12]>",
      GRegexCompileFlags(G_REGEX_RAW | G_REGEX_DOTALL | G_REGEX_OPTIMIZE), GRegexMatchFlags(0),
      nullptr);
  g_autoptr(GMatchInfo) match = nullptr;
  std::string items;
  int sections = 0;
  bool sub_open = false;
  g_regex_match_full(regex, html.data(), gssize(html.size()), 0, GRegexMatchFlags(0), &match,
                     nullptr);
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr)) {
    bool sub = document_group(match, 1) == "2";
    std::string entry =
        "<li><a href=\"#" + document_group(match, 2) + "\">" + document_group(match, 3) + "</a>";
    if (sub) {
      if (sections == 0)
        continue;
      items += sub_open ? "</li>\n" : "\n<ul>\n";
      items += entry;
      sub_open = true;
      continue;
    }
    if (sub_open)
      items += "</li>\n</ul>";
    if (sections > 0)
      items += "</li>\n";
    sub_open = false;
    items += entry;
    sections++;
  }
  if (sections < DOCUMENT_TOC_MIN_SECTIONS) {
    out += html;
    return;
  }
  if (sub_open)
    items += "</li>\n</ul>";
  items += "</li>\n";
  std::string toc = "<nav class=\"toc\">\n<h1 class=\"Sh\">" + document_escape(_("Contents")) +
                    "</h1>\n<ul>\n" + items + "</ul>\n</nav>\n";
  size_t text = html.find("<div class=\"manual-text\">");
  size_t at = text != std::string::npos ? html.find("</section>\n", text) : std::string::npos;
  if (at != std::string::npos)
    at += strlen("</section>\n");
  else if (text != std::string::npos)
    at = text + strlen("<div class=\"manual-text\">");
  else
    at = 0;
  out.append(html, 0, at);
  out += toc;
  out.append(html, at, std::string::npos);
}

std::string document_error_page(const char *title, const char *heading, const char *message,
                                bool preformatted) {
  std::string out = document_head(title, "error");
  out += "<h1>" + document_escape(heading) + "</h1>\n";
  if (preformatted)
    out += "<pre>" + document_escape(message) + "</pre>\n";
  else
    out += "<p>" + document_escape(message) + "</p>\n";
  out += "</body>\n</html>\n";
  return out;
}

} // namespace

extern "C" char *man_document_link_references(const char *html, gssize length) {
  std::string_view text(html, length < 0 ? strlen(html) : size_t(length));
  /* The fragment ends at a NUL byte, as a C string does. */
  text = text.substr(0, text.find('\0'));
  return g_strdup(document_link_text(document_relink(text)).c_str());
}

extern "C" GBytes *man_document_build(GBytes *fragment, const char *title, const char *messages,
                                      gboolean cut) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(fragment, &size));
  std::string_view fragment_text(data, size);
  /* The fragment ends at a NUL byte, as a C string does. */
  fragment_text = fragment_text.substr(0, fragment_text.find('\0'));
  std::string linked = document_link_text(document_relink(fragment_text));
  std::string out = document_head(title, nullptr);
  out.reserve(out.size() + linked.size() + linked.size() / 16 + 4096);
  std::string notice;
  if (cut) {
    g_autofree char *line = g_strdup_printf(
        _("This page was cut: mandoc made more than %u MiB of it, and the rest is not shown."),
        MAN_RENDER_MAX_BYTES >> 20);
    notice = "<p class=\"cut\" role=\"alert\">" + document_escape(line) + "</p>\n";
  }
  out += notice;
  document_append_toc(linked, out);
  /* A cut fragment may leave elements open: the line at the end stands after them. */
  if (cut)
    out += "\n</pre></table></div></section></div>\n" + notice;
  if (messages != nullptr) {
    out += "<aside class=\"messages\">\n<h2>" +
           document_escape(_("mandoc reported problems with this page:")) + "</h2>\n<pre>" +
           document_escape(messages) + "</pre>\n</aside>\n";
  }
  out += "</body>\n</html>\n";
  return document_bytes(std::move(out));
}

extern "C" GBytes *man_document_for_error(const char *title, const GError *error) {
  const char *message = error != nullptr ? error->message : "";
  // The message may carry bytes that are not UTF-8, such as a file name, while the page declares
  // UTF-8; invalid bytes are replaced before the text is escaped.
  g_autofree char *valid = g_utf8_make_valid(message, -1);
  if (error != nullptr && g_error_matches(error, MAN_ERROR, MAN_ERROR_NOT_FOUND))
    return document_bytes(document_error_page(title, _("Page not found"), valid, false));
  // mandoc's text can run over several lines, so it is shown preformatted to keep its line breaks.
  if (error != nullptr && g_error_matches(error, MAN_ERROR, MAN_ERROR_MANDOC))
    return document_bytes(
        document_error_page(title, _("mandoc could not format this page"), valid, true));
  return document_bytes(
      document_error_page(title, _("This manual page cannot be shown"), valid, false));
}
