/* Parsing and building man: addresses. */
#include "man_address.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>

#include "man_error.h"

namespace {

// Turns a man: address into a record of page, section and handle, and builds the address and the
// title back from such values. Parsing cuts the text at "?" and "#" while it is still escaped and
// unescapes each piece afterwards, so an escaped delimiter stays part of a name. Building escapes
// those same delimiters, which lets its result parse back to the same names.
constexpr char ADDRESS_PREFIX[] = MAN_ADDRESS_SCHEME ":";
constexpr size_t ADDRESS_PREFIX_LEN = sizeof ADDRESS_PREFIX - 1;
/* Left as they are in a page name ("Foo::Bar", "g++", "journald@.conf");
 * "(", ")", "?", "#", "%", "&" and "=" are escaped. */
constexpr const char *ADDRESS_NAME_SAFE = ":@+!$'*,;";
/* Fields that name a root or a file: the program's own addresses never
 * carry them, so one that does was made up by a page. */
constexpr const char *ADDRESS_REFUSED_KEYS[] = {"root", "source"};

/* The unescaped bytes of [begin, end), or NULL for a bad or NUL escape. */
char *address_unescape(const char *begin, const char *end) {
  return g_uri_unescape_segment(begin, end, nullptr);
}

// Runs on unescaped text, so a slash written as "%2F" is caught as well.
bool address_name_ok(const char *name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr;
}

// KEPT also covers fields that are merely ignored; BAD spoils the address, and REFUSED outranks
// it.
enum class AddressField { KEPT, BAD, REFUSED };

AddressField address_set_field(ManAddress *address, const char *field, const char *field_end) {
  const char *equals = static_cast<const char *>(memchr(field, '=', field_end - field));
  g_autofree char *key = address_unescape(field, equals != nullptr ? equals : field_end);
  if (key == nullptr)
    return AddressField::BAD;
  // The key is compared unescaped and without case, so "ROOT=x" and "%72oot" are both refused,
  // with or without a value.
  for (const char *refused : ADDRESS_REFUSED_KEYS)
    if (g_ascii_strcasecmp(key, refused) == 0)
      return AddressField::REFUSED;
  if (equals == nullptr || strcmp(key, "id") != 0)
    return AddressField::KEPT;
  // A repeated id replaces the earlier one: "id=a&id=b" leaves "b", and the first string must be
  // freed here.
  g_free(address->handle);
  address->handle = address_unescape(equals + 1, field_end);
  return address->handle != nullptr && address->handle[0] != '\0' ? AddressField::KEPT
                                                                  : AddressField::BAD;
}

AddressField address_parse_query(ManAddress *address, const char *query, const char *end) {
  AddressField worst = AddressField::KEPT;
  while (query < end) {
    const char *amp = static_cast<const char *>(memchr(query, '&', end - query));
    const char *field_end = amp != nullptr ? amp : end;
    AddressField field = address_set_field(address, query, field_end);
    if (field == AddressField::REFUSED)
      return field;
    // A bad field does not end the loop, because a refused one may still follow and must decide
    // the error.
    if (field == AddressField::BAD)
      worst = field;
    query = field_end + (amp != nullptr ? 1 : 0);
  }
  return worst;
}

/* Splits the escaped path into page and section: "ls(1)", else "ls.1" when
 * what follows the last dot looks like a section, else all page. */
bool address_parse_path(ManAddress *address, const char *path, const char *end) {
  const char *split = nullptr, *section = nullptr, *section_end = end;
  if (end - path >= 3 && end[-1] == ')') {
    // Searching backwards makes the last "(" the split: "a(b)(3)" gives page "a(b)" and section
    // "3".
    for (const char *at = end - 2; at >= path; at--)
      if (*at == '(') {
        split = at;
        section = at + 1;
        section_end = end - 1;
        break;
      }
  }
  if (split == nullptr) {
    // Stops short of the first character, so a leading dot stays in the page name. Only the last
    // dot counts: "libx.so.6" gives "libx.so" and "6", while "a.1.conf" is all page. An "n" counts
    // only as the very last character.
    for (const char *at = end - 1; at > path; at--)
      if (*at == '.') {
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
  // An empty section, as in "ls()", fails here.
  return address_name_ok(address->section);
}

void address_append_escaped(std::string &out, const char *text, const char *safe) {
  g_autofree char *escaped = g_uri_escape_string(text, safe, FALSE);
  out += escaped;
}

} // namespace

extern "C" void man_address_free(ManAddress *address) {
  if (address == nullptr)
    return;
  g_free(address->page);
  g_free(address->section);
  g_free(address->handle);
  g_free(address);
}

extern "C" ManAddress *man_address_parse(const char *uri, GError **error) {
  if (uri == nullptr || g_ascii_strncasecmp(uri, ADDRESS_PREFIX, ADDRESS_PREFIX_LEN) != 0) {
    g_set_error(error, MAN_ERROR, MAN_ERROR_BAD_ADDRESS,
                _("“%s” is not the address of a manual page."), uri != nullptr ? uri : "");
    return nullptr;
  }
  const char *path = uri + ADDRESS_PREFIX_LEN;
  // Whichever of "?" and "#" comes first ends the path, so a "?" inside a fragment starts no
  // query.
  const char *end = path + strcspn(path, "?#");
  const char *query_end = end;
  if (*end == '?')
    query_end = end + strcspn(end, "#");

  g_autoptr(ManAddress) address = g_new0(ManAddress, 1);
  // The query is read before the path so that a refused field is reported as such even when the
  // page name is bad too.
  AddressField query =
      *end == '?' ? address_parse_query(address, end + 1, query_end) : AddressField::KEPT;
  if (query == AddressField::REFUSED) {
    g_autofree char *shown = g_utf8_make_valid(uri, -1);
    g_set_error(error, MAN_ERROR, MAN_ERROR_REFUSED,
                _("“%s” names a file or directory, which addresses of manual pages may not; "
                  "it is refused."),
                shown);
    return nullptr;
  }
  if (!address_parse_path(address, path, end) || query == AddressField::BAD) {
    g_autofree char *shown = g_utf8_make_valid(uri, -1);
    g_set_error(error, MAN_ERROR, MAN_ERROR_BAD_ADDRESS,
                _("“%s” is not the address of a manual page."), shown);
    return nullptr;
  }
  // Stealing the pointer keeps the automatic cleanup, which serves the failing returns, from
  // freeing the result.
  return static_cast<ManAddress *>(g_steal_pointer(&address));
}

extern "C" char *man_address_build(const char *page, const char *section, const char *handle) {
  if (page == nullptr)
    return nullptr;
  std::string out = ADDRESS_PREFIX;
  if (section != nullptr) {
    address_append_escaped(out, page, ADDRESS_NAME_SAFE);
  } else {
    /* With no section, a dot would read as the "ls.1" form. */
    g_autofree char *escaped = g_uri_escape_string(page, ADDRESS_NAME_SAFE, FALSE);
    // The escaping function leaves dots alone, so they are replaced by hand: page "ls.1" becomes
    // "man:ls%2E1", which parses as all page.
    for (const char *at = escaped; *at != '\0'; at++)
      out += *at == '.' ? std::string("%2E") : std::string(1, *at);
  }
  if (section != nullptr) {
    out += "(";
    address_append_escaped(out, section, ADDRESS_NAME_SAFE);
    out += ")";
  }
  if (handle != nullptr) {
    out += "?id=";
    address_append_escaped(out, handle, nullptr);
  }
  return g_strdup(out.c_str());
}

extern "C" char *man_address_title(const ManAddress *address) {
  std::string title = address->page;
  if (address->section != nullptr)
    title = title + "(" + address->section + ")";
  char *valid = g_utf8_make_valid(title.c_str(), -1);
  // Only single ASCII bytes are replaced, so multibyte characters stay whole and the length is
  // unchanged.
  for (char *at = valid; *at != '\0'; at++)
    if (g_ascii_iscntrl(*at))
      *at = ' ';
  return valid;
}
