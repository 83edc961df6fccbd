// Tuning and scale score functions, in the legacy calling form: a pitch as
// octave.degree in, Hz out, relative to a reference the score may move.
#pragma once

#include "instfuncs.h"
