/* The Search tab's scope: the prefix of the entry's text read once per
 * text, what it admits of the name rows and of the page text hits, the bar
 * that shows it with a way to drop it, and whether the book on show is
 * preferred. The query functions narrow the symbols themselves. */
#ifndef HINTOR_INDEX_SEARCH_SCOPE_H
#define HINTOR_INDEX_SEARCH_SCOPE_H

#include <string>

#include <gtk/gtk.h>

#include "hintor.h"
#include "scope.h"
#include "text_searcher.h"

/* The scope of text (the entry's text), read against the window's symbol
 * index; kept until the text or the index changes. */
const SymbolsScope &search_scope_of(Hintor *hintor, const char *text);

/* Whether the scope admits a row of the index store, told by its group's
 * kind, name and section key and by the file it was found as (NULL for
 * none): every row without a scope. */
bool search_scope_admits(const SymbolsScope &scope, guint kind, const char *group_name,
                         const char *section, const char *file);
/* The same for a row of a model over the store (a page row by its group). */
bool search_scope_admits_row(const SymbolsScope &scope, GtkTreeModel *model, GtkTreeIter *iter);

/* What the bar says of a scope ("Only in gtk4", "Only manual pages of
 * section 3"); "" without one. */
std::string search_scope_label(const SymbolsScope &scope);

/* Shows the scope in force as the entry's first icon, its label as the
 * icon's tooltip, following the entry's text; Backspace at the start of the
 * text after the prefix takes the prefix out of the entry and searches
 * again. Adds the preference for the book on show to the entry's context
 * menu. */
void search_scope_indicator_new(Hintor *hintor);
/* The label of the scope the entry shows, "" for none. */
const char *search_scope_shown(Hintor *hintor);

/* The directory of the page on show, whose book's hits rank first within
 * their class, or NULL when there is none or the user turned that off in
 * the entry's context menu (g_free). */
char *search_scope_preferred_dir(Hintor *hintor);

#endif
