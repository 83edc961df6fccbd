// Spectral filters a phase-vocoder note may apply to each analysed frame,
// and the process-wide registry `set_filter` chooses from. No filter is
// registered in this build, so every slot reports empty.
#pragma once

#include "RefCounted.h"
#include "instfuncs.h"

class PVFilter : public RefCounted {
public:
    // channel: (amplitude, frequency in Hz) for bins 0..N2, changed in place.
    virtual void run(float *channel, int N2) = 0;

protected:
    ~PVFilter() override = default;
};

typedef PVFilter *(*PVFilterCtor)();

// Stores the current slot's new filter in *out (null when the slot is
// empty); returns 1.
int GetFilter(PVFilter **out);

// The score function set_filter(slot) (in instfuncs.h) returns 1 when the
// slot holds a filter, else -1 with an error.
