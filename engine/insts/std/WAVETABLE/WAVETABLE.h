// Wavetable oscillator: one interpolating oscillator with amplitude,
// frequency and pan; its p-fields are declared in WAVETABLE.cpp.
// A fast-update instrument: with fast_update on only the amplitude moves.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class WAVETABLE : public StdInstrument {
public:
    WAVETABLE();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _osc;
    Wavetable _wavetable;
    float _rawFreq = 0.0f;  // the frequency field as last applied
};

Instrument *makeWAVETABLE();
