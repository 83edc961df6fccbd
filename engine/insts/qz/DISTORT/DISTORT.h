// DISTORT: one input channel through one of four static distortion curves
// with a drive gain, an optional Butterworth lowpass after the curve, an
// amplitude envelope, a bypass and stereo placement.
#pragma once

#include "Ofilter.h"
#include "QzInstrument.h"
#include "objlib_filters.h"

class DISTORT : public QzInstrument {
public:
    DISTORT();
    ~DISTORT() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    void setCutoff(float cutoff);

    Odistort::Curve _curve = nullptr;
    Butter *_lowpass = nullptr;  // only with a cutoff above 0
    float _cutoff = 0.0f;
    float _gain = 1.0f;
    float _shape = 1.0f;
    bool _bypass = false;
};
