// Legacy function-table slots for the unit-generator tests: a test installs
// its own table in a slot with stub_table(); empty slots behave like the
// engine's (null table, fatal message, length -1).
#include "ftable.h"
#include "ftable_stub.h"

#include "message.h"

namespace {
constexpr int kSlots = 16;
double *gTables[kSlots];
int gSizes[kSlots];
}  // namespace

void stub_table(int slot, double *table, int size) {
    gTables[slot] = table;
    gSizes[slot] = size;
}

extern "C" double *floc(int slot) { return (slot >= 0 && slot < kSlots) ? gTables[slot] : nullptr; }

extern "C" int fsize(int slot) {
    if (slot >= 0 && slot < kSlots && gTables[slot] != nullptr) return gSizes[slot];
    return die(nullptr, "You haven't allocated function %d yet!", slot);
}
