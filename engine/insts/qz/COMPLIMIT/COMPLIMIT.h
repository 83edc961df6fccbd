// COMPLIMIT: a feed-forward compressor and limiter for one input channel.
// The input level is measured once per detection window (peak, average or
// RMS); above the threshold a gain reduction ramps in over the attack time,
// holds while the level stays high and ramps out over the release time. A
// look-ahead delay lets the reduction start before the loud samples reach
// the output; a ratio of 100 or more limits.
#pragma once

#include <vector>

#include "QzInstrument.h"
#include "ugens.h"

class COMPLIMIT : public QzInstrument {
public:
    COMPLIMIT();
    ~COMPLIMIT() override;
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

    // Longest look-ahead (p9), in seconds: the input ring holds it.
    static constexpr double kMaxLookahead = 10.0;

private:
    void doupdate();
    void firstRun(int chunkFrames);
    // The level of the window of `frames` frames at the detection position,
    // and in `index` the frame where a peak first crossed the threshold.
    float measure(int frames, int &index) const;
    void stepEnvelope(float level, int index);
    float gainStep(float x);
    // The gain as a linear factor: held through a sustain, so that the
    // power is taken only when the gain moves.
    float gainFactor() {
        if (_gainDb != _factorDb) {
            _factorDb = _gainDb;
            _factor = static_cast<float>(ampdb(_gainDb));
        }
        return _factor;
    }

    enum State { kIdle = 0, kAttackWait = 1, kAttack = 2, kSustain = 3, kRelease = 4 };
    enum Detector { kPeak = 0, kAverage = 1, kRms = 2 };

    float _inGain = 1.0f;
    float _outGain = 1.0f;
    float _outGainField = 1.0f;
    double _fullScaleDb = 0.0;
    double _thresholdDb = 0.0;
    float _thresholdLevel = 0.0f;
    double _ratio = 1.0;
    int _attackFrames = 0;
    int _releaseFrames = 0;
    int _lookahead = 0;
    int _windowSize = 0;
    int _currentWindow = 0;
    int _detector = kPeak;
    int _badDetector = 0;  // the last invalid type reported, so it is said once
    bool _bypass = false;

    double _ingainCache = kLowestDouble;
    double _outgainCache = kLowestDouble;
    double _attackCache = kLowestDouble;
    double _releaseCache = kLowestDouble;
    double _thresholdCache = kLowestDouble;

    // The delay ring: every input channel of the frames read, the output
    // following the input by the look-ahead.
    std::vector<float> _ring;
    int _ringLength = 0;
    int _writePos = 0;
    int _detectPos = 0;
    int _outPos = 0;
    int _wrapTarget = 0;
    bool _firstRun = true;

    int _state = kIdle;
    float _gainDb = 0.0f;
    float _factorDb = kLowestFloat;  // the gain _factor was made for
    float _factor = 0.0f;
    float _targetDb = 0.0f;
    float _nextTargetDb = 0.0f;
    float _stepDb = 0.0f;
    int _rampCountdown = -1;
    int _holdCountdown = 0;
    int _nextRampLength = 0;
    int _triggerIndex = 0;
    float _lastLevel = 0.0f;
    int _quietWindows = 0;
};
