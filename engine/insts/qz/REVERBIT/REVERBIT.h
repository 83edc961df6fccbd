// REVERBIT: one or two input channels through the small Schroeder
// reverberator; the reverberation (inverted, optionally lowpassed) is added
// to the dry left channel and, through a short delay line, to the dry right
// channel, with optional DC blocking on both outputs. Stereo output only.
#pragma once

#include <vector>

#include "BufferTally.h"

#include "QzInstrument.h"

class REVERBIT : public QzInstrument {
public:
    REVERBIT();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

    // Longest right-channel delay (p6), in seconds.
    static constexpr double kMaxDelay = 10.0;

private:
    void doupdate();
    void designLowpass();
    void render(int offset, int count);

    float _rvbtime = kLowestFloat;
    float _percent = 0.0f;
    float _delaytime = 0.0f;
    float _cutoff = kLowestFloat;
    bool _filter = false;
    bool _dcblock = true;
    double _a = 1.0, _b = 0.0, _prev = 0.0;
    TalliedVector<float> _delay;
    int _delayState[3] = {0, 0, 0};
    TalliedVector<float> _reverb;
    float _prevIn[2] = {0.0f, 0.0f};
    float _prevOut[2] = {0.0f, 0.0f};
};
