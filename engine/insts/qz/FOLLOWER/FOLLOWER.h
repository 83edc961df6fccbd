// The three envelope followers: FOLLOWER multiplies the carrier by the
// modulator's envelope; FOLLOWBUTTER sweeps a Butterworth cascade between a
// minimum and a maximum frequency by it; FOLLOWGATE gates the carrier when
// it crosses a threshold.
#pragma once

#include "FOLLOWER_BASE.h"
#include "butter_sections.h"
#include "objlib_generators.h"

class FOLLOWER : public FOLLOWER_BASE<FOLLOWER> {
public:
    static constexpr auto kDeclared = withCommonFields({
        {PRead::kChanges, 0.5},  // p7 pan
    });

    int preInit(double[], int) { return 0; }
    int postInit(double[], int) { return 0; }
    void updateParams(const double p[]) { _pan = static_cast<float>(field(p, 7)); }
    float processSample(float carrier, float envelope) { return carrier * envelope; }
};

class FOLLOWBUTTER : public FOLLOWER_BASE<FOLLOWBUTTER> {
public:
    static constexpr int kMaxSections = 30;
    static constexpr auto kDeclared = withCommonFields({
        {PRead::kChanges, 0},    // p7 type: a code, or a name fixed at start
        {PRead::kChanges, 0},    // p8 minimum frequency, Hz
        {PRead::kChanges, 0},    // p9 maximum frequency, Hz
        {PRead::kAtStart, 1},    // p10 steepness
        {PRead::kChanges, 0.5},  // p11 pan
        {PRead::kChanges, 0},    // p12 bandwidth, else slot 2
    });

    ~FOLLOWBUTTER() override;
    int preInit(double p[], int n);
    int postInit(double p[], int n);
    void updateParams(const double p[]);
    float processSample(float carrier, float envelope) {
        float freq = _range * envelope + _min;
        if (!(freq >= 1.0f)) freq = 1.0f;
        if (freq > _nyquist) freq = _nyquist;
        if (changed(_freq, freq)) design();
        double v = carrier;
        for (int i = 0; i < _sections; ++i) v = _filt[i]->tick(v);
        return static_cast<float>(v);
    }

private:
    void design();

    float _nyquist = 0.0f;
    float _min = 1.0f;
    float _range = 0.0f;
    int _sections = 1;
    int _type = butter_sections::kLowPass;
    Butter *_filt[kMaxSections] = {};
    float _freq = kLowestFloat;
    float _bandwidth = kLowestFloat;
    Control _bwControl;
};

class FOLLOWGATE : public FOLLOWER_BASE<FOLLOWGATE> {
public:
    static constexpr auto kDeclared = withCommonFields({
        {PRead::kChanges, 0},    // p7 attack, s
        {PRead::kChanges, 0},    // p8 release, s
        {PRead::kChanges, 0.5},  // p9 pan
        {PRead::kChanges, 0},    // p10 threshold, else slot 2
        {PRead::kChanges, 0},    // p11 range, else slot 3
    });

    ~FOLLOWGATE() override;
    int preInit(double p[], int n);
    int postInit(double p[], int n);
    void updateParams(const double p[]);
    float processSample(float carrier, float envelope) {
        if (envelope >= _threshold) {
            if (!_open) {
                _open = true;
                _gain->setRate(_attackRate);
                _gain->keyOn();
            }
        } else if (_open) {
            _open = false;
            _gain->setRate(_releaseRate);
            _gain->keyOff();
            _gain->setTarget(_range);
        }
        return static_cast<float>(carrier * _gain->tick());
    }

private:
    double _period = 0.0;
    float _attackCache = kLowestFloat;
    float _releaseCache = kLowestFloat;
    double _attackRate = 1.0;
    double _releaseRate = 1.0;
    float _threshold = 0.0f;
    float _range = 0.0f;
    Control _thresholdControl;
    Control _rangeControl;
    Envelope *_gain = nullptr;
    bool _open = false;
};
