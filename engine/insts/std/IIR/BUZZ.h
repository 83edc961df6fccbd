// BUZZ: a band-limited pulse train through the resonator bank.
#pragma once

#include <vector>

#include "IIRBank.h"

class BUZZ : public IIRBankInstrument {
public:
    BUZZ() { declare(kPitchedBankFields); }
    int init(double p[], int n) override;
    int run() override;

private:
    void setpitch(float pitch);
    void doupdate();

    double *_table = nullptr;  // 1,024 points: slot 2, or _ownSine
    std::vector<double> _ownSine;
    float _phase = 0.0f;
    float _si = 0.0f;  // table points per sample
    int _harmonics = 0;
    float _lastPitch = -1.0f;
};
