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

    // Most taps (p4): the design takes time in their square, the filter
    // work per sample in their number.
    static constexpr int kMaxOrder = 4096;

private:
    void doupdate();

    NZero *_filter = nullptr;
    bool _bypass = false;
};
