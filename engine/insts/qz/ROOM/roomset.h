// The room that roomset computes and every later ROOM note plays: 13 taps
// (12 scattered reflections, then the direct path), process-wide. Written by
// roomset on the parsing thread, read by ROOM's init on the same thread.
#pragma once

#include "instfuncs.h"

namespace room {

constexpr int kTaps = 13;

struct Setup {
    bool ready = false;      // roomset has run (never cleared)
    float delay[kTaps];      // seconds after the direct path
    float amplitude[kTaps];  // the 13 sum to 1
    float location[kTaps];   // 0 .. 1: the share sent to output channel 1
};

Setup &setup();

}  // namespace room
