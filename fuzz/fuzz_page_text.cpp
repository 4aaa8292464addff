/* Page text extraction on any bytes, as HTML or as plain text: the title and
 * the text are valid UTF-8 within their caps, white space folded, no control
 * characters, and a page taken for binary gives nothing. */
#include "fuzz_input.h"
#include "page_text.h"

#include <glib.h>

namespace {

void fuzz_check_text(const char *text, size_t cap) {
  FUZZ_CHECK(text != nullptr);
  size_t length = strlen(text);
  FUZZ_CHECK(length <= cap);
  FUZZ_CHECK(g_utf8_validate(text, static_cast<gssize>(length), nullptr));
  if (length > 0)
    FUZZ_CHECK(text[0] != ' ' && text[length - 1] != ' ');
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7f);
    FUZZ_CHECK(!(c == ' ' && text[i + 1] == ' '));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  /* The first byte picks the parser; the rest is the page. */
  bool html = data[0] % 2 == 0;
  std::unique_ptr<char[]> page(new char[size - 1]);
  memcpy(page.get(), data + 1, size - 1);
  FulltextText text;
  if (html)
    FUZZ_CHECK(fulltext_text_from_html(page.get(), size - 1, &text) == 0);
  else
    FUZZ_CHECK(fulltext_text_from_plain(page.get(), size - 1, &text) == 0);
  fuzz_check_text(text.title, FULLTEXT_MAX_TITLE_BYTES);
  fuzz_check_text(text.body, FULLTEXT_MAX_TEXT_BYTES);
  if (text.skipped)
    FUZZ_CHECK(text.title[0] == '\0' && text.body[0] == '\0');
  if (!html)
    FUZZ_CHECK(text.title[0] == '\0');
  fulltext_text_clear(&text);
  FUZZ_CHECK(text.title == nullptr && text.body == nullptr);
  return 0;
}
