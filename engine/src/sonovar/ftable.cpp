// Placeholder until the legacy function tables land.
#include "ftable.h"
#include "message.h"

extern "C" double *floc(int) { return nullptr; }
extern "C" int fsize(int slot) { return die(nullptr, "You haven't allocated function %d yet!", slot); }
