// Stereo reverberator: one input channel through a feedback delay network
// with early reflections, spread into two decorrelated outputs. Its
// p-fields are declared in GVERB.cpp.
#pragma once

#include "StdInstrument.h"
#include "gverbdsp.h"

class GVERB : public StdInstrument {
public:
    GVERB();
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
