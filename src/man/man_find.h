/* Finds the source file of a manual page: in one given manual root, or by
 * probing a list of roots, each after its localised directories. */
#ifndef HINTOR_MAN_FIND_H
#define HINTOR_MAN_FIND_H

#ifdef __cplusplus
extern "C" {
#endif

/* The sections tried, in this order, for a page asked for with no section. */
extern const char *const MAN_FIND_SECTIONS[];

/* The source of page in section (g_free), or NULL when there is none.
 *
 * With a root, only that root is looked in. With no root, each entry of roots
 * (NULL-terminated) is looked in, in order, each first under its localised
 * directories for locale_names (see man_locale_names; NULL for none). A place
 * is looked in through its section directories: man<section> first, then the
 * same name in other case (MAN1), and for a section of more than one
 * character the directories of its first one (Foo::Bar.3pm.gz in man3 for
 * section 3pm).
 *
 * The first readable file wins: first <page>.<section> with any compression
 * suffix (none, .gz, .bz2, .xz, .zst) in every place in turn, and only then a
 * file whose extension only begins with the section (SSL_read.3ssl.gz for
 * section 3, the smallest such name in the first place that has one). A NULL
 * section tries MAN_FIND_SECTIONS in turn. A page or section that is empty or
 * holds "/" finds nothing. Reads directories: call it off the main loop when
 * the roots are large. */
char *man_source_find(const char *section, const char *page, const char *root,
                      const char *const *roots, const char *const *locale_names);

#ifdef __cplusplus
}
#endif

#endif
