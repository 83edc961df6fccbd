// DELAY: a feedback delay line on one input channel, with a ring-down after
// the input ends.
#pragma once

#include "Odelay.h"
#include "InputSpans.h"

class DELAY : public InputSpans {
public:
    DELAY();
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
    Odelayi *_line = nullptr;
};
