/* Decompression of manual sources: gzip through GLib's zlib converter, bzip2,
 * xz and zstd through their libraries' decoders wrapped as GConverters, so
 * that every page reads the same way whatever its suffix. */
#ifndef HINTOR_MAN_DECOMPRESS_H
#define HINTOR_MAN_DECOMPRESS_H

#include <gio/gio.h>

#include "man_names.h"

G_BEGIN_DECLS

/* A new decoder for the compression (g_object_unref), or NULL for
 * MAN_COMPRESSION_NONE. Its convert() reports damaged data as
 * G_IO_ERROR_INVALID_DATA and input that ends inside the compressed stream as
 * G_IO_ERROR_PARTIAL_INPUT once G_CONVERTER_INPUT_AT_END is given. */
GConverter *man_decompressor_new(ManCompression compression);

/* The whole of data decoded (g_bytes_unref), or NULL with MAN_ERROR_CORRUPT
 * for damaged or truncated data and MAN_ERROR_TOO_LARGE once the output would
 * pass limit bytes (decoding stops there). MAN_COMPRESSION_NONE copies. */
GBytes *man_decompress(ManCompression compression, const void *data, gsize size, gsize limit,
                       GError **error);

G_END_DECLS

#endif
