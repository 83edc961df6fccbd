// JDELAY: a feedback delay of one input channel, with a regeneration
// multiplier, an optional one-pole lowpass and DC blocker on the output, a
// wet/dry mix, a pan and a ring-down.
#pragma once

#include <memory>

#include "Odelay.h"
#include "QzInstrument.h"

class JDELAY : public QzInstrument {
public:
    JDELAY();
    ~JDELAY() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    void render(int offset, int count);
    void design(float cutoff);

    std::unique_ptr<Odelayi> _line;
    bool _postAmp = false;  // the amplitude scales the output, not the line's input
    bool _dcBlock = true;
    bool _filterOn = false;
    float _regen = 0.0f, _wetdry = 0.0f;
    float _cutoff = kLowestFloat;
    double _delay = 0.0;  // frames, not rounded
    double _a = 1.0, _b = 0.0, _prevLow = 0.0;
    float _prevIn = 0.0f, _prevOut = 0.0f;
};
