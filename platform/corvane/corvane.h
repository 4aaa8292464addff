/* Records and string joining: the small base layer the program allocates its
 * records and joins its API book paths with. What it hands out is released
 * with its own functions, never with free() or g_free(). */
#ifndef CORVANE_H
#define CORVANE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new zero-filled block of at least size bytes, or NULL when memory is
 * exhausted; the caller releases it with object_delete. */
void *object_new(size_t size);
/* Releases a block from object_new; NULL is accepted. */
void object_delete(void *object);

/* Joins the NULL-terminated list of strings, in order, into a new string that
 * the caller releases with string_delete; NULL on failure. */
char *string_new_append(const char *first, ...) __attribute__((sentinel));
/* Releases a string from string_new_append; NULL is accepted. */
void string_delete(char *string);

#ifdef __cplusplus
}

#include <memory>

/* Owns a string from string_new_append and releases it with string_delete. */
struct StringDeleter {
  void operator()(char *string) const { string_delete(string); }
};
using StringOwner = std::unique_ptr<char, StringDeleter>;

/* Takes a string from string_new_append (NULL included) into an owner. */
inline StringOwner string_adopt(char *string) {
  return StringOwner(string);
}
#endif

#endif
