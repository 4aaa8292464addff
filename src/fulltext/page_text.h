/* The text of a page for the full-text index: HTML through libxml2's HTML
 * parser, or plain text such as mandoc's terminal output. */
#ifndef HINTOR_FULLTEXT_PAGE_TEXT_H
#define HINTOR_FULLTEXT_PAGE_TEXT_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a page's file is turned into text. */
typedef enum {
  FULLTEXT_FORMAT_HTML = 0,   /* the file is HTML */
  FULLTEXT_FORMAT_TEXT = 1,   /* the file is plain text */
  FULLTEXT_FORMAT_READER = 2, /* the indexer's reader function makes plain text of the file */
} FulltextFormat;

/* No more of a file is read; the rest of a larger page is not indexed. */
#define FULLTEXT_MAX_READ_BYTES (16u << 20)
/* No more text is kept of one page, cut at a character boundary. */
#define FULLTEXT_MAX_TEXT_BYTES (2u << 20)
/* No more of a title is kept. */
#define FULLTEXT_MAX_TITLE_BYTES 300u

/* The text of one page. Both strings are valid UTF-8 with runs of white
 * space folded into one space, owned by the record and freed by
 * fulltext_text_clear. */
typedef struct {
  char *title;      /* the page's <title>, else its first heading; "" when it has none */
  char *body;       /* the text shown on the page, scripts and styles left out */
  gboolean skipped; /* TRUE when the input is not text (binary): title and body are "" */
} FulltextText;

/* Extracts the text of an HTML document of length bytes (read up to
 * FULLTEXT_MAX_READ_BYTES). Its encoding comes from its byte order mark or
 * <meta> charset; bytes that are not UTF-8 in a page that names none are
 * read as ISO-8859-1. Fills text, which the caller clears; answers 0. */
int fulltext_text_from_html(const char *data, gsize length, FulltextText *text);

/* Extracts plain text, such as `mandoc -Tutf8` output: backspace
 * overstrikes (bold, underline) keep the character shown, other control
 * characters become spaces, input that is not UTF-8 is read as ISO-8859-1.
 * The title stays "". Fills text, which the caller clears; answers 0. */
int fulltext_text_from_plain(const char *data, gsize length, FulltextText *text);

/* Reads at most FULLTEXT_MAX_READ_BYTES of a regular file and extracts its
 * text as format says (FULLTEXT_FORMAT_HTML or FULLTEXT_FORMAT_TEXT).
 * Answers 0, or -1 when the file cannot be opened or is not a regular file
 * (a directory, a FIFO: never waited on), with text left empty. */
int fulltext_text_from_file(const char *path, FulltextFormat format, FulltextText *text);

/* Frees the strings of text and sets them to NULL; the record itself is the
 * caller's. */
void fulltext_text_clear(FulltextText *text);

#ifdef __cplusplus
}
#endif

#endif
