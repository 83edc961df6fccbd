// ROOM: one input channel, or the mean of all, into a delay line read by the
// 13 taps of the room roomset computed (the direct path and 12 scattered
// reflections), each placed between the two output channels.
#pragma once

#include <vector>

#include "QzInstrument.h"
#include "roomset.h"

class ROOM : public QzInstrument {
public:
    ROOM();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void render(int offset, int count);

    float _ampMultiplier = 1.0f;
    int _tap[room::kTaps] = {};
    float _left[room::kTaps] = {};
    float _right[room::kTaps] = {};
    std::vector<float> _line;
    int _write = 0;
    int _period = 0;
};
