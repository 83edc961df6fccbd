// INPUTSIG: one input channel through the resonator bank.
#pragma once

#include "IIRBank.h"

class INPUTSIG : public IIRBankInstrument {
public:
    INPUTSIG();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
};
