/* Records and string joining on the C library's allocator. */
#include "corvane.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" void *object_new(size_t size) {
  /* Zero-filled so that a record no constructor has touched yet reads as blank. */
  return calloc(1, size ? size : 1);
}

extern "C" void object_delete(void *object) {
  free(object);
}

extern "C" char *string_new_append(const char *first, ...) {
  if (first == nullptr)
    return nullptr;

  size_t length = 0;
  va_list args;
  va_start(args, first);
  for (const char *s = first; s != nullptr; s = va_arg(args, const char *)) {
    size_t n = strlen(s);
    if (length + n < length) { /* overflow */
      va_end(args);
      return nullptr;
    }
    length += n;
  }
  va_end(args);

  char *result = static_cast<char *>(malloc(length + 1));
  if (result == nullptr)
    return nullptr;
  char *end = result;
  va_start(args, first);
  for (const char *s = first; s != nullptr; s = va_arg(args, const char *)) {
    size_t n = strlen(s);
    memcpy(end, s, n);
    end += n;
  }
  va_end(args);
  *end = '\0';
  return result;
}

extern "C" void string_delete(char *string) {
  free(string);
}
