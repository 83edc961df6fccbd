// Two-oscillator frequency modulation whose index moves between two
// bounds along a guide curve; its p-fields are declared in FMINST.cpp.
// A fast-update instrument: with fast_update on only the amplitude and the
// guide curve move.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class FMINST : public StdInstrument {
public:
    FMINST();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _carrier, _modulator;
    Wavetable _wavetable;
    SlotCurve _guide;
    float _rawCarFreq = 0.0f, _carFreq = 0.0f;
    float _rawModFreq = 0.0f, _modFreq = 0.0f;
    float _minIndex = 0.0f, _indexSpan = 0.0f;  // fast update
    float _startGuide = 0.0f;                   // fast update with a guide field
    float _deviation = 0.0f;                    // Hz
};

Instrument *makeFMINST();
