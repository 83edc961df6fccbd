// DECIMATE: reduces one input channel to 1-16 bits, with an optional
// Butterworth lowpass after the quantiser, pre- and post-amplification and
// stereo placement.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"

class DECIMATE : public QzInstrument {
public:
    DECIMATE();
    ~DECIMATE() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    void setBits(int bits);

    int _bits = 0;    // as last read, before clamping
    int _mask = -1;   // keeps the top bits of a 16-bit sample
    int _offset = 0;  // half a quantising step
    float _preamp = 1.0f;
    float _postamp = 1.0f;
    float _nyquist = 0.0f;
    Butter *_lowpass = nullptr;  // only with a cutoff above 0
    float _cutoff = 0.0f;
    bool _warnBits = true;
    bool _warnCutoff = true;
};
