/* info: addresses, parsed and built. */
#include "info_address.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>

#include "info_error.h"

namespace {

/* Node names may hold any character; only what an address cannot carry is
 * encoded, so that the view shows readable addresses. */
constexpr const char *ADDRESS_NODE_ALLOWED = "!$&'()*+,;=:@-._~";

// Leaves a valid UTF-8 copy of the address in the message, since the raw bytes may not be UTF-8
// and a GError message has to be.
gboolean address_fail(GError **error, const char *uri) {
  g_autofree char *shown = g_utf8_make_valid(uri, -1);
  g_set_error(error, INFO_ERROR, INFO_ERROR_BAD_ADDRESS, _("“%s” is no address of an Info node."),
              shown);
  return FALSE;
}

/* Percent-decoded text, or NULL for a broken escape or an escaped NUL. */
char *address_unescape(const std::string &text) {
  return g_uri_unescape_string(text.c_str(), nullptr);
}

} // namespace

extern "C" void info_address_free(InfoAddress *address) {
  if (address == nullptr)
    return;
  g_free(address->manual);
  g_free(address->node);
  g_free(address);
}

extern "C" gboolean info_address_is(const char *text) {
  size_t length = strlen(INFO_ADDRESS_SCHEME);
  // The colon is looked at only once the whole scheme has matched, so the index never runs past
  // the end of a shorter text.
  return text != nullptr && g_ascii_strncasecmp(text, INFO_ADDRESS_SCHEME, length) == 0 &&
         text[length] == ':';
}

extern "C" gboolean info_address_manual_ok(const char *manual) {
  if (manual == nullptr || manual[0] == '\0' || strcmp(manual, ".") == 0 ||
      strcmp(manual, "..") == 0)
    return FALSE;
  // Read as unsigned bytes: with a signed char, the bytes of a non-ASCII name would be negative
  // and count as control characters.
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(manual); *c != '\0'; c++)
    if (*c == '/' || *c < 0x20 || *c == 0x7f)
      return FALSE;
  return TRUE;
}

extern "C" InfoAddress *info_address_parse(const char *uri, GError **error) {
  if (!info_address_is(uri)) {
    address_fail(error, uri != nullptr ? uri : "");
    return nullptr;
  }
  std::string rest = uri + strlen(INFO_ADDRESS_SCHEME) + 1;
  // The fragment is cut before decoding, so a "%23" in a node name survives as "#".
  rest.resize(rest.find('#') != std::string::npos ? rest.find('#') : rest.size());
  std::string manual, node;
  if (!rest.empty() && rest[0] == '(') {
    size_t close = rest.find(')');
    if (close == std::string::npos) {
      address_fail(error, uri);
      return nullptr;
    }
    manual = rest.substr(1, close - 1);
    node = rest.substr(close + 1);
  } else {
    // Only the first slash divides: "a/b/c" gives manual "a" and node "b/c". Without one, the
    // whole rest is the manual.
    size_t slash = rest.find('/');
    manual = rest.substr(0, slash);
    node = slash != std::string::npos ? rest.substr(slash + 1) : "";
  }
  // Decoded only after the split, and checked after that: "a%2Fb" is taken whole as the manual,
  // becomes "a/b" and is refused for its slash.
  g_autofree char *manual_text = address_unescape(manual);
  g_autofree char *node_text = address_unescape(node);
  if (manual_text == nullptr || node_text == nullptr || !info_address_manual_ok(manual_text) ||
      !g_utf8_validate(node_text, -1, nullptr)) {
    address_fail(error, uri);
    return nullptr;
  }
  auto *address = g_new0(InfoAddress, 1);
  address->manual = static_cast<char *>(g_steal_pointer(&manual_text));
  g_strstrip(node_text);
  // A missing or blank node becomes the top node, copied because info_address_free() frees it.
  address->node = node_text[0] != '\0' ? static_cast<char *>(g_steal_pointer(&node_text))
                                       : g_strdup(INFO_ADDRESS_TOP);
  return address;
}

// The top node is left out, as parsing puts it back. A "/" in a node becomes "%2F", and a "("
// opening the manual becomes "%28", so it is not parsed as the parenthesised form.
extern "C" char *info_address_build(const char *manual, const char *node) {
  if (manual == nullptr)
    return nullptr;
  g_autofree char *manual_part = g_uri_escape_string(manual, nullptr, FALSE);
  if (node == nullptr || node[0] == '\0' || strcmp(node, INFO_ADDRESS_TOP) == 0)
    return g_strconcat(INFO_ADDRESS_SCHEME, ":", manual_part, nullptr);
  g_autofree char *node_part = g_uri_escape_string(node, ADDRESS_NODE_ALLOWED, FALSE);
  return g_strconcat(INFO_ADDRESS_SCHEME, ":", manual_part, "/", node_part, nullptr);
}
