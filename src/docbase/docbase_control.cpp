/* The doc-base control file parser: stanzas of RFC 822 style fields. */
#include "docbase_control.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Defines docbase_error_quark(), which gives this parser's errors their domain.
G_DEFINE_QUARK(docbase - error - quark, docbase_error)

namespace {

// The value is raw: all that follows the colon, with continuation lines joined by "\n".
// Surrounding white space goes only when control_take reads it.
struct ControlField {
  std::string name;
  std::string value;
};

// Fields keep the file's order, and control_split lets no name in twice. A stanza it creates gets
// its first field in the same pass, so a continuation line can rely on fields.back().
struct ControlStanza {
  std::vector<ControlField> fields;
  /* The stanza's first line, for the messages about a missing field. */
  unsigned line = 0;
};

bool control_is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Newlines count as white space too, so a value that begins on a continuation line loses the "\n"
// put before it.
std::string control_trim(const std::string &text) {
  size_t begin = 0, end = text.size();
  while (begin < end && g_ascii_isspace(text[begin]))
    begin++;
  while (end > begin && g_ascii_isspace(text[end - 1]))
    end--;
  return text.substr(begin, end - begin);
}

/* A field name: printable ASCII without space or colon, as in Debian's
 * control files. */
bool control_is_name(const std::string &name) {
  if (name.empty())
    return false;
  // As unsigned char, every byte of a multi-byte UTF-8 character is 0x80 or more and fails the
  // upper bound.
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':')
      return false;
  return true;
}

// Names compare without regard to ASCII case. The pointer leads into the stanza's vector and holds
// only until a field is added.
const ControlField *control_find(const ControlStanza &stanza, const char *name) {
  for (const ControlField &field : stanza.fields)
    if (g_ascii_strcasecmp(field.name.c_str(), name) == 0)
      return &field;
  return nullptr;
}

/* The field's value, or NULL when it is missing or empty. */
char *control_take(const ControlStanza &stanza, const char *name) {
  const ControlField *field = control_find(stanza, name);
  if (field == nullptr)
    return nullptr;
  std::string value = control_trim(field->value);
  // The caller gets a copy to release with g_free, independent of the stanzas, which go when the
  // parse ends.
  return value.empty() ? nullptr : g_strndup(value.data(), value.size());
}

void control_missing(const ControlStanza &stanza, const char *name, GError **error) {
  g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_MISSING,
              /* TRANSLATORS: %u is a line number, %s a field name such as "Title". */
              _("line %u: no %s field"), stanza.line, name);
}

/* Splits the text into stanzas of fields; false with error set on a line
 * that is no field, continuation, comment or blank line. */
bool control_split(const char *text, gsize length, std::vector<ControlStanza> *stanzas,
                   GError **error) {
  // True while a stanza is being filled. A blank line clears it and the next field starts a new
  // stanza, so several blank lines in a row make no empty stanza.
  bool open = false;
  unsigned number = 0;
  for (gsize start = 0; start < length;) {
    const char *end = static_cast<const char *>(memchr(text + start, '\n', length - start));
    gsize stop = end != nullptr ? static_cast<gsize>(end - text) : length;
    std::string line(text + start, stop - start);
    // The step past the newline also ends the loop. For "A: 1\nB: 2", 9 bytes long, start goes
    // from 0 to 5; the second line has no newline, so stop is 9 and start becomes 10.
    start = stop + 1;
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();

    // This test comes before the one for continuations, so a line of only spaces ends the stanza
    // instead of extending a value.
    if (control_trim(line).empty()) {
      open = false;
      continue;
    }
    // A comment leaves the stanza open, so it may stand between a field and its continuation
    // lines. Only a "#" in the first column counts; after a blank it is part of the value.
    if (line[0] == '#')
      continue;
    if (control_is_blank(line[0])) {
      // This also protects the back() calls below, which need a stanza with a field in it.
      if (!open) {
        g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_SYNTAX,
                    _("line %u: a continuation line with no field before it"), number);
        return false;
      }
      /* " ." stands for an empty line of the value. */
      std::string rest = line.substr(1);
      // Only the first blank is removed, so deeper indentation stays in the value.
      std::string value = control_trim(rest) == "." ? std::string() : rest;
      stanzas->back().fields.back().value += "\n" + value;
      continue;
    }

    // The first colon divides the line, so "Index: a:b" keeps "a:b" whole. A line without a colon
    // gets an empty name, which control_is_name refuses.
    size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
    while (!name.empty() && control_is_blank(name.back()))
      name.pop_back();
    if (!control_is_name(name)) {
      g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_SYNTAX, _("line %u: not a field"), number);
      return false;
    }
    if (!open) {
      stanzas->emplace_back();
      stanzas->back().line = number;
      open = true;
    }
    // Taken only after emplace_back, which may move the stanzas and would leave an earlier
    // reference dangling.
    ControlStanza &stanza = stanzas->back();
    // Since the search ignores case, "title" after "Title" is an error as well.
    if (control_find(stanza, name.c_str()) != nullptr) {
      g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_SYNTAX,
                  /* TRANSLATORS: %u is a line number, %s a field name. */
                  _("line %u: a second %s field"), number, name.c_str());
      return false;
    }
    stanza.fields.push_back({name, line.substr(colon + 1)});
  }
  return true;
}

