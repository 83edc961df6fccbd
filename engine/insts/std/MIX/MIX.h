// Mixer: every input channel, scaled by one amplitude, onto the output
// channel chosen for it; its p-fields are declared in MIX.cpp.
// A fast-update instrument: with fast_update on only the amplitude moves.
#pragma once

#include <vector>

#include "StdInstrument.h"

class MIX : public StdInstrument {
public:
    MIX();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    std::vector<int> _outChan;  // output channel of each input channel
};

Instrument *makeMIX();
