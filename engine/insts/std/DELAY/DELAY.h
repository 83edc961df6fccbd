// DELAY: a feedback delay line on one input channel, with a ring-down after
// the input ends.
#pragma once

#include "Odelay.h"
#include "StdInstrument.h"

class DELAY : public StdInstrument {
public:
    DELAY() = default;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

protected:
    ~DELAY() override;

private:
    void doupdate();

    FRAMETYPE _inputFrames = 0;
    double _delsamps = 0.0;  // samples
    float _regen = 0.0f;     // feedback multiplier
    float _pan = 0.0f;
    Odelayi *_line = nullptr;
};
