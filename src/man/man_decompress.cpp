/* The decoders of compressed manual sources. */
#include "man_decompress.h"

#include <bzlib.h>
#include <climits>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <lzma.h>
#include <zstd.h>

#include "man_error.h"

// Unpacks a compressed manual source held in memory into a GBytes of bounded size. man_decompress
// gets a GConverter from man_decompressor_new, GLib's own for gzip and a ManDecompressor for the
// other formats, and calls it in a loop while it grows the output buffer. decompress_convert
// passes each call to the decoder of the object's format, which translates the library's status
// into progress, finished, or an error that tells a full buffer from missing input.
// decompress_start and decompress_stop bracket the decoder's state over creation, reset and
// finalize.
G_BEGIN_DECLS
#define MAN_TYPE_DECOMPRESSOR (man_decompressor_get_type())
G_DECLARE_FINAL_TYPE(ManDecompressor, man_decompressor, MAN, DECOMPRESSOR, GObject)
G_END_DECLS

/* One type for the three library decoders; which one runs is fixed when the
 * object is made. */
struct _ManDecompressor {
  // Must stay the first member, so that a pointer to the object is also a pointer to its GObject.
  GObject parent_instance;
  // Set by man_decompressor_new before decompress_start, which picks the decoder by it; a reset
  // keeps it.
  ManCompression compression;
  bz_stream bzip2;
  // True while the stream holds state that BZ2_bzDecompressEnd has to release. It is false after a
  // failed start, and decompress_convert then reports an error.
  bool bzip2_ready;
  lzma_stream xz;
  bool xz_ready;
  // Owned by the object; NULL stands for the not-ready state that the other two decoders keep in a
  // flag.
  ZSTD_DStream *zstd;
  bool zstd_between_frames; /* the last frame ended and no other has begun */
};

namespace {

/* xz pages are small; this bounds what a hostile header can make us allocate. */
constexpr uint64_t DECOMPRESS_XZ_MEMORY = 256u << 20;
// First size of the output buffer, 65536 bytes; man_decompress doubles it as needed and starts
// lower when the limit is lower.
constexpr gsize DECOMPRESS_CHUNK = 64 * 1024;

const char *decompress_format_name(ManCompression compression) {
  switch (compression) {
  case MAN_COMPRESSION_GZIP:
    return "gzip";
  case MAN_COMPRESSION_BZIP2:
    return "bzip2";
  case MAN_COMPRESSION_XZ:
    return "xz";
  case MAN_COMPRESSION_ZSTD:
    return "zstd";
  case MAN_COMPRESSION_NONE:
    break;
  }
  return "";
}

// Expects no live decoder, since it overwrites the fields without releasing them. A failure is not
// reported here but by the next convert.
void decompress_start(ManDecompressor *self) {
  switch (self->compression) {
  case MAN_COMPRESSION_BZIP2:
    // Zeroed allocator fields make libbzip2 use malloc and free.
    memset(&self->bzip2, 0, sizeof self->bzip2);
    self->bzip2_ready = BZ2_bzDecompressInit(&self->bzip2, 0, 0) == BZ_OK;
    break;
  case MAN_COMPRESSION_XZ:
    self->xz = LZMA_STREAM_INIT;
    // Data that needs more memory than this does not fail here but later in lzma_code, with
    // LZMA_MEMLIMIT_ERROR.
    self->xz_ready = lzma_stream_decoder(&self->xz, DECOMPRESS_XZ_MEMORY, 0) == LZMA_OK;
    break;
  case MAN_COMPRESSION_ZSTD:
    self->zstd = ZSTD_createDStream();
    if (self->zstd != nullptr)
      ZSTD_initDStream(self->zstd);
    // Before the first frame there is nothing complete, so empty input counts as cut short and not
    // as finished.
    self->zstd_between_frames = false;
    break;
  default:
    break;
  }
}

// Can run twice, or on an object that was never started: the flags are cleared after use and
// ZSTD_freeDStream accepts NULL.
void decompress_stop(ManDecompressor *self) {
  if (self->bzip2_ready)
    BZ2_bzDecompressEnd(&self->bzip2);
  self->bzip2_ready = false;
  if (self->xz_ready)
    lzma_end(&self->xz);
  self->xz_ready = false;
  ZSTD_freeDStream(self->zstd);
  self->zstd = nullptr;
}

void decompress_set_invalid(ManDecompressor *self, const char *detail, GError **error) {
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, _("not valid %s data (%s)"),
              decompress_format_name(self->compression), detail);
}

