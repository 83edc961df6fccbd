// Random sources and the fields that move on their own: a random stream that
// draws a new value at a given rate and holds it in between, and a
// low-frequency oscillator over a wavetable. Both advance once per
// evaluation, so their time base is the control rate.
#pragma once

#include <cstdint>

#include "Arg.h"
#include "PField.h"
#include "RefCounted.h"

class Ooscil;

// A source of random values in min..max, from a 32-bit linear congruential
// generator (the same seed gives the same sequence on every platform).
class Random : public RefCounted {
public:
    virtual double value() = 0;
    void setmin(double v) { _min = v; }
    void setmax(double v) { _max = v; }
    void setmid(double v) { _mid = v; }
    void settight(double v) { _tight = v; }

    // One generator step; the result lies in 0 .. 32767/32768.
    double sample() {
        _state = _state * 1103515245u + 12345u;
        return ((_state >> 16) & 0x7fff) / 32768.0;
    }

protected:
    Random(double min, double max, uint32_t seed, double mid = 0.0, double tight = 0.0)
        : _state(seed), _min(min), _max(max), _mid(mid), _tight(tight) {}
    ~Random() override = default;
    double fit(double d) const { return d * (_max - _min) + _min; }

    uint32_t _state;
    double _min, _max, _mid, _tight;
};

// Uniform.
class LinearRandom : public Random {
public:
    LinearRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override { return fit(sample()); }
};

// Density falling toward max.
class LowLinearRandom : public Random {
public:
    LowLinearRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override;
};

// Density rising toward max.
class HighLinearRandom : public Random {
public:
    HighLinearRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override;
};

// Triangular, peaking in the middle.
class TriangleRandom : public Random {
public:
    TriangleRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override;
};

// A bell centred on the middle, about a sixth of the range per standard
// deviation, tails cut at the bounds.
class GaussianRandom : public Random {
public:
    GaussianRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override;
};

// A sharp peak in the middle with long tails, cut at the bounds.
class CauchyRandom : public Random {
public:
    CauchyRandom(double min, double max, uint32_t seed) : Random(min, max, seed) {}
    double value() override;
};

// Values around mid: tight 1 is uniform on each side, above 1 gathers them
// at mid, below 1 pushes them outward. Crossed bounds are taken in order and
// a negative tightness as 0.
class ProbRandom : public Random {
public:
    ProbRandom(double min, double max, double mid, double tight, uint32_t seed)
        : Random(min, max, seed, mid, tight) {}
    double value() override;
    // Draws given up on before the value is taken from mid, held in bounds.
    static constexpr int kMaxTries = 10000;
};

// The source for a distribution code: 0 linear, 1 low, 2 high, 3 triangle,
// 4 gaussian, 5 cauchy, 6 prob; null for any other code.
Random *makeRandomSource(int code, double min, double max, double mid, double tight, uint32_t seed);
// The seed for an argument of 0 or none: the microseconds of the time of day.
uint32_t timeOfDaySeed();
// A seed argument as a whole number, defined for any value.
uint32_t seedFromNumber(double v);

// Draws from a source every period + 1 calls and holds the value between.
class RandomOscil {
public:
    // Takes ownership of `source` (one reference).
    RandomOscil(Random *source, double controlRate, double freq);
    ~RandomOscil();
    RandomOscil(const RandomOscil &) = delete;
    RandomOscil &operator=(const RandomOscil &) = delete;

    // A frequency of 0 or below (or one too high for the control rate)
    // draws on every call. The counter runs on.
    void setfreq(double freq) { _period = periodFor(freq); }
    double next();
    Random *source() const { return _source; }

private:
    int periodFor(double freq) const;
    Random *_source;
    double _controlRate;
    double _value;
    int _counter;
    int _period;
};

class RandomPField : public SingleValuePField {
public:
    // `mid` and `tight` may be null (every source but ProbRandom).
    RandomPField(double controlRate, Random *source, PField *freq, PField *min, PField *max,
                 PField *mid = nullptr, PField *tight = nullptr);
    using SingleValuePField::doubleValue;
    double doubleValue(double percent) const override;
    // Between its min and max (and 0 when the stream may give its value
    // before the first draw).
    ValueRange valueRange() const override;

protected:
    ~RandomPField() override;
    void scoreOwnsAgain() override { _state.returnToScore(); }

private:
    PField *_freqPField, *_minPField, *_maxPField, *_midPField, *_tightPField;
    RandomOscil *_oscil;
    MovingState _state;
};

class LFOPField : public SingleValuePField {
public:
    typedef float (*LFOFunction)(Ooscil *);
    // `wave` must be a table (it is read through its array).
    LFOPField(double controlRate, PField *wave, PField *freq, LFOFunction fn);
    using SingleValuePField::doubleValue;
    double doubleValue(double percent) const override;
    // The extremes of the wave's array, in single precision.
    ValueRange valueRange() const override;

    static float Truncate(Ooscil *osc);
    static float Interpolate1stOrder(Ooscil *osc);

protected:
    ~LFOPField() override;
    void scoreOwnsAgain() override { _state.returnToScore(); }

private:
    Ooscil *_oscil;
    PField *_tablePField;
    PField *_freqPField;
    LFOFunction _fn;
    MovingState _state;
};

// Score functions (registered by name).
Handle makerandom(const Arg args[], int nargs);
Handle makeLFO(const Arg args[], int nargs);
