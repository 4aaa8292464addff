/* Parsing and building man: addresses. */
#include "man_address.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <initializer_list>
#include <string>

#include "man_error.h"

namespace {

// Turns a man: address into a ManAddress record and back, and makes a title from the record.
// man_address_parse cuts the text at "?" and "#" while it is still escaped; address_parse_path and
// address_parse_query then split further and unescape the pieces they keep. Cutting first means
// that an escaped "(", "." or "&" belongs to a name and is not read as syntax. man_address_build
// keeps the other half of that rule by escaping what the parser would split on.
constexpr char ADDRESS_PREFIX[] = MAN_ADDRESS_SCHEME ":";
// Without the closing NUL, so that the comparison in man_address_parse covers just the 4 bytes of
// "man:".
constexpr size_t ADDRESS_PREFIX_LEN = sizeof ADDRESS_PREFIX - 1;
/* Left as they are in a page name ("Foo::Bar", "g++", "journald@.conf");
 * "(", ")", "?", "#", "%", "&" and "=" are escaped. */
constexpr const char *ADDRESS_NAME_SAFE = ":@+!$'*,;";
// Paths keep their "/" readable; "&", "#" and "%" stay out of the set because the parser gives
// them a meaning inside a query.
constexpr const char *ADDRESS_PATH_SAFE = "/:@+!$'*,;";

/* The unescaped bytes of [begin, end), or NULL for a bad or NUL escape. */
char *address_unescape(const char *begin, const char *end) {
  return g_uri_unescape_segment(begin, end, nullptr);
}

// Runs on unescaped text, so "a%2Fb" is refused as well as "a/b". The NULL of a failed unescape
// ends here too.
bool address_name_ok(const char *name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr;
}

// False only for a root or source whose value is a bad escape or not an absolute path; a field
// with no "=" or with another key passes unread.
bool address_set_field(ManAddress *address, const char *field, const char *field_end) {
  const char *equals = static_cast<const char *>(memchr(field, '=', field_end - field));
  if (equals == nullptr)
    return true;
  std::string key(field, equals - field);
  char **slot = key == "root" ? &address->root : key == "source" ? &address->source : nullptr;
  if (slot == nullptr)
    return true;
  // A repeated key replaces the earlier value: "root=/a&root=/b" leaves /b.
  g_free(*slot);
  *slot = address_unescape(equals + 1, field_end);
  return *slot != nullptr && g_path_is_absolute(*slot);
}

bool address_parse_query(ManAddress *address, const char *query, const char *end) {
  while (query < end) {
    const char *amp = static_cast<const char *>(memchr(query, '&', end - query));
    const char *field_end = amp != nullptr ? amp : end;
    if (!address_set_field(address, query, field_end))
      return false;
    query = field_end + (amp != nullptr ? 1 : 0);
  }
  return true;
}

/* Splits the escaped path into page and section: "ls(1)", else "ls.1" when
 * what follows the last dot looks like a section, else all page. */
bool address_parse_path(ManAddress *address, const char *path, const char *end) {
  const char *split = nullptr, *section = nullptr, *section_end = end;
  if (end - path >= 3 && end[-1] == ')') {
    // Searching from the end takes the last "(", so "a(b)(3)" gives page "a(b)" and section "3".
    for (const char *at = end - 2; at >= path; at--)
      if (*at == '(') {
        split = at;
        section = at + 1;
        section_end = end - 1;
        break;
      }
  }
  if (split == nullptr) {
    // Stops short of the first character, so a leading dot does not split: ".1" is all page.
    for (const char *at = end - 1; at > path; at--)
      if (*at == '.') {
        // A digit may start a longer section, while "n" must stand alone: "x.3pm" gives "3pm" and
        // "x.n" gives "n". Only the last dot is tried, so "x.1.gz" stays whole.
        if (at + 1 < end && (g_ascii_isdigit(at[1]) || (at + 2 == end && at[1] == 'n'))) {
          split = at;
          section = at + 1;
        }
        break;
      }
  }
  address->page = address_unescape(path, split != nullptr ? split : end);
  if (!address_name_ok(address->page))
    return false;
  if (split == nullptr)
    return true;
  address->section = address_unescape(section, section_end);
  return address_name_ok(address->section);
}

void address_append_escaped(std::string &out, const char *text, const char *safe) {
  g_autofree char *escaped = g_uri_escape_string(text, safe, FALSE);
  out += escaped;
}

} // namespace

