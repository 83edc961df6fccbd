// EQ: one input channel through one biquad equaliser section (lowpass,
// highpass, low shelf, high shelf or peak/notch) whose frequency, Q and
// gain may move during the note, with a bypass and stereo placement.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"

class EQ : public QzInstrument {
public:
    EQ();
    ~EQ() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    Equalizer *_eq = nullptr;
    int _type = 0;  // index in the name list
    bool _bypass = false;
    float _freq = kLowestFloat;
    float _q = kLowestFloat;
    float _gain = kLowestFloat;
    Control _freqControl;
    Control _qControl;
    Control _gainControl;
};
