/* The error domain of the manual-source library. */
#include "man_error.h"

G_DEFINE_QUARK(hintor - man - error - quark, man_error)
