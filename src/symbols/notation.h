/* What a developer types into a search box, read for its notation: manual
 * pages as "printf(3)", "printf 3", "man:printf" and "man:printf(3)", C
 * names as "gtk_widget_show()" or "struct GtkWidget", and gi-docgen's
 * dotted names, "Gtk.Widget.show" or "Widget.show", for the C symbol the
 * book gives. Anything else is searched as it stands ("std::vector"). */
#ifndef HINTOR_SYMBOLS_NOTATION_H
#define HINTOR_SYMBOLS_NOTATION_H

#include <string>
#include <vector>

#include "index.h"
#include "scope.h"
#include "search.h"

struct SymbolsQuery {
  std::string text;    /* what names are matched against */
  unsigned classes;    /* SYMBOLS_CLASS_* that the notation leaves */
  std::string section; /* the manual section the hits come from, or "" */
  std::string dotted;  /* a dotted name whose aliases come first, or "" */
  SymbolsScope scope;  /* the scope typed before the text, if any */
};

/* Reads typed for its scope (scope.h) and then the text after it for its
 * notation, among the given classes and those the scope leaves; a section
 * key is taken as one only where the index holds its pages, or where it is
 * written in parentheses and begins with a digit. */
SymbolsQuery symbols_query_read(const SymbolsIndex *index, const char *typed, unsigned classes);

/* The C name a dotted name stands for, by GObject's naming: "Gtk.Widget.show"
 * as "gtk_widget_show", "Widget.show" as "widget_show", "Gtk.ListBox" as
 * "GtkListBox", "Gtk.Widget:visible" as "GtkWidget:visible"; "" for a text
 * that is no dotted name. */
std::string symbols_query_c_name(const std::string &dotted);

/* The best hits of what the user typed, as symbols_search_run_books gives
 * them for the query's text, classes and section, after the entries that
 * its dotted name is an alias of (as exact hits); each entry once. */
size_t symbols_query_run(SymbolsSearch *search, const SymbolsIndex *index, const char *typed,
                         unsigned classes, const char *preferred_dir, SymbolsHit *hits,
                         size_t max_hits);

#endif