/* What a step that neither read nor wrote means: no room, or no more input. */
GConverterResult decompress_no_progress(gsize outbuf_size, GError **error) {
  // The two codes steer man_decompress: NO_SPACE makes it grow the buffer and try again, while
  // PARTIAL_INPUT ends it, as it has already offered all its input.
  if (outbuf_size == 0)
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "no room for output");
  else
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "need more input");
  return G_CONVERTER_ERROR;
}

GConverterResult decompress_bzip2(ManDecompressor *self, const void *inbuf, gsize inbuf_size,
                                  void *outbuf, gsize outbuf_size, gsize *bytes_read,
                                  gsize *bytes_written, GError **error) {
  // libbzip2 counts in unsigned, so a larger buffer is offered in part. The counts reported below
  // come from these clamped sizes, and the caller offers the rest on its next call.
  unsigned in_size = unsigned(MIN(inbuf_size, gsize(UINT_MAX)));
  unsigned out_size = unsigned(MIN(outbuf_size, gsize(UINT_MAX)));
  // next_in is not const in libbzip2's interface, though the decoder only reads through it.
  self->bzip2.next_in = static_cast<char *>(const_cast<void *>(inbuf));
  self->bzip2.avail_in = in_size;
  self->bzip2.next_out = static_cast<char *>(outbuf);
  self->bzip2.avail_out = out_size;
  int status = BZ2_bzDecompress(&self->bzip2);
  *bytes_read = in_size - self->bzip2.avail_in;
  *bytes_written = out_size - self->bzip2.avail_out;
  if (status == BZ_STREAM_END)
    return G_CONVERTER_FINISHED;
  if (status != BZ_OK) {
    decompress_set_invalid(self, status == BZ_DATA_ERROR_MAGIC ? "bad magic" : "damaged block",
                           error);
    return G_CONVERTER_ERROR;
  }
  // No progress has to be an error: a caller told CONVERTED could repeat the same call for ever.
  if (*bytes_read == 0 && *bytes_written == 0)
    return decompress_no_progress(outbuf_size, error);
  return G_CONVERTER_CONVERTED;
}

GConverterResult decompress_xz(ManDecompressor *self, const void *inbuf, gsize inbuf_size,
                               void *outbuf, gsize outbuf_size, gsize *bytes_read,
                               gsize *bytes_written, GError **error) {
  self->xz.next_in = static_cast<const uint8_t *>(inbuf);
  self->xz.avail_in = inbuf_size;
  self->xz.next_out = static_cast<uint8_t *>(outbuf);
  self->xz.avail_out = outbuf_size;
  lzma_ret status = lzma_code(&self->xz, LZMA_RUN);
  *bytes_read = inbuf_size - self->xz.avail_in;
  *bytes_written = outbuf_size - self->xz.avail_out;
  if (status == LZMA_STREAM_END)
    return G_CONVERTER_FINISHED;
  // LZMA_BUF_ERROR only says that no progress was possible and leaves the decoder usable, so it
  // goes on to the check below.
  if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
    decompress_set_invalid(self,
                           status == LZMA_FORMAT_ERROR     ? "bad header"
                           : status == LZMA_MEMLIMIT_ERROR ? "needs too much memory"
                                                           : "damaged data",
                           error);
    return G_CONVERTER_ERROR;
  }
  if (*bytes_read == 0 && *bytes_written == 0)
    return decompress_no_progress(outbuf_size, error);
  return G_CONVERTER_CONVERTED;
}

