// Stereo reverberator: one input channel through a feedback delay network
// with early reflections, spread into two decorrelated outputs.
//   p0 output start (s), p1 input start (s), p2 input duration (s), p3 wet
//   amplitude, p4 room size (m, 1 to 300), p5 reverb time (s, 0.1 to 360),
//   p6 damping (0 to 1), p7 input bandwidth (0 to 1), p8 dry, p9 early
//   reflection and p10 tail levels (dB, -90 to 0), p11 ring-down (s),
//   p12 input channel. p3 to p10 are re-read at control rate.
#pragma once

#include "StdInstrument.h"
#include "gverbdsp.h"

class GVERB : public StdInstrument {
public:
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    ty_gverb _verb;
    FRAMETYPE _inputFrames = 0;
    float _wet = 0.0f;
    // The p-field values last applied; a value is applied (and a bad one
    // reported) only when it changes.
    double _last[11] = {};
};

Instrument *makeGVERB();
