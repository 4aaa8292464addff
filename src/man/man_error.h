/* The error domain of the manual-source library: every failure of finding,
 * reading or rendering a page is reported as one of these codes, with a
 * message meant for the user. */
#ifndef HINTOR_MAN_ERROR_H
#define HINTOR_MAN_ERROR_H

#include <glib.h>

G_BEGIN_DECLS

#define MAN_ERROR (man_error_quark())
GQuark man_error_quark(void);

typedef enum {
  MAN_ERROR_NOT_FOUND,   /* no source for the page, or a .so stub names a missing file */
  MAN_ERROR_BAD_ADDRESS, /* a man: address that does not parse */
  MAN_ERROR_NOT_REGULAR, /* a directory, FIFO, device or socket where a page was expected */
  MAN_ERROR_OUTSIDE,     /* a link or stub that leads out of the manual tree */
  MAN_ERROR_LOOP,        /* more links and stubs than MAN_SOURCE_MAX_HOPS */
  MAN_ERROR_TOO_LARGE,   /* more than MAN_SOURCE_MAX_BYTES once decompressed */
  MAN_ERROR_CORRUPT,     /* compressed data that does not decode, truncated data */
  MAN_ERROR_READ,        /* the system refused to open or read the file */
  MAN_ERROR_NO_MANDOC,   /* the mandoc program is not installed */
  MAN_ERROR_TIMEOUT,     /* mandoc ran longer than its time bound and was stopped */
  MAN_ERROR_MANDOC,      /* mandoc failed; the message holds its own error text */
  MAN_ERROR_REFUSED,     /* an address naming a root or file, which only the program may */
} ManError;

G_END_DECLS

#endif
