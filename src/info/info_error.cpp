/* The error domain of the Info reader. */
#include "info_error.h"

G_DEFINE_QUARK(hintor - info - error - quark, info_error)
