// BUTTER: one input channel through a cascade of identical second-order
// Butterworth sections (lowpass, highpass, bandpass or band-reject) whose
// frequency and bandwidth may move during the note, with an optional level
// balance against the input, a bypass and stereo placement.
#pragma once

#include "QzInstrument.h"
#include "butter_sections.h"
#include "objlib_filters.h"

class BUTTER : public QzInstrument {
public:
    static constexpr int kMaxSections = 30;

    BUTTER();
    ~BUTTER() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    void design();

    int _sections = 1;
    Butter *_filt[kMaxSections] = {};
    Balance *_balancer = nullptr;
    bool _balance = true;
    bool _bypass = false;
    int _type = butter_sections::kLowPass;
    float _freq = kLowestFloat;
    float _bandwidth = kLowestFloat;
    Control _freqControl;
    Control _bwControl;
};
