// Spectral filters a phase-vocoder note may apply to each analysed frame,
// and the process-wide registry `set_filter` chooses from. No filter is
// registered in this build, so every slot reports empty.
#pragma once

#include "RefCounted.h"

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

// Score function: set_filter(slot); 1 when the slot holds a filter, else -1
// with an error.
double set_filter(float *p, int n, double *pp);
