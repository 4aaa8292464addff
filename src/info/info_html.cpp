/* Info nodes as HTML documents. */
#include "info_html.h"

#include <glib/gi18n-lib.h>

#include "info_address.h"
#include "info_error.h"
#include "info_format.h"
#include "man_document.h"

namespace {

/* No scripts, and nothing fetched: a node needs only its own style. */
constexpr char HTML_POLICY[] = "default-src 'none'; style-src 'unsafe-inline'";
// Appended after MAN_DOCUMENT_STYLE, so where two rules weigh the same the ones here win. pre-wrap
// keeps the line breaks and column spacing of the Info text but lets a line too long for the
// window wrap.
constexpr char HTML_STYLE[] =
    "pre.info { background: none; padding: 0; font-size: 0.95em; white-space: pre-wrap; }\n"
    "nav.info { color: #5e5c64; font-size: 0.9em; border-bottom: 1px solid #deddda;\n"
    "  padding-bottom: 0.3em; margin-bottom: 1em; }\n"
    "nav.info a { margin-right: 1.2em; }\n";

/* Text as HTML: markup characters escaped, control characters that Info
 * readers do not show left out. */
void html_escape_to(std::string &out, const char *p, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole, while NUL, backspace,
      // 0x1f and DEL (0x7f) are dropped. Quotes are escaped above because the result also goes
      // into href values.
      if ((c >= 0x20 && c != 0x7f) || c == '\n' || c == '\t')
        out += char(c);
    }
  }
}

std::string html_escape(const std::string &text) {
  std::string out;
  html_escape_to(out, text.data(), text.size());
  return out;
}

/* Where a reference leads: its manual, or the node's own. */
std::string html_link(const InfoNode &node, const InfoTarget &target) {
  const std::string &manual = target.manual.empty() ? node.manual : target.manual;
  g_autofree char *address = info_address_build(manual.c_str(), target.node.c_str());
  // An address that cannot be built becomes an empty string, so the caller still writes a link,
  // with an empty href.
  return address != nullptr ? address : "";
}

std::string html_head(const std::string &title, const char *body_class) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += HTML_POLICY;
  out += "\"/>\n<title>" + html_escape(title) + "</title>\n<style>\n";
  out += MAN_DOCUMENT_STYLE;
  out += HTML_STYLE;
  out += "</style>\n</head>\n<body class=\"";
  out += body_class;
  out += "\">\n";
  return out;
}

// A node without this neighbour has an empty name and gets no link. The name may be
// "(manual)node", which is parsed for the href but shown as written.
void html_nav_link(std::string &out, const InfoNode &node, const char *label,
                   const std::string &name, const char *id) {
  if (name.empty())
    return;
  InfoTarget target = info_format_target(name);
  out += "<a id=\"";
  out += id;
  out += "\" href=\"" + html_escape(html_link(node, target)) + "\">";
  out += html_escape(label) + " " + html_escape(name) + "</a>";
}

/* The text between two pieces, each line begun with its anchor. */
void html_text(std::string &out, const char *p, size_t length, unsigned *line, bool *at_start) {
  for (size_t i = 0; i < length; i++) {
    if (*at_start) {
      out += "<span id=\"l" + std::to_string(++*line) + "\"></span>";
      *at_start = false;
    }
    // One byte at a time is enough, since no escape depends on its neighbours. The flag set after
    // a newline carries over to the next call, and the anchor waits for another byte, so a final
    // newline leaves no anchor behind it.
    html_escape_to(out, p + i, 1);
    if (p[i] == '\n')
      *at_start = true;
  }
}

/* Lines that a piece takes up, whose anchors come after it. */
void html_skip_lines(const char *p, size_t length, unsigned *line) {
  for (size_t i = 0; i < length; i++)
    if (p[i] == '\n')
      ++*line;
}

} // namespace

std::string info_html_title(const char *manual, const char *node) {
  return std::string(node) + " (" + manual + ")";
}

std::string info_html_node(const InfoNode &node) {
  std::string out = html_head(info_html_title(node.manual.c_str(), node.name.c_str()), "info");
  out += "<nav class=\"info\">";
  /* TRANSLATORS: the links to the node after this one, before it and above it. */
  html_nav_link(out, node, _("Next:"), node.next, "next");
  html_nav_link(out, node, _("Prev:"), node.prev, "prev");
  html_nav_link(out, node, _("Up:"), node.up, "up");
  out += "</nav>\n<pre class=\"info\" id=\"text\">";
  const char *text = node.text.data();
  size_t done = 0;
  /* Lines are numbered as index entries give them: the header is line 1. */
  unsigned line = 1;
  // With one blank line after the header, the loop below leaves line at 2, and html_text adds one
  // before it writes, so the first line shown gets l3.
  bool at_start = true;
  /* The blank line after the header is no part of the text shown. */
  while (done < node.text.size() && text[done] == '\n') {
    done++;
    line++;
  }
  for (const InfoPiece &piece : info_format_pieces(text, node.text.size())) {
    // Guards the unsigned subtraction below: for a piece that starts in the blank lines already
    // skipped, piece.begin - done would wrap round.
    if (piece.begin < done)
      continue;
    html_text(out, text + done, piece.begin - done, &line, &at_start);
    // A piece at the start of a line needs the anchor before its link, as html_text has not seen
    // that line yet. A hidden marker leaves the flag set, so the anchor goes to the shown text
    // that follows it.
    if (at_start && piece.kind != INFO_PIECE_HIDDEN) {
      out += "<span id=\"l" + std::to_string(++line) + "\"></span>";
      at_start = false;
    }
    switch (piece.kind) {
    case INFO_PIECE_MENU:
      out += "<a class=\"menu\" href=\"" + html_escape(html_link(node, piece.target)) + "\">";
      // A menu label is copied from the text itself, whereas a reference shows piece.label, since
      // its source bytes hold the "*note" syntax.
      html_escape_to(out, text + piece.begin, piece.end - piece.begin);
      out += "</a>";
      break;
    case INFO_PIECE_XREF:
      out += "<a class=\"xref\" href=\"" + html_escape(html_link(node, piece.target)) + "\">";
      out += html_escape(piece.upper ? _("See") : _("see"));
      out += " " + html_escape(piece.label) + "</a>";
      break;
    case INFO_PIECE_URL:
      out += "<a class=\"url\" href=\"" + html_escape(piece.label) + "\">" +
             html_escape(piece.label) + "</a>";
      break;
    case INFO_PIECE_HIDDEN:
      break;
    }
    html_skip_lines(text + piece.begin, piece.end - piece.begin, &line);
    done = piece.end;
  }
  html_text(out, text + done, node.text.size() - done, &line, &at_start);
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

std::string info_html_error(const char *title, const GError *error) {
  const char *message = error != nullptr ? error->message : "";
  g_autofree char *valid = g_utf8_make_valid(message, -1);
  // A missing manual and a missing node share one heading. Other errors, and a null error, get the
  // general one.
  bool missing = error != nullptr && (g_error_matches(error, INFO_ERROR, INFO_ERROR_NOT_FOUND) ||
                                      g_error_matches(error, INFO_ERROR, INFO_ERROR_NO_NODE));
  std::string out = html_head(title, "error");
  out += "<h1>" + html_escape(missing ? _("Page not found") : _("This Info node cannot be shown")) +
         "</h1>\n<p id=\"message\">" + html_escape(valid) + "</p>\n</body>\n</html>\n";
  return out;
}