// Takes a half-filled record too, as a refused address leaves one; g_free ignores the NULL fields.
extern "C" void man_address_free(ManAddress *address) {
  if (address == nullptr)
    return;
  g_free(address->page);
  g_free(address->section);
  g_free(address->root);
  g_free(address->source);
  g_free(address);
}

extern "C" ManAddress *man_address_parse(const char *uri, GError **error) {
  if (uri == nullptr || g_ascii_strncasecmp(uri, ADDRESS_PREFIX, ADDRESS_PREFIX_LEN) != 0) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_BAD_ADDRESS,
                _("“%s” is not the address of a manual page."), uri != nullptr ? uri : "");
    return nullptr;
  }
  const char *path = uri + ADDRESS_PREFIX_LEN;
  // In "ls(1)?root=/m#X" the path ends at "?" and the query at "#". When "#" comes first, a later
  // "?" belongs to the fragment and no query is read.
  const char *end = path + strcspn(path, "?#");
  const char *query_end = end;
  if (*end == '?')
    query_end = end + strcspn(end, "#");

  // Zeroed, so that parts the address leaves out stay NULL. The record is freed on the early
  // return and handed to the caller by g_steal_pointer.
  g_autoptr(ManAddress) address = g_new0(ManAddress, 1);
  if (!address_parse_path(address, path, end) ||
      (*end == '?' && !address_parse_query(address, end + 1, query_end))) {
    g_autofree char *shown = g_utf8_make_valid(uri, -1);
    g_set_error(error, MAN_ERROR, MAN_ERROR_BAD_ADDRESS,
                _("“%s” is not the address of a manual page."), shown);
    return nullptr;
  }
  return static_cast<ManAddress *>(g_steal_pointer(&address));
}

extern "C" char *man_address_build(const char *page, const char *section, const char *root,
                                   const char *source) {
  if (page == nullptr)
    return nullptr;
  std::string out = ADDRESS_PREFIX;
  if (section != nullptr) {
    address_append_escaped(out, page, ADDRESS_NAME_SAFE);
  } else {
    /* With no section, a dot would read as the "ls.1" form. */
    g_autofree char *escaped = g_uri_escape_string(page, ADDRESS_NAME_SAFE, FALSE);
    // g_uri_escape_string leaves dots alone as unreserved characters, hence this pass: page "a.1"
    // becomes "man:a%2E1", which parses back as page "a.1" with no section.
    for (const char *at = escaped; *at != '\0'; at++)
      out += *at == '.' ? std::string("%2E") : std::string(1, *at);
  }
  if (section != nullptr) {
    out += "(";
    address_append_escaped(out, section, ADDRESS_NAME_SAFE);
    out += ")";
  }
  // The first field written takes "?" and a later one "&", so a source without a root still opens
  // the query.
  const char *separator = "?";
  for (const auto &[key, value] : {std::pair{"root=", root}, std::pair{"source=", source}})
    if (value != nullptr) {
      out += separator;
      out += key;
      address_append_escaped(out, value, ADDRESS_PATH_SAFE);
      separator = "&";
    }
  return g_strdup(out.c_str());
}

extern "C" char *man_address_title(const ManAddress *address) {
  std::string title = address->page;
  if (address->section != nullptr)
    title = title + "(" + address->section + ")";
  char *valid = g_utf8_make_valid(title.c_str(), -1);
  // Going byte by byte keeps the text valid, since g_ascii_iscntrl matches no byte of a multi-byte
  // character.
  for (char *at = valid; *at != '\0'; at++)
    if (g_ascii_iscntrl(*at))
      *at = ' ';
  return valid;
}
