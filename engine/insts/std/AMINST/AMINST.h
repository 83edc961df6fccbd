// Amplitude modulation: a carrier oscillator whose level a second
// oscillator modulates to a variable depth.
//   p0 start (s), p1 duration (s), p2 amplitude, p3 carrier frequency (Hz),
//   p4 modulator frequency (Hz), p5 pan, p6 depth 0 (carrier alone) to 1
//   (full product) (all changing; without p6 the depth is the curve in
//   legacy slot 2, else 1), p7 carrier wavetable (table p-field; else slot
//   3, else a sine), p8 modulator wavetable (else slot 4, else a sine).
// The amplitude is p2 times the slot-1 envelope when there is one.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class AMINST : public StdInstrument {
public:
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _carrier, _modulator;
    Wavetable _carrierTable, _modulatorTable;
    SlotCurve _depthCurve;
    bool _depthFromField = false;
    float _depth = 1.0f;
};

Instrument *makeAMINST();
