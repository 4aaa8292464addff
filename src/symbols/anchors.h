/* Anchors that follow from names: gtk-doc derives the fragment of most
 * keywords from the name ("gtk_widget_show" links to "#gtk-widget-show"),
 * so the index keeps a form code for them in place of the text. */
#ifndef HINTOR_SYMBOLS_ANCHORS_H
#define HINTOR_SYMBOLS_ANCHORS_H

#include <cstddef>
#include <cstdint>
#include <string>

/* The SYMBOLS_ANCHOR_* form by which anchor follows from name, or
 * SYMBOLS_ANCHOR_STORED when none does (also for an empty anchor). */
uint8_t symbols_anchor_form(const std::string &name, const std::string &anchor);

/* The anchor of the given form for a name of len bytes. */
std::string symbols_anchor_make(const char *name, size_t len, uint8_t form);

#endif