GConverterResult decompress_zstd(ManDecompressor *self, const void *inbuf, gsize inbuf_size,
                                 void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                 gsize *bytes_read, gsize *bytes_written, GError **error) {
  // Covers a frame that ended before the caller knew the input was over. Asking the decoder again
  // would return a non-zero hint for a next frame and look like cut-off input.
  if (inbuf_size == 0 && self->zstd_between_frames && (flags & G_CONVERTER_INPUT_AT_END))
    return G_CONVERTER_FINISHED;
  ZSTD_inBuffer in = {inbuf, inbuf_size, 0};
  ZSTD_outBuffer out = {outbuf, outbuf_size, 0};
  // Apart from errors, the status is non-zero while input is wanted or output is still to be
  // flushed, so all input may be read before the last output is written.
  size_t status = ZSTD_decompressStream(self->zstd, &out, &in);
  *bytes_read = in.pos;
  *bytes_written = out.pos;
  if (ZSTD_isError(status)) {
    decompress_set_invalid(self, ZSTD_getErrorName(status), error);
    return G_CONVERTER_ERROR;
  }
  /* 0 ends a frame; more frames may follow until the input ends. */
  self->zstd_between_frames = status == 0;
  // Bytes left after a frame are decoded as another frame, so frames holding "a" and "b" give
  // "ab".
  if (status == 0 && in.pos == in.size && (flags & G_CONVERTER_INPUT_AT_END))
    return G_CONVERTER_FINISHED;
  if (*bytes_read == 0 && *bytes_written == 0)
    return decompress_no_progress(outbuf_size, error);
  return G_CONVERTER_CONVERTED;
}

GConverterResult decompress_convert(GConverter *converter, const void *inbuf, gsize inbuf_size,
                                    void *outbuf, gsize outbuf_size, GConverterFlags flags,
                                    gsize *bytes_read, gsize *bytes_written, GError **error) {
  // The counts are cleared first so that the path that reaches no decoder reports nothing read or
  // written.
  ManDecompressor *self = MAN_DECOMPRESSOR(converter);
  *bytes_read = *bytes_written = 0;
  switch (self->compression) {
  case MAN_COMPRESSION_BZIP2:
    if (self->bzip2_ready)
      return decompress_bzip2(self, inbuf, inbuf_size, outbuf, outbuf_size, bytes_read,
                              bytes_written, error);
    break;
  case MAN_COMPRESSION_XZ:
    if (self->xz_ready)
      return decompress_xz(self, inbuf, inbuf_size, outbuf, outbuf_size, bytes_read, bytes_written,
                           error);
    break;
  case MAN_COMPRESSION_ZSTD:
    if (self->zstd != nullptr)
      return decompress_zstd(self, inbuf, inbuf_size, outbuf, outbuf_size, flags, bytes_read,
                             bytes_written, error);
    break;
  default:
    break;
  }
  // Reached when decompress_start failed or the format has no decoder in this type.
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "decoder not available");
  return G_CONVERTER_ERROR;
}

// Stopping first releases the old state that decompress_start would overwrite; the object can then
// decode a new stream of the same format.
void decompress_reset(GConverter *converter) {
  ManDecompressor *self = MAN_DECOMPRESSOR(converter);
  decompress_stop(self);
  decompress_start(self);
}

void decompress_converter_init(GConverterIface *iface) {
  iface->convert = decompress_convert;
  iface->reset = decompress_reset;
}

} // namespace

G_DEFINE_TYPE_WITH_CODE(ManDecompressor, man_decompressor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, decompress_converter_init))

static void man_decompressor_finalize(GObject *object) {
  decompress_stop(MAN_DECOMPRESSOR(object));
  G_OBJECT_CLASS(man_decompressor_parent_class)->finalize(object);
}

static void man_decompressor_class_init(ManDecompressorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = man_decompressor_finalize;
}

// Nothing to set: GObject zeroes the instance, so the flags are false and zstd is NULL until
// decompress_start runs.
static void man_decompressor_init(ManDecompressor *) {}

