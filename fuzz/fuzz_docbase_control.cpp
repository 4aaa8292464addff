/* The doc-base control file parser on any bytes: it answers a record or an
 * error, never both, and a record holds what the format promises: a
 * one-word key, a title on one line, and for every format its globs (and
 * an index for HTML), all of it UTF-8. */
#include <cstring>
#include <memory>

#include "docbase_control.h"
#include "fuzz_input.h"

namespace {

bool fuzz_one_word(const char *text) {
  if (text == nullptr || *text == '\0')
    return false;
  for (const char *c = text; *c != '\0'; c++)
    if (g_ascii_isspace(*c))
      return false;
  return true;
}

bool fuzz_utf8(const char *text) {
  return text == nullptr || g_utf8_validate(text, -1, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* A heap copy exactly as long as the input, so that a read past it is caught. */
  std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
  if (size > 0)
    memcpy(text.get(), data, size);
  GError *error = nullptr;
  DocbaseControl *control = docbase_control_parse(text.get(), size, &error);
  FUZZ_CHECK((control == nullptr) != (error == nullptr));
  if (control == nullptr) {
    FUZZ_CHECK(error->domain == DOCBASE_ERROR && error->message != nullptr);
    g_error_free(error);
    return 0;
  }
  FUZZ_CHECK(fuzz_one_word(control->document));
  FUZZ_CHECK(control->title != nullptr && *control->title != '\0' &&
             strchr(control->title, '\n') == nullptr);
  for (const char *field : {control->document, control->title, control->section, control->abstract})
    FUZZ_CHECK(fuzz_utf8(field));
  for (guint i = 0; i < control->formats->len; i++) {
    auto *format = static_cast<DocbaseFormat *>(g_ptr_array_index(control->formats, i));
    FUZZ_CHECK(format->format != nullptr && *format->format != '\0');
    FUZZ_CHECK(format->files != nullptr && format->files[0] != nullptr);
    for (char **glob = format->files; *glob != nullptr; glob++)
      FUZZ_CHECK(fuzz_one_word(*glob) && fuzz_utf8(*glob));
    if (g_ascii_strcasecmp(format->format, "html") == 0)
      FUZZ_CHECK(format->index != nullptr);
  }
  const DocbaseFormat *html = docbase_control_html(control);
  FUZZ_CHECK(html == nullptr || g_ascii_strcasecmp(html->format, "html") == 0);
  docbase_control_free(control);
  return 0;
}
