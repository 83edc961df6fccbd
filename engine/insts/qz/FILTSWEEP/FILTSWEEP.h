// FILTSWEEP: one input channel through a cascade of 1 to 5 identical
// two-pole resonators whose centre frequency and bandwidth move during the
// note, with an optional level balance, a bypass, stereo placement and a
// ring-down after the input.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"

class FILTSWEEP : public QzInstrument {
public:
    static constexpr int kMaxSections = 5;

    FILTSWEEP();
    ~FILTSWEEP() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    int _sections = 1;
    QZBiQuad *_filt[kMaxSections] = {};
    Balance *_balancer = nullptr;  // only with balance on
    float _sectionGain = 1.0f;
    bool _bypass = false;
    float _freq = kLowestFloat;
    float _bandwidth = kLowestFloat;
    Control _freqControl;
    Control _bwControl;
};
