// HOLO: widens a stereo input for two loudspeakers. Each output is its own
// input channel through a fixed same-side filter plus the opposite input
// channel through a fixed crosstalk-cancelling filter.
#pragma once

#include "StdInstrument.h"

class HOLO : public StdInstrument {
public:
    static constexpr int kTaps = 154;

    HOLO();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    int _index = 0;  // write index: moves down one slot per frame
    // [c]: the histories that feed output channel c. Entry (index + k) mod
    // kTaps holds the input of k frames ago.
    float _own[2][kTaps + 1] = {};
    float _opposite[2][kTaps + 1] = {};
    float _xtalk = 1.0f;  // weight of the opposite-side filter
};
