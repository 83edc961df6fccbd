// Mixer: every input channel, scaled by one amplitude, onto the output
// channel chosen for it.
//   p0 output start (s), p1 input start (s), p2 duration (s; negative: an
//   end time in the input, duration = -p2 - p1), p3 amplitude (changes),
//   p4, p5, ... output channel of input channel 0, 1, ... (a negative
//   channel reaches no output).
// A fast-update instrument: with fast_update on only the amplitude moves.
#pragma once

#include <vector>

#include "StdInstrument.h"

class MIX : public StdInstrument {
public:
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    std::vector<int> _outChan;  // output channel of each input channel
};

Instrument *makeMIX();
