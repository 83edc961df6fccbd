// COMBIT: one input channel through a comb filter tuned to a frequency, with
// a ring-down after the input ends.
#pragma once

#include "Odelay.h"
#include "InputSpans.h"

class COMBIT : public InputSpans {
public:
    COMBIT();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

protected:
    ~COMBIT() override;

private:
    void doupdate();

    FRAMETYPE _inputFrames = 0;
    float _lastFreq = -1.0f;  // -1 until the first update tunes the comb
    float _lastRvbTime = 0.0f;
    int _delsamps = 0;       // loop delay in whole samples
    Ocomb *_comb = nullptr;  // over an interpolating line
};
