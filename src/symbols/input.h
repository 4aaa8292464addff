/* Reading an index or page file as a stream of bytes: plain, gzip, bzip2,
 * xz or zstd (told by its first bytes), with a cap on the bytes it yields. */
#ifndef HINTOR_SYMBOLS_INPUT_H
#define HINTOR_SYMBOLS_INPUT_H

#include <cstddef>
#include <string>

#include <glib.h>

typedef struct _SymbolsInput SymbolsInput;

/* Opens path for reading at most cap bytes (after decompression); NULL with
 * *error set when it cannot be opened. Close with symbols_input_close. */
SymbolsInput *symbols_input_open(const char *path, size_t cap, GError **error);
/* Reads up to size bytes into buffer: the count, 0 at the end or at the cap,
 * -1 with *error set when reading or decompressing fails. */
gssize symbols_input_read(SymbolsInput *input, void *buffer, size_t size, GError **error);
/* Whether reading stopped at the cap with more bytes left. */
bool symbols_input_capped(const SymbolsInput *input);
void symbols_input_close(SymbolsInput *input);

/* Reads the whole of path, at most cap bytes, into *out: 0, or -1 with *error
 * set. *capped tells whether the file went on past the cap. */
int symbols_input_slurp(const char *path, size_t cap, std::string *out, bool *capped,
                        GError **error);

#endif
