/* The anchor forms: one function makes each, and a record's anchor is kept
 * as a form when making it gives the anchor back. */
#include "anchors.h"

#include "layout.h"

// Rewrites a name into an anchor by one of a few forms, and finds the form that yields a given
// anchor. The search builds candidates with symbols_anchor_make itself, so a form code stands for
// an anchor only when it rebuilds it byte for byte.
std::string symbols_anchor_make(const char *name, size_t len, uint8_t form) {
  std::string text(name, len);
  switch (form) {
  case SYMBOLS_ANCHOR_DASHED:
  case SYMBOLS_ANCHOR_CAPS:
    for (char &c : text)
      if (c == '_')
        c = '-';
    return form == SYMBOLS_ANCHOR_CAPS ? text + ":CAPS" : text;
  case SYMBOLS_ANCHOR_STRUCT:
    return text + "-struct";
  case SYMBOLS_ANCHOR_PROPERTY: {
    size_t colon = text.find(':');
    // Changes a lone colon only: "GtkWidget:visible" gives "GtkWidget--visible", while
    // "GtkWidget::show" stays as it is.
    if (colon != std::string::npos && text.compare(colon, 2, "::") != 0)
      text.replace(colon, 1, "--");
    return text;
  }
  case SYMBOLS_ANCHOR_SIGNAL: {
    size_t colons = text.find("::");
    if (colons != std::string::npos)
      text.replace(colons, 2, "-");
    return text;
  }
  default:
    return "";
  }
}

uint8_t symbols_anchor_form(const std::string &name, const std::string &anchor) {
  if (anchor.empty())
    return SYMBOLS_ANCHOR_STORED;
  // The first match wins: "main" with anchor "main" is DASHED, though PROPERTY would give it too.
  for (uint8_t form : {SYMBOLS_ANCHOR_DASHED, SYMBOLS_ANCHOR_CAPS, SYMBOLS_ANCHOR_STRUCT,
                       SYMBOLS_ANCHOR_PROPERTY, SYMBOLS_ANCHOR_SIGNAL})
    if (symbols_anchor_make(name.data(), name.size(), form) == anchor)
      return form;
  return SYMBOLS_ANCHOR_STORED;
}
