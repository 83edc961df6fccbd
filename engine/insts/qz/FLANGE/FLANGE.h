// FLANGE: one input channel through a comb whose delay a low-frequency
// oscillator sweeps below a maximum, mixed with the dry signal. The "IIR"
// type is a feedback comb whose resonance is a reverb time; the "FIR" type a
// feed-forward notch comb whose resonance is a scaler.
#pragma once

#include <vector>

#include "QzInstrument.h"
#include "objlib_filters.h"
#include "objlib_generators.h"

class FLANGE : public QzInstrument {
public:
    FLANGE();
    ~FLANGE() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

    // Longest maximum delay (p5), in seconds.
    static constexpr double kLongestMaxDelay = 10.0;

private:
    void doupdate();

    enum Type { kIIR = 0, kFIR = 1 };

    ZComb *_comb = nullptr;
    ZNotch *_notch = nullptr;
    OscilL *_lfo = nullptr;
    std::vector<double> _ownSine;
    int _type = kIIR;
    float _maxDelay = 0.0f;  // samples
    float _resonance = kLowestFloat;
    float _depth = 0.0f;
    float _rate = 0.0f;
    float _wet = 0.5f;
};
