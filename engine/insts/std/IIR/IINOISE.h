// IINOISE: white noise through the resonator bank.
#pragma once

#include "IIRBank.h"

class IINOISE : public IIRBankInstrument {
public:
    IINOISE();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
};
