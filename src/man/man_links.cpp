/* Web and mail addresses, and references to Info manuals, in a manual
 * page's text made links. mandoc writes
 * "<", ">" and "&" of the text as entities, so that a raw "<" always starts
 * a tag; an address ends at white space, at a tag, at a quote or at an
 * entity other than "&amp;" and the dashes, and loses the punctuation that
 * ends a sentence around it. */
#include "man_links.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <glib.h>

namespace {

constexpr const char *MAN_LINKS_SCHEMES[] = {"http://", "https://", "ftp://", "mailto:"};
/* Entities that stand for a character an address may hold. */
constexpr const char *MAN_LINKS_ENTITIES[] = {"&amp;", "&#x2010;", "&#x2011;", "&#x2212;"};
constexpr const char *MAN_LINKS_TRAILING = ".,;:!?'";

/* The scheme that starts text at at, or NULL; never in the middle of a word. */
const char *man_links_scheme(std::string_view text, size_t at) {
  if (at > 0 && (g_ascii_isalnum(text[at - 1]) || text[at - 1] == '/' || text[at - 1] == '.'))
    return nullptr;
  for (const char *scheme : MAN_LINKS_SCHEMES)
    if (text.compare(at, strlen(scheme), scheme) == 0)
      return scheme;
  return nullptr;
}

/* The length of the entity at at that an address may hold, or 0. */
size_t man_links_entity(std::string_view text, size_t at) {
  for (const char *entity : MAN_LINKS_ENTITIES)
    if (text.compare(at, strlen(entity), entity) == 0)
      return strlen(entity);
  return 0;
}

/* The end of the address that starts at at. */
size_t man_links_end(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size()) {
    char c = text[end];
    if (c == '&') {
      size_t entity = man_links_entity(text, end);
      if (entity == 0)
        break;
      end += entity;
      continue;
    }
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '`')
      break;
    end++;
  }
  /* Sentence punctuation and an unmatched closing bracket are the text's. */
  while (end > at) {
    char last = text[end - 1];
    std::string_view address(text.data() + at, end - at);
    auto count = [&](char c) { return std::count(address.begin(), address.end(), c); };
    if (strchr(MAN_LINKS_TRAILING, last) != nullptr || (last == ')' && count(')') > count('(')) ||
        (last == ']' && count(']') > count('['))) {
      end--;
      continue;
    }
    break;
  }
  return end;
}

/* Whether the address holds more than its scheme: a host, or a mailbox. */
bool man_links_whole(const std::string &address, const char *scheme) {
  /* The punctuation taken off the end may have been the scheme's own. */
  if (address.size() <= strlen(scheme))
    return false;
  std::string rest = address.substr(strlen(scheme));
  if (strcmp(scheme, "mailto:") == 0)
    return rest.find('@') != std::string::npos && rest.front() != '@' && rest.back() != '@';
  return !rest.empty() && rest.front() != '/';
}

/* A byte of a manual's name as Info files are named. */
bool man_links_manual_byte(char c) {
  return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == '+';
}

/* An Info reference as GNU pages write it, "info '(coreutils) ls
 * invocation'" or "info coreutils 'ls invocation'", starting at at: its
 * length and the link to its node, or 0. A bare "info word" is left alone:
 * it is as often plain English. */
