// JFIR: one input channel through a linear-phase FIR filter whose taps are
// designed from a frequency-response table spanning 0 Hz to the Nyquist
// frequency, with an amplitude envelope, a bypass and stereo placement.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"

class JFIR : public QzInstrument {
public:
    JFIR();
    ~JFIR() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    NZero *_filter = nullptr;
    float _pan = 0.5f;
    bool _bypass = false;
};
