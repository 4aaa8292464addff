/* The Open page dialog. */
#include "hintor.h"

extern "C" int hintor_open_dialog(Hintor *) { return -1; }