// The value is trimmed already, so any white space found lies between words, including the "\n" of
// a continuation line.
bool control_one_word(const char *text) {
  for (const char *c = text; *c != '\0'; c++)
    if (g_ascii_isspace(*c))
      return false;
  return true;
}

// Also releases a record that a failed parse left half filled, as g_free and g_strfreev both
// accept NULL.
void control_format_free(gpointer data) {
  auto *format = static_cast<DocbaseFormat *>(data);
  g_free(format->format);
  g_free(format->index);
  g_strfreev(format->files);
  g_free(format);
}

} // namespace

extern "C" void docbase_control_free(DocbaseControl *control) {
  if (control == nullptr)
    return;
  g_free(control->document);
  g_free(control->title);
  g_free(control->section);
  g_free(control->abstract);
  g_ptr_array_unref(control->formats);
  g_free(control);
}

// The first stanza describes the document and each later one a format. The first error ends the
// parse: the result is NULL and the partly built record is released.
extern "C" DocbaseControl *docbase_control_parse(const char *text, gsize length, GError **error) {
  // With a length given, a NUL byte inside the text fails this check too, so the C string calls
  // further on cannot stop short.
  if (!g_utf8_validate(text, static_cast<gssize>(length), nullptr)) {
    g_set_error_literal(error, DOCBASE_ERROR, DOCBASE_ERROR_ENCODING, _("not UTF-8 text"));
    return nullptr;
  }
  std::vector<ControlStanza> stanzas;
  if (!control_split(text, length, &stanzas, error))
    return nullptr;
  if (stanzas.empty()) {
    ControlStanza none;
    none.line = 1;
    control_missing(none, "Document", error);
    return nullptr;
  }

  g_autoptr(DocbaseControl) control = g_new0(DocbaseControl, 1);
  // Set before any return can release the record, because docbase_control_free unrefs the array
  // without a test for NULL.
  control->formats = g_ptr_array_new_with_free_func(control_format_free);
  const ControlStanza &main = stanzas[0];
  control->document = control_take(main, "Document");
  if (control->document == nullptr) {
    control_missing(main, "Document", error);
    return nullptr;
  }
  if (!control_one_word(control->document)) {
    g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_SYNTAX,
                _("line %u: the Document field is not one word"), main.line);
    return nullptr;
  }
  control->title = control_take(main, "Title");
  if (control->title == nullptr) {
    control_missing(main, "Title", error);
    return nullptr;
  }
  // A title folded over several lines becomes one line; the abstract keeps its line breaks.
  g_strdelimit(control->title, "\n", ' ');
  control->section = control_take(main, "Section");
  control->abstract = control_take(main, "Abstract");

  // A document with no format stanza is accepted, with an empty array.
  for (size_t i = 1; i < stanzas.size(); i++) {
    const ControlStanza &stanza = stanzas[i];
    auto *format = g_new0(DocbaseFormat, 1);
    // Added before it is filled, so that an early return releases it along with the array.
    g_ptr_array_add(control->formats, format);
    format->format = control_take(stanza, "Format");
    if (format->format == nullptr) {
      control_missing(stanza, "Format", error);
      return nullptr;
    }
    format->index = control_take(stanza, "Index");
    g_autofree char *files = control_take(stanza, "Files");
    if (files != nullptr) {
      // With every separator turned into a space, one split is enough. The vertical tab is listed
      // by itself because g_ascii_isspace does not count it, so control_take would leave it in.
      g_strdelimit(files, "\t\n\r\v\f", ' ');
      g_auto(GStrv) words = g_strsplit(files, " ", -1);
      GPtrArray *globs = g_ptr_array_new();
      for (char **word = words; *word != nullptr; word++)
        if (**word != '\0')
          g_ptr_array_add(globs, g_strdup(*word));
      /* A value of only white space names no file: as if there were none. */
      bool none = globs->len == 0;
      // Ends the vector for g_strfreev. It is added after the emptiness test, which would
      // otherwise count it as an entry.
      g_ptr_array_add(globs, nullptr);
      format->files = reinterpret_cast<char **>(g_ptr_array_free(globs, FALSE));
      if (none)
        g_clear_pointer(&format->files, g_strfreev);
    }
    if (format->files == nullptr) {
      control_missing(stanza, "Files", error);
      return nullptr;
    }
    // Files is required of every format, Index only of HTML.
    if (format->index == nullptr && g_ascii_strcasecmp(format->format, "html") == 0) {
      control_missing(stanza, "Index", error);
      return nullptr;
    }
  }
  return static_cast<DocbaseControl *>(g_steal_pointer(&control));
}

