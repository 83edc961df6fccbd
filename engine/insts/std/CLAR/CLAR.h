// Clarinet-like wind model: a breath of enveloped noise drives a cubic
// nonlinearity whose output feeds back through two short delay lines. Its
// p-fields are declared in CLAR.cpp. Legacy slot 1: noise envelope, slot 2:
// output envelope (both optional, 1 when absent).
#pragma once

#include "StdInstrument.h"

class CLAR : public StdInstrument {
public:
    static constexpr int kLineLength = 500;

    CLAR();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    void render(int count);

    float _line1[kLineLength] = {};
    float _line2[kLineLength] = {};
    int _record1[3] = {};
    int _record2[3] = {};
    SlotCurve _noiseEnv, _outEnv;
    float _noiseAmp = 1.0f;  // slot 1 at the last update
    float _outAmp = 1.0f;    // slot 2 at the last update
    float _noise = 0.0f;
    int _length1 = 0, _length2 = 0;
    float _weight2 = 0.0f;
    float _state = 0.0f;  // the nonlinearity's one-pole smoothing
};

Instrument *makeCLAR();
