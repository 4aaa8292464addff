/* The doc-base control file: one document stanza and its format stanzas,
 * parsed from text or read from a file with bounded size. */
#ifndef HINTOR_DOCBASE_CONTROL_H
#define HINTOR_DOCBASE_CONTROL_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A control file larger than this is skipped. */
#define DOCBASE_MAX_FILE_BYTES 65536u

#define DOCBASE_ERROR (docbase_error_quark())
GQuark docbase_error_quark(void);

typedef enum {
  DOCBASE_ERROR_READ,        /* the file could not be opened or read */
  DOCBASE_ERROR_NOT_REGULAR, /* a directory, pipe or device: no control file */
  DOCBASE_ERROR_TOO_LARGE,   /* larger than DOCBASE_MAX_FILE_BYTES */
  DOCBASE_ERROR_ENCODING,    /* not UTF-8, or holding a NUL byte */
  DOCBASE_ERROR_SYNTAX,      /* a line that is no field, continuation or blank line */
  DOCBASE_ERROR_MISSING,     /* a required field is missing or empty */
} DocbaseError;

/* One Format stanza. */
typedef struct _DocbaseFormat {
  char *format; /* as written ("HTML", "pdf"); compare without regard to case */
  char *index;  /* the Index field, or NULL */
  char **files; /* the Files globs, split at white space; NULL-terminated, never empty */
} DocbaseFormat;

/* One control file. Everything belongs to it and goes with
 * docbase_control_free. */
typedef struct _DocbaseControl {
  char *document;     /* the Document key: one word */
  char *title;        /* the Title, its continuation lines joined by spaces */
  char *section;      /* the Section, or NULL */
  char *abstract;     /* the Abstract, lines joined by "\n" (" ." gives an empty line), or NULL */
  GPtrArray *formats; /* DocbaseFormat *, in file order, owned */
} DocbaseControl;

void docbase_control_free(DocbaseControl *control);
G_DEFINE_AUTOPTR_CLEANUP_FUNC(DocbaseControl, docbase_control_free)

/* Parses length bytes of text. Stanzas are separated by blank lines; field
 * names are compared without regard to case; a line starting with a space
 * or tab continues the field before it; a line starting with "#" is a
 * comment. The first stanza is the document (Document and Title required),
 * each further one a format (Format and Files required, and Index for
 * HTML). Answers a new record, or NULL with error set (its message names
 * the line, not the file). */
DocbaseControl *docbase_control_parse(const char *text, gsize length, GError **error);

/* Reads and parses the file at path, reading at most
 * DOCBASE_MAX_FILE_BYTES + 1 bytes and never blocking on a pipe. The
 * error's message begins with the path. */
DocbaseControl *docbase_control_read(const char *path, GError **error);

/* The first HTML format of the document, or NULL. Borrowed from control. */
const DocbaseFormat *docbase_control_html(const DocbaseControl *control);

#ifdef __cplusplus
}
#endif

#endif
