// Wavetable oscillator: one interpolating oscillator with amplitude,
// frequency and pan.
//   p0 start (s), p1 duration (s), p2 amplitude (changes), p3 frequency
//   (Hz, or octave.pitch-class below 15; changes), p4 pan (changes),
//   p5 wavetable (table p-field; else legacy slot 2, else a sine).
// A fast-update instrument: with fast_update on only the amplitude moves.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class WAVETABLE : public StdInstrument {
public:
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _osc;
    Wavetable _wavetable;
    float _rawFreq = 0.0f;  // the frequency field as last applied
    float _pan = 0.0f;
};

Instrument *makeWAVETABLE();
