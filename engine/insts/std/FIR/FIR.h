// FIR: input channel 0 through up to 101 coefficients given as p-fields.
#pragma once

#include "StdInstrument.h"

class FIR : public StdInstrument {
public:
    static constexpr int kMaxCoeffs = 101;

    FIR();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    int _ncoeffs = 0;
    float _x[kMaxCoeffs] = {};  // _x[k]: the input of k frames ago
    float _c[kMaxCoeffs] = {};
};
