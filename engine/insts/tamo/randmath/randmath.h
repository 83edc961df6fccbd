// Random and mapping score functions, in the legacy calling form: the
// call's numbers as floats and as doubles, with their count.
#pragma once

#include "instfuncs.h"
