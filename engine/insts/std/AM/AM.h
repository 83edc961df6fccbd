// Ring modulator: one input channel times a modulating oscillator.
//   p0 output start (s), p1 input start (s), p2 duration (s), p3 amplitude
//   (changes), p4 modulator frequency (Hz, changes; 0 at the start takes it
//   from the curve in legacy slot 3), p5 input channel, p6 pan (changes),
//   p7 modulator wavetable (table p-field; else slot 2, else a sine).
// The amplitude is p3 times the slot-1 envelope when there is one.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class AM : public StdInstrument {
public:
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _mod;
    Wavetable _wavetable;
    SlotCurve _freqCurve;  // slot 3, taken when p4 is 0 at the start
};

Instrument *makeAM();
