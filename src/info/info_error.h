/* The error domain of the Info reader: every failure of finding, reading or
 * parsing a manual is one of these codes, with a message meant for the
 * user. */
#ifndef HINTOR_INFO_ERROR_H
#define HINTOR_INFO_ERROR_H

#include <glib.h>

G_BEGIN_DECLS

#define INFO_ERROR (info_error_quark())
GQuark info_error_quark(void);

typedef enum {
  INFO_ERROR_NOT_FOUND,   /* no manual of that name in the Info directories */
  INFO_ERROR_NO_NODE,     /* the manual has no node of that name */
  INFO_ERROR_BAD_ADDRESS, /* an info: address that does not parse */
  INFO_ERROR_NOT_REGULAR, /* a directory, FIFO or device where a file was expected */
  INFO_ERROR_OUTSIDE,     /* a file whose real path lies outside the Info directories */
  INFO_ERROR_TOO_LARGE,   /* a file larger than INFO_FILE_MAX_BYTES once decompressed */
  INFO_ERROR_CORRUPT,     /* compressed data that does not decode, or truncated */
  INFO_ERROR_READ,        /* the system refused to open or read the file */
  INFO_ERROR_FORMAT,      /* a file that is no Info file, or a table that is broken */
} InfoError;

G_END_DECLS

#endif
