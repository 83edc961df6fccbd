// PULSE: a train of unit impulses through the resonator bank.
#pragma once

#include "IIRBank.h"

class PULSE : public IIRBankInstrument {
public:
    PULSE() { declare(kPitchedBankFields); }
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    // In 1/512 of a period; starting at a whole period puts the first
    // impulse on the first frame.
    float _phase = 512.0f;
    float _si = 0.0f;
};
