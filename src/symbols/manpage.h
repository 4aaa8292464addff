/* The one-line description of a manual page, its NAME section ("ls - list
 * directory contents"), read from an HTML rendering or from a roff source. */
#ifndef HINTOR_SYMBOLS_MANPAGE_H
#define HINTOR_SYMBOLS_MANPAGE_H

#include <string>

/* The most bytes of a page that are read to find its NAME section. */
constexpr size_t SYMBOLS_PAGE_MAX_BYTES = size_t(4) << 20;

/* The NAME line of the HTML page at path (plain or gzip; on any thread once
 * xmlInitParser has run on one, as symbols_loader_start does), parsed with
 * libxml2's HTML parser up to the end of that section: the text under the
 * heading "NAME", or under one of the first headings when its text holds
 * a " - " between names and description (pages in other languages). ""
 * when the page has none or cannot be read. */
std::string symbols_manpage_html_line(const char *path);

/* The NAME line of the roff source at path (plain or compressed as the
 * manual layer reads them; man(7) .SH NAME or mdoc(7) .Sh NAME with .Nm and
 * .Nd). "" when it has none, cannot be read, or only includes another page
 * (.so). */
std::string symbols_manpage_roff_line(const char *path);

/* The same for roff source text in memory. */
std::string symbols_manpage_roff_text(const std::string &text);

/* White space runs as one space, trimmed, and a dash between names and
 * description as " - ". */
std::string symbols_manpage_tidy(const std::string &text);

#endif
