// DEL1: one input channel dry on output channel 0 and delayed on output
// channel 1, with a ring-down after the input ends.
#pragma once

#include "Odelay.h"
#include "InputSpans.h"

class DEL1 : public InputSpans {
public:
    DEL1();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

protected:
    ~DEL1() override;

private:
    void doupdate();

    FRAMETYPE _inputFrames = 0;
    double _delsamps = 0.0;  // samples
    float _delamp = 0.0f;    // level of the delayed channel
    Odelayi *_line = nullptr;
};
