/* The find bar under the page view. */
#include "hintor.h"

#include "ghtml/ghtml.h"

extern "C" void hintor_find_bar_show(Hintor *) {}
extern "C" void hintor_on_find(Hintor *) {}
extern "C" void hintor_on_find_clear(Hintor *) {}
extern "C" void hintor_on_find_close(Hintor *) {}
extern "C" void tarvel_find(Hintor *, const char *) {}
