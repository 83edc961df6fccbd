// SPECTEQ: per-bin equalisation of one input channel, always fully wet.
// Legacy slot 3 holds the gain per bin in dB, spread over bins 0 to N/2 - 1.
#pragma once

#include <vector>

#include "SPECTACLE_BASE.h"

class SPECTEQ : public SPECTACLE_BASE {
public:
    SPECTEQ();
    ~SPECTEQ() override;

protected:
    int pre_init(double p[], int n) override;
    int post_init(double[], int) override { return 0; }
    void modify_analysis() override;
    const char *instname() override { return "SPECTEQ"; }
    void dump_anal_channels() override {}

private:
    std::vector<float> _gains;  // the EQ as linear factors
};
