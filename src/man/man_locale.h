/* The localised page directories of the user's locale, looked up the way
 * man-db does: "fr_FR.UTF-8" gives the directories "fr_FR.UTF-8", "fr_FR",
 * "fr.UTF-8" and "fr" under a manual root, best first. */
#ifndef HINTOR_MAN_LOCALE_H
#define HINTOR_MAN_LOCALE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The directory names for a locale name, best first, NULL-terminated
 * (g_strfreev; never NULL). None for NULL, "", "C", "POSIX" and "C.<codeset>",
 * which mean the untranslated pages. */
char **man_locale_names(const char *locale);

/* The locale that chooses the user's pages: the first non-empty of $LC_ALL,
 * $LC_MESSAGES and $LANG, or NULL. A pointer into the environment. */
const char *man_locale_current(void);

/* The directories root/<name>, for each name that is a directory under root,
 * in the order of names (g_strfreev; never NULL). */
char **man_locale_dirs(const char *root, const char *const *names);

#ifdef __cplusplus
}
#endif

#endif