extern "C" DocbaseControl *docbase_control_read(const char *path, GError **error) {
  /* O_NONBLOCK so that a pipe without a writer cannot hold the reader. */
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int saved = errno;
    g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_READ, "%s: %s", path, g_strerror(saved));
    return nullptr;
  }
  struct stat info;
  // Testing the open descriptor and not the path makes sure that the file checked is the one read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_NOT_REGULAR, "%s: %s", path,
                _("not a regular file"));
    return nullptr;
  }

  /* One byte more than allowed tells a file that grew past the limit. */
  std::string text(DOCBASE_MAX_FILE_BYTES + 1, '\0');
  gsize length = 0;
  while (length < text.size()) {
    // A read may return less than asked for, so the loop goes on until the end of the file or a
    // full buffer.
    ssize_t got = read(fd, &text[length], text.size() - length);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      int saved = errno;
      close(fd);
      g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_READ, "%s: %s", path, g_strerror(saved));
      return nullptr;
    }
    if (got == 0)
      break;
    length += static_cast<gsize>(got);
  }
  close(fd);
  // A file of exactly the limit passes; only one that filled the extra byte is refused.
  if (length > DOCBASE_MAX_FILE_BYTES) {
    g_set_error(error, DOCBASE_ERROR, DOCBASE_ERROR_TOO_LARGE,
                /* TRANSLATORS: %s is a file path, %u a size limit. */
                _("%s: larger than %u bytes"), path, DOCBASE_MAX_FILE_BYTES);
    return nullptr;
  }

  // Passes the bytes read and not the buffer's size, since the zero bytes after them would fail
  // the UTF-8 check.
  DocbaseControl *control = docbase_control_parse(text.data(), length, error);
  if (control == nullptr)
    g_prefix_error(error, "%s: ", path);
  return control;
}

// The first HTML format wins if there are several. The result belongs to the control record and
// must not be used after that is freed.
extern "C" const DocbaseFormat *docbase_control_html(const DocbaseControl *control) {
  for (guint i = 0; i < control->formats->len; i++) {
    auto *format = static_cast<const DocbaseFormat *>(g_ptr_array_index(control->formats, i));
    if (g_ascii_strcasecmp(format->format, "html") == 0)
      return format;
  }
  return nullptr;
}
