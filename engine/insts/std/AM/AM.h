// Ring modulator: one input channel times a modulating oscillator; its
// p-fields are declared in AM.cpp. A modulator frequency of 0 at the start
// takes the curve in legacy slot 3 instead. The amplitude is p3 times the
// slot-1 envelope when there is one.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class AM : public StdInstrument {
public:
    AM();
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
