/* The input stream: a file stream, through the manual layer's decoder of
 * the compression its first bytes say, counted against a cap. */
#include "input.h"

#include <algorithm>
#include <cstring>

#include <gio/gio.h>

#include "man_decompress.h"

namespace {

/* The compression a file's first bytes say. */
ManCompression input_compression(const guchar *magic, gsize got) {
  static const struct {
    ManCompression compression;
    const char *bytes;
    gsize length;
  } INPUT_MAGIC[] = {
      {MAN_COMPRESSION_GZIP, "\x1f\x8b", 2},
      {MAN_COMPRESSION_BZIP2, "BZh", 3},
      {MAN_COMPRESSION_XZ,
       "\xfd"
       "7zXZ",
       5},
      {MAN_COMPRESSION_ZSTD, "\x28\xb5\x2f\xfd", 4},
  };
  // A file shorter than a signature cannot match it, so an empty file (got 0) falls through to no
  // compression.
  for (const auto &m : INPUT_MAGIC)
    if (got >= m.length && memcmp(magic, m.bytes, m.length) == 0)
      return m.compression;
  return MAN_COMPRESSION_NONE;
}

} // namespace

// read counts the bytes handed out after decompression and never passes cap; capped turns true
// only once a byte beyond cap was really seen.
struct _SymbolsInput {
  GInputStream *stream = nullptr;
  size_t cap = 0;
  size_t read = 0;
  bool capped = false;
};

SymbolsInput *symbols_input_open(const char *path, size_t cap, GError **error) {
  g_autoptr(GFile) file = g_file_new_for_path(path);
  g_autoptr(GFileInputStream) raw = g_file_read(file, nullptr, error);
  if (raw == nullptr)
    return nullptr;
  guchar magic[6] = {0};
  gsize got = 0;
  // A file under six bytes still succeeds here, with got telling how many came. The seek back to 0
  // lets the decoder, or the plain reader, see the signature bytes again.
  if (!g_input_stream_read_all(G_INPUT_STREAM(raw), magic, sizeof magic, &got, nullptr, error) ||
      !g_seekable_seek(G_SEEKABLE(raw), 0, G_SEEK_SET, nullptr, error))
    return nullptr;
  auto *input = new SymbolsInput();
  input->cap = cap;
  g_autoptr(GConverter) decoder = man_decompressor_new(input_compression(magic, got));
  if (decoder != nullptr) {
    // The converter stream holds its own references to raw and decoder, so the automatic release
    // of both on return does not end them.
    input->stream = g_converter_input_stream_new(G_INPUT_STREAM(raw), decoder);
  } else {
    input->stream = G_INPUT_STREAM(g_steal_pointer(&raw));
  }
  return input;
}

gssize symbols_input_read(SymbolsInput *input, void *buffer, size_t size, GError **error) {
  if (input->read >= input->cap) {
    /* One byte more tells a file of exactly cap bytes from a longer one. */
    char probe;
    if (!input->capped && g_input_stream_read(input->stream, &probe, 1, nullptr, nullptr) > 0)
      input->capped = true;
    return 0;
  }
  // Clipping keeps read within cap: with cap 100 and 90 bytes read, a request for 64 becomes 10.
  size = std::min(size, input->cap - input->read);
  gssize n = g_input_stream_read(input->stream, buffer, size, nullptr, error);
  if (n > 0)
    input->read += size_t(n);
  return n;
}

bool symbols_input_capped(const SymbolsInput *input) {
  return input->capped;
}

void symbols_input_close(SymbolsInput *input) {
  if (input == nullptr)
    return;
  g_clear_object(&input->stream);
  delete input;
}

// On failure *out keeps the bytes read before the error. The loop must run until a call returns 0,
// because the probe that sets the capped flag happens only in the call after the cap was reached.
int symbols_input_slurp(const char *path, size_t cap, std::string *out, bool *capped,
                        GError **error) {
  out->clear();
  *capped = false;
  SymbolsInput *input = symbols_input_open(path, cap, error);
  if (input == nullptr)
    return -1;
  char buffer[65536];
  gssize n;
  while ((n = symbols_input_read(input, buffer, sizeof buffer, error)) > 0)
    out->append(buffer, size_t(n));
  *capped = symbols_input_capped(input);
  symbols_input_close(input);
  return n < 0 ? -1 : 0;
}
