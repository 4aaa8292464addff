/* Gzip-compressed files that the tests write, as packages install them. */
#ifndef HINTOR_TEST_GZIP_FILE_H
#define HINTOR_TEST_GZIP_FILE_H

#include <functional>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

/* What write puts into the stream lands gzip-compressed in path, whose
 * directory is made first. */
inline void test_write_gzip(const std::string &path,
                            const std::function<void(GOutputStream *)> &write) {
  g_autofree char *dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0755);
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileOutputStream) raw =
      g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  g_autoptr(GZlibCompressor) zip = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1);
  g_autoptr(GOutputStream) out =
      g_converter_output_stream_new(G_OUTPUT_STREAM(raw), G_CONVERTER(zip));
  write(out);
  ASSERT_TRUE(g_output_stream_close(out, nullptr, nullptr));
}

/* Writes text gzip-compressed to path, making its directory. */
inline void test_gzip(const std::string &path, const std::string &text) {
  test_write_gzip(path, [&](GOutputStream *out) {
    ASSERT_TRUE(
        g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr));
  });
}

#endif
