// VOCODESYNTH: a vocoder whose carrier is synthesised. One input channel
// (the modulator) is split into bands of Butterworth band-pass sections with
// level followers; each band drives a wavetable oscillator at its centre
// (optionally transposed), switched by a gate on the band's level with
// attack and release ramps. The output lasts the input plus the release.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"
#include "objlib_generators.h"
#include "vocoder_bands.h"

class Ooscili;

class VOCODESYNTH : public QzInstrument {
public:
    VOCODESYNTH();
    ~VOCODESYNTH() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

    // The pole of the level smoothing for a smoothness of 0 .. 1: at or
    // below 0 there is no smoothing.
    static double smoothingPole(double smoothness);

private:
    void doupdate();

    int _bands = 0;
    bool _inputDone = false;
    float _hipassMix = 0.0f;
    double _threshold = 0.0;  // sample units
    double _attackRate = 1.0;
    double _releaseRate = 1.0;
    float _lastLevel[vocoder::kMaxBands] = {};
    Wavetable _wavetable;
    double *_scaling = nullptr;  // one factor per band
    Butter *_bandpass[vocoder::kMaxBands] = {};
    Butter *_hipass = nullptr;
    Ooscili *_osc[vocoder::kMaxBands] = {};
    TableL *_ampTable = nullptr;
    RMS *_follower[vocoder::kMaxBands] = {};
    QZOnePole *_smoother[vocoder::kMaxBands] = {};
    Envelope *_ramp[vocoder::kMaxBands] = {};
    int _gate[vocoder::kMaxBands] = {};
};
