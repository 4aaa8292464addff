/* The lookups of the command line: hintor --query, answered without a
 * window, and hintor --search, which a running window takes or a new one
 * opens. */
#ifndef HINTOR_LOOKUP_H
#define HINTOR_LOOKUP_H

#include <string>

#include "hintor.h"
#include "query.h"

/* What a new window is to open for hintor --search. */
struct HintorLookup {
  bool search = false; /* a window is to open for the lookup */
  std::string address; /* the best hit's URL, or "" for none */
  std::string text;    /* what was looked up */
};

/* lookup_main's answer when a window is to open for the lookup. */
constexpr int LOOKUP_OPEN_WINDOW = -2;

/* The program's table of paths as the lookups read it. */
QueryRoots lookup_roots(void);

/* Looks at the first argument: -1 when it asks for no lookup; the exit
 * status when the lookup was answered here (--query, or a window took
 * --search); LOOKUP_OPEN_WINDOW, with *lookup filled, when this process is
 * to open the window. Needs no display. */
int lookup_main(int argc, char **argv, HintorLookup *lookup);

/* The new window's first page for the lookup. */
void lookup_open(Hintor *hintor, const HintorLookup *lookup);

#endif
