// Amplitude modulation: a carrier oscillator whose level a second
// oscillator modulates to a variable depth; its p-fields are declared in
// AMINST.cpp. The amplitude is p2 times the slot-1 envelope when there is
// one.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class AMINST : public StdInstrument {
public:
    AMINST();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _carrier, _modulator;
    Wavetable _carrierTable, _modulatorTable;
    SlotCurve _depthCurve;
    float _depth = 1.0f;
};

Instrument *makeAMINST();