// Returns a new reference, or NULL for MAN_COMPRESSION_NONE, which man_decompress handles before
// it asks for a converter.
extern "C" GConverter *man_decompressor_new(ManCompression compression) {
  switch (compression) {
  case MAN_COMPRESSION_NONE:
    return nullptr;
  case MAN_COMPRESSION_GZIP:
    return G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  default:
    break;
  }
  auto *self = MAN_DECOMPRESSOR(g_object_new(MAN_TYPE_DECOMPRESSOR, nullptr));
  self->compression = compression;
  decompress_start(self);
  return G_CONVERTER(self);
}

// Returns a new GBytes of at most limit bytes, or NULL with MAN_ERROR_TOO_LARGE or
// MAN_ERROR_CORRUPT. Uncompressed data is held to the same limit.
extern "C" GBytes *man_decompress(ManCompression compression, const void *data, gsize size,
                                  gsize limit, GError **error) {
  if (compression == MAN_COMPRESSION_NONE) {
    if (size > limit) {
      g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("larger than %lu MiB"),
                  static_cast<unsigned long>(limit >> 20));
      return nullptr;
    }
    return g_bytes_new(data, size);
  }
  g_autoptr(GConverter) converter = man_decompressor_new(compression);
  /* One byte past the limit tells a page of exactly limit bytes from a larger one. */
  gsize capacity = MIN(DECOMPRESS_CHUNK, limit + 1);
  GByteArray *out = g_byte_array_sized_new(guint(capacity));
  g_byte_array_set_size(out, guint(capacity));
  gsize used = 0, consumed = 0;
  bool need_room = false;
  for (;;) {
    // With a limit of 100000 the capacity goes from 65536 to 100001 and then stays. A buffer that
    // is full at that last size has been refused below, so each call has at least one byte of
    // room, which g_converter_convert requires.
    if ((used == capacity || need_room) && capacity <= limit) {
      capacity = MIN(capacity * 2, limit + 1);
      g_byte_array_set_size(out, guint(capacity));
    }
    need_room = false;
    gsize read = 0, written = 0;
    // Fresh in each round, because GLib must be given an empty GError to fill; the autoptr frees
    // it when the round ends.
    g_autoptr(GError) step_error = nullptr;
    GConverterResult result = g_converter_convert(
        converter, static_cast<const guint8 *>(data) + consumed, size - consumed, out->data + used,
        capacity - used, G_CONVERTER_INPUT_AT_END, &read, &written, &step_error);
    consumed += read;
    used += written;
    // A stream that finishes with the extra byte filled is still too large and falls through to
    // the check below.
    if (result == G_CONVERTER_FINISHED && used <= limit)
      break;
    need_room = g_error_matches(step_error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
    if (used > limit || ((used == capacity || need_room) && capacity > limit)) {
      g_byte_array_unref(out);
      g_set_error(error, MAN_ERROR, MAN_ERROR_TOO_LARGE, _("larger than %lu MiB"),
                  static_cast<unsigned long>(limit >> 20));
      return nullptr;
    }
    // A decoder that only lacks room goes round again with a larger buffer.
    if (result == G_CONVERTER_ERROR && !need_room) {
      g_byte_array_unref(out);
      // All the input was on offer, so wanting more means that the data is cut short. The gzip
      // message is GLib's own and gets its wording here; decompress_set_invalid has already worded
      // those of the other formats.
      if (g_error_matches(step_error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
        g_set_error(error, MAN_ERROR, MAN_ERROR_CORRUPT, _("the %s data ends early"),
                    decompress_format_name(compression));
      else if (compression == MAN_COMPRESSION_GZIP)
        g_set_error(error, MAN_ERROR, MAN_ERROR_CORRUPT, _("not valid %s data (%s)"), "gzip",
                    step_error->message);
      else
        g_set_error_literal(error, MAN_ERROR, MAN_ERROR_CORRUPT, step_error->message);
      return nullptr;
    }
  }
  // Drops the unused tail, so that the GBytes has the length of the text and not of the buffer.
  g_byte_array_set_size(out, guint(used));
  return g_byte_array_free_to_bytes(out);
}