size_t man_links_info(std::string_view text, size_t at, std::string *href) {
  constexpr std::string_view WORD = "info ";
  if (text.compare(at, WORD.size(), WORD) != 0 || (at > 0 && g_ascii_isalnum(text[at - 1])))
    return 0;
  size_t i = at + WORD.size();
  std::string manual, node;
  auto quoted = [&](size_t from, std::string *into) -> size_t {
    if (from >= text.size() || text[from] != '\'')
      return 0;
    size_t close = text.find('\'', from + 1);
    if (close == std::string::npos || close == from + 1 || close - from > 256 ||
        text.find_first_of("<&", from + 1) < close)
      return 0;
    *into = std::string(text.substr(from + 1, close - from - 1));
    return close + 1;
  };
  std::string inner;
  if (size_t end = quoted(i, &inner); end != 0 && inner[0] == '(') {
    size_t paren = inner.find(')');
    if (paren == std::string::npos || paren == 1)
      return 0;
    manual = inner.substr(1, paren - 1);
    node = inner.substr(paren + 1);
    node.erase(0, node.find_first_not_of(' '));
    i = end;
  } else {
    size_t word = i;
    while (i < text.size() && man_links_manual_byte(text[i]))
      i++;
    if (i == word || i >= text.size() || text[i] != ' ')
      return 0;
    manual = std::string(text.substr(word, i - word));
    size_t node_end = quoted(i + 1, &node);
    if (node_end == 0)
      return 0;
    i = node_end;
  }
  if (manual.empty() || !std::all_of(manual.begin(), manual.end(), man_links_manual_byte) ||
      manual == "." || manual == ".." || !g_utf8_validate(node.c_str(), -1, nullptr))
    return 0;
  g_autofree char *escaped_manual = g_uri_escape_string(manual.c_str(), nullptr, FALSE);
  g_autofree char *escaped_node = g_uri_escape_string(node.c_str(), nullptr, FALSE);
  *href = std::string("info:") + escaped_manual;
  if (!node.empty() && node != "Top")
    *href += std::string("/") + escaped_node;
  return i - at;
}

void man_links_text(std::string_view text, std::string &out) {
  size_t done = 0;
  for (size_t at = 0; at < text.size(); at++) {
    if (text[at] == 'i') {
      std::string href;
      if (size_t length = man_links_info(text, at, &href)) {
        out.append(text, done, at - done);
        out += "<a class=\"Lk\" href=\"" + href + "\">";
        out += text.substr(at, length);
        out += "</a>";
        done = at + length;
        at = done - 1;
      }
      continue;
    }
    if (text[at] != 'h' && text[at] != 'f' && text[at] != 'm')
      continue;
    const char *scheme = man_links_scheme(text, at);
    if (scheme == nullptr)
      continue;
    size_t end = man_links_end(text, at);
    std::string address(text.substr(at, end - at));
    if (!man_links_whole(address, scheme))
      continue;
    /* The dashes mandoc wrote as entities are dashes in the address. */
    std::string href;
    for (size_t i = 0; i < address.size(); i++) {
      size_t entity = address[i] == '&' ? man_links_entity(address, i) : 0;
      if (entity > 0 && address.compare(i, 5, "&amp;") != 0) {
        href += '-';
        i += entity - 1;
      } else {
        href += address[i];
      }
    }
    out.append(text, done, at - done);
    out += "<a class=\"Lk\" href=\"" + href + "\">" + address + "</a>";
    done = end;
    at = end - 1;
  }
  out.append(text, done, std::string::npos);
}

/* Whether the tag that starts at at opens (1) or closes (-1) a link; 0 for
 * any other. */
int man_links_anchor(const std::string &html, size_t at, size_t end) {
  size_t name = at + 1;
  int sign = 1;
  if (name < end && html[name] == '/') {
    sign = -1;
    name++;
  }
  if (name >= end || g_ascii_tolower(html[name]) != 'a')
    return 0;
  char after = html[name + 1];
  return after == '>' || after == '/' || g_ascii_isspace(after) ? sign : 0;
}

} // namespace

std::string man_links_add(const std::string &html) {
  std::string out;
  out.reserve(html.size() + html.size() / 64);
  bool in_link = false;
  size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<') {
      size_t end = html.find('>', at);
      if (end == std::string::npos)
        end = html.size() - 1;
      int anchor = man_links_anchor(html, at, end);
      if (anchor != 0)
        in_link = anchor > 0;
      out.append(html, at, end + 1 - at);
      at = end + 1;
      continue;
    }
    size_t next = html.find('<', at);
    if (next == std::string::npos)
      next = html.size();
    std::string_view text = std::string_view(html).substr(at, next - at);
    if (in_link)
      out += text;
    else
      man_links_text(text, out);
    at = next;
  }
  return out;
}
