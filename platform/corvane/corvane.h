/* Records and string joining: the small base layer the program allocates its
 * records and joins its page paths with. */
#ifndef CORVANE_H
#define CORVANE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new zero-filled block of at least size bytes, or NULL when memory is exhausted. */
void *object_new(size_t size);
/* Releases a block from object_new; NULL is accepted. */
void object_delete(void *object);

/* Joins the NULL-terminated list of strings, in order, into a new string; NULL on failure. */
char *string_new_append(const char *first, ...) __attribute__((sentinel));
/* Releases a string from string_new_append; NULL is accepted. */
void string_delete(char *string);

#ifdef __cplusplus
}
#endif

#endif
