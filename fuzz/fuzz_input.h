/* Cuts a fuzz input into C strings at its NUL bytes, so that every other
 * byte value reaches the rule under test. Each string gets a heap block of
 * its own, exactly as long as it is, so that a read past its NUL is caught. */
#ifndef HINTOR_FUZZ_INPUT_H
#define HINTOR_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class FuzzStrings {
public:
  /* The first count pieces of the input split at each NUL ("a\0" gives "a"
   * and ""); a piece that the input lacks is null, so that the rules'
   * null-argument paths are fuzzed too. */
  FuzzStrings(const uint8_t *data, size_t size, size_t count) {
    size_t start = 0;
    while (pieces_.size() < count && start <= size) {
      const void *nul = memchr(data + start, '\0', size - start);
      size_t end = nul != nullptr ? static_cast<const uint8_t *>(nul) - data : size;
      std::unique_ptr<char[]> piece(new char[end - start + 1]);
      memcpy(piece.get(), data + start, end - start);
      piece[end - start] = '\0';
      pieces_.push_back(std::move(piece));
      start = end + 1;
    }
  }

  const char *get(size_t i) const { return i < pieces_.size() ? pieces_[i].get() : nullptr; }

private:
  std::vector<std::unique_ptr<char[]>> pieces_;
};

/* Stops the run with the failed invariant and the input that broke it. */
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);            \
      abort();                                                                                     \
    }                                                                                              \
  } while (0)

#endif
