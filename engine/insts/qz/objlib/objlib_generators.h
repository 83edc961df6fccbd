// Double-precision generators for the signal-processing instruments: a
// linear ramp envelope, wavetable oscillators, one-shot table readers used
// as envelopes and control curves, and noise sources. Each keeps its last
// value; every `tick` is a plain inline member.
#pragma once

#include <cstdint>
#include <cstdlib>

// The process-wide 1,024-point sine table, built once (safely from any
// thread) on the first call and never freed.
double *getSineTable();

// Linear ramp toward a target, stopping exactly on it.
class Envelope {
public:
    explicit Envelope(double srate) : _sr(srate) {}
    virtual ~Envelope() {}

    void keyOn();
    void keyOff();
    // rate: change per sample; a negative rate is corrected to its magnitude.
    void setRate(double rate);
    void setTarget(double target);
    // Jumps to v and holds there.
    void setValue(double v);
    // 0 holding, 1 ramping.
    int getState() const { return _state; }
    double lastOut() const { return _value; }
    // The ramp counts samples; the rate is kept for callers that convert times.
    double sampleRate() const { return _sr; }

    double tick() {
        if (_state == 0) return _value;
        if (_value < _target) {
            _value += _rate;
            if (_target <= _value) {
                _value = _target;
                _state = 0;
            }
        } else {
            _value -= _rate;
            if (_target >= _value) {
                _value = _target;
                _state = 0;
            }
        }
        return _value;
    }

private:
    double _value = 0.0;
    double _target = 0.0;
    double _rate = 0.001;
    double _sr;
    int _state = 0;
};

// Root of the table oscillators and readers. The phase counts table points
// and is kept in 0 .. length.
class Oscil {
public:
    explicit Oscil(double srate) : _sr(srate) {}
    virtual ~Oscil() {}

    // radians: phase as a fraction of 2 pi of the table, wrapped into it.
    void setPhase(double radians);
    double lastOut() const { return _lastOutput; }

protected:
    // Slow path of the per-sample wrap: far outside the table, or NaN.
    static double wrapPhase(double phase, int length);

    double *_table = nullptr;  // not owned
    int _length = 0;
    double _phase = 0.0;
    double _factor = 0.0;  // points per Hz per sample, or per sample for readers
    double _lastOutput = 0.0;
    double _sr;
};

// Truncating oscillator; also the set-up base of OscilL.
class OscilN : public Oscil {
public:
    // phase: initial phase in radians; table: `length` points, not owned; a
    // null table selects the shared sine (the length is then ignored). A
    // length below 1 with a table makes an oscillator that returns 0.
    OscilN(double srate, double phase, double *table, int length);

    // freq: Hz (negative runs backwards); amp: output scale.
    double tick(double freq, double amp) {
        if (_length <= 0) return 0.0;
        _lastOutput = _table[static_cast<int>(_phase)] * amp;
        advance(freq);
        return _lastOutput;
    }

protected:
    void advance(double freq) {
        _phase += _factor * freq;
        if (_phase >= _length)
            _phase -= _length;
        else if (_phase < 0.0)
            _phase += _length;
        if (!(_phase >= 0.0 && _phase < _length)) _phase = wrapPhase(_phase, _length);
    }
};

// Linearly interpolating oscillator.
class OscilL : public OscilN {
public:
    OscilL(double srate, double phase, double *table, int length) : OscilN(srate, phase, table, length) {}

    double tick(double freq, double amp) {
        if (_length <= 0) return 0.0;
        const int i = static_cast<int>(_phase);
        const int k = (i + 1 < _length) ? i + 1 : 0;
        _lastOutput = (_table[i] + (_table[k] - _table[i]) * (_phase - i)) * amp;
        advance(freq);
        return _lastOutput;
    }
    // count samples at one frequency and amplitude, as count calls of
    // tick(freq, amp) give them.
    void tick(double freq, double amp, double *out, int count) {
        for (int i = 0; i < count; ++i) out[i] = tick(freq, amp);
    }
};

// A table read once over `duration`, each point getting an equal share;
// before the start it gives the first point and afterwards the last.
class TableN : public Oscil {
public:
    // duration: seconds, above 0; table: `length` points (1 or more), not
    // owned. Anything else makes a reader that returns 0.
    TableN(double srate, double duration, double *table, int length);

    bool valid() const { return _table != nullptr; }

    // n: sample number from the start; amp: output scale.
    double tick(long n, double amp) {
        if (!_table) return 0.0;
        _phase = static_cast<double>(n) * _factor;
        int i;
        if (!(_phase >= 0.0))
            i = 0;
        else if (_phase >= _length - 1)
            i = _length - 1;
        else
            i = static_cast<int>(_phase);
        _lastOutput = _table[i] * amp;
        return _lastOutput;
    }
};

// Interpolating table reader: reaches the last point after
// (length - 1) / length of the duration and holds it.
class TableL : public TableN {
public:
    TableL(double srate, double duration, double *table, int length)
        : TableN(srate, duration, table, length) {}

    double tick(long n, double amp) {
        if (!_table) return 0.0;
        const double x = static_cast<double>(n) * _factor;
        _phase = x;
        double v;
        if (!(x >= 0.0))
            v = _table[0];
        else if (x >= _length - 1)
            v = _table[_length - 1];
        else {
            const int i = static_cast<int>(x);
            v = _table[i] + (_table[i + 1] - _table[i]) * (x - i);
        }
        _lastOutput = v * amp;
        return _lastOutput;
    }
};

// A stream of the C library's random() numbers with a state of its own, so
// that what a note draws depends on its seed alone: seeded with s it gives
// what srandom(s) and then random() give, and no other user of random() (the
// host included) moves it or is moved by it. The state lives in the object;
// drawing allocates nothing and takes no lock.
class NoiseStream {
public:
    // seed: 0 takes the microseconds of the time of day.
    explicit NoiseStream(unsigned int seed = 1);
    NoiseStream(const NoiseStream &) = delete;
    NoiseStream &operator=(const NoiseStream &) = delete;

    void seed(unsigned int seed);
    // 0 .. 2^31 - 1.
    int32_t next() {
        int32_t r;
        random_r(&_data, &r);
        return r;
    }

private:
    // The size of the library's own table, which keeps its default
    // additive generator; the state points into it, so it cannot move.
    int32_t _table[32];
    random_data _data;
};

// White noise in about -1 .. 1 from a NoiseStream: its own, or one shared
// with other sources of the same note.
class QZNoise {
public:
    // seed: 0 takes the microseconds of the time of day.
    explicit QZNoise(unsigned int seed) : _stream(&_own) { _own.seed(seed); }
    // Reseeds `shared`, which must outlive this source, and draws from it, so
    // that the sources on one stream take turns on one sequence, seeded by
    // the last of them built.
    QZNoise(unsigned int seed, NoiseStream &shared) : _stream(&shared) { shared.seed(seed); }
    QZNoise(const QZNoise &) = delete;
    QZNoise &operator=(const QZNoise &) = delete;
    virtual ~QZNoise() {}

    double tick() {
        _lastOutput = (static_cast<double>(_stream->next()) - 1073741823.0) * 9.3132258e-10;
        return _lastOutput;
    }
    double lastOut() const { return _lastOutput; }

protected:
    double _lastOutput = 0.0;

private:
    NoiseStream _own;
    NoiseStream *_stream;
};

// Noise held for `period` samples at a time.
class SubNoise : public QZNoise {
public:
    // period: samples per value (below 1 draws on every call).
    SubNoise(int period, unsigned int seed) : QZNoise(seed), _period(period > 0 ? period : 0) {}

    double tick() {
        if (_countdown <= 0) {
            QZNoise::tick();
            _countdown = _period;
        }
        --_countdown;
        return _lastOutput;
    }

protected:
    int _countdown = 0;
    int _period;
};

// Noise that ramps linearly from each held value to the next, starting
// from 0.
class SubNoiseL : public SubNoise {
public:
    // period: samples per ramp, 1 or more; a smaller period makes a source
    // that stays at 0.
    SubNoiseL(int period, unsigned int seed);

    bool valid() const { return _period > 0; }

    double tick() {
        if (_period <= 0) return 0.0;
        SubNoise::tick();
        const double d = _lastOutput;
        if (d != _previous) {
            _step = (d - _previous) / _period;
            _previous = d;
        }
        _running += _step;
        return _running;
    }
    double lastOut() const { return _running; }

private:
    double _previous = 0.0;
    double _running = 0.0;
    double _step = 0.0;
};
