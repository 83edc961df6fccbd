// Single-precision oscillator and noise classes: Ooscil (double phase,
// truncating or interpolating), Ooscili (16.16 fixed-point phase, always
// interpolating, also a once-through envelope reader), Oenvelope (that
// envelope reader alone, for tables of any length) and Orand (the classic
// linear-congruential generator).
//
// None owns its table: the caller keeps it alive for the object's lifetime.
// A null table or one of no points plays silence rather than reading memory
// that is not there.
#pragma once

#include <cmath>
#include <cstdint>

// A point of a table, read whole: a table that a score's "draw" field
// writes on the render thread may be read by the score's thread meanwhile,
// by a new low-frequency oscillator or by a note's set-up reading it as an
// envelope (a plain load on the usual targets).
inline double wholePoint(const double *table, int i) {
    double v;
    __atomic_load(table + i, &v, __ATOMIC_RELAXED);
    return v;
}

class Ooscil {
public:
    // rate: sampling rate in Hz (> 0). freq: cycles per second, any sign (a
    // negative frequency runs the table backwards). table: `length` (>= 1)
    // points of one cycle, not copied.
    Ooscil(float rate, float freq, double *table, int length);

    // freq: Hz, any sign; a value that is not a number stops the phase.
    void setfrequency(float freq) {
        const double si = static_cast<double>(freq) * _lendivSR;
        _si = std::isfinite(si) ? si : 0.0;
    }

    // Truncating read, then advance.
    float next() {
        const double v = wholePoint(_array, static_cast<int>(_phase));
        advance();
        return static_cast<float>(v);
    }

    // Interpolating read (the point after the last is the first), then advance.
    float nexti() {
        const int i = static_cast<int>(_phase);
        const int k = (i + 1 < _length) ? i + 1 : 0;
        const double a = wholePoint(_array, i);
        const double v = a + (wholePoint(_array, k) - a) * (_phase - i);
        advance();
        return static_cast<float>(v);
    }

private:
    // Keeps 0 <= phase < length for either sign of increment; an increment of
    // more than one table per sample falls to fmod instead of a long loop.
    void advance() {
        const double len = _length;
        double p = _phase + _si;
        if (p >= len) {
            p -= len;
            if (p >= len) p = std::fmod(p, len);
        } else if (p < 0.0) {
            p += len;
            if (p < 0.0) p = std::fmod(p, len) + len;
        }
        _phase = (p >= 0.0 && p < len) ? p : 0.0;  // a tiny negative can round onto len
    }

    double _si;        // table points per sample
    double _phase;     // 0 <= phase < length
    double _lendivSR;  // length / rate: points per second per Hz
    const double *_array;
    int _length;
};

// A table read once over a span of time by sample number: a note's
// envelope. It keeps no phase, so the table may have any number of points.
class Oenvelope {
public:
    // Reads silence.
    Oenvelope();
    // rate: Hz (> 0). freq: 1 / the span in seconds. table: `length` points,
    // not copied; a null table or one of no points reads silence.
    Oenvelope(float rate, float freq, const double *table, int length);

    // False when there was no table to read.
    bool valid() const { return _valid; }

    // The table at sample `nsample` (>= 0) of the span, linear between
    // points; the last point after the end.
    float next(int nsample) const {
        const double x = nsample * _step;
        if (!(x < _last)) return static_cast<float>(wholePoint(_array, _last));
        if (!(x > 0.0)) return static_cast<float>(wholePoint(_array, 0));
        const int i = static_cast<int>(x);
        const double a = wholePoint(_array, i);
        return static_cast<float>(a + (wholePoint(_array, i + 1) - a) * (x - i));
    }

private:
    void init(float rate, float freq, const double *table, int length);

    const double *_array;
    double _step;  // table points per sample
    int _last;     // index of the last point
    bool _valid;
};

class Ooscili {
public:
    // 16.16 phase: tables must be shorter than this so that length x 65,536
    // fits a signed 32-bit integer.
    static constexpr int kFracShift = 65536;
    static constexpr int kMaxLength = kFracShift / 2 - 1;

    // True when a table of `length` points can be read. Callers check this (or
    // valid() after construction) and refuse the note with their own message.
    static bool fits(int length) { return length >= 1 && length <= kMaxLength; }

    // rate: Hz (> 0). freq: Hz, any sign; for envelope use 1 / duration.
    // table: `length` points (1 .. kMaxLength), not copied.
    Ooscili(float rate, float freq, double *table, int length);

    // False when the table was missing or its length outside 1 .. kMaxLength;
    // the object then reads silence.
    bool valid() const { return _valid; }

    // freq: Hz, any sign; frequencies past a whole table per sample alias as
    // they would in any sampled oscillator.
    void setfrequency(float freq) { _si = fixedincrement(freq); }

    double phasepoints() const { return static_cast<double>(_phase) / kFracShift; }
    // p: table points, wrapped into 0 .. length.
    void setphasepoints(double p);
    int tablelength() const { return _length; }

    // One interpolated sample of the running oscillator.
    float next() { return step(_array, _length, static_cast<int64_t>(_length) * kFracShift, _si, _phase); }

    // count samples of the running oscillator, as count calls of next()
    // give them, with the phase kept in a register over the run.
    void next(float *out, int count) {
        const double *array = _array;
        const int length = _length;
        const int64_t span = static_cast<int64_t>(length) * kFracShift;
        const int64_t si = _si;
        if (si >= 0) {
            // Running forwards the phase never falls below 0: one test of
            // the end per sample, on a phase that stays 64 bits wide.
            int64_t phase = _phase;
            for (int k = 0; k < count; ++k) {
                const int64_t i = phase >> 16;
                const double a = array[i];
                const double b = i + 1 < length ? array[i + 1] : array[0];
                const double frac = static_cast<double>(phase & 0xFFFF) * (1.0 / kFracShift);
                phase += si;
                if (phase >= span) phase -= span;
                out[k] = static_cast<float>(a + frac * (b - a));
            }
            _phase = static_cast<int32_t>(phase);
            return;
        }
        int32_t phase = _phase;
        for (int k = 0; k < count; ++k) out[k] = step(array, length, span, si, phase);
        _phase = phase;
    }

    // count samples with the frequency set to freq[k] Hz before sample k, as
    // count calls of setfrequency(freq[k]) then next() give them: a
    // modulated oscillator's run with its phase and increment in registers.
    void next(float *out, const float *freq, int count) {
        const double *array = _array;
        const int length = _length;
        const int64_t span = static_cast<int64_t>(length) * kFracShift;
        // Scaling by a power of two is exact, so freq x (this) rounds as
        // fixedincrement's (freq x points per Hz) x 65,536 does; increments
        // of a whole table or more, and those that are not numbers, take
        // fixedincrement's own path.
        const double scale = _lendivSR * 65536.0;
        const double spanPoints = static_cast<double>(span);
        int32_t si = _si;
        int32_t phase = _phase;
        for (int k = 0; k < count; ++k) {
            const double s = static_cast<double>(freq[k]) * scale;
            si = std::fabs(s) < spanPoints ? static_cast<int32_t>(s) : fixedincrement(freq[k]);
            out[k] = step(array, length, span, si, phase);
        }
        _si = si;
        _phase = phase;
    }

    // The table read once over 1/freq seconds, at sample `nsample` (>= 0) of
    // the note; holds the last point after the end. Reads no running state.
    float next(int nsample) const { return _envelope.next(nsample); }

private:
    // One interpolated sample at phase, which then moves on by si. In 64
    // bits: phase and increment are each below span (length x 65,536), so
    // their sum may pass 2^31 but one correction brings it back.
    static float step(const double *array, int length, int64_t span, int64_t si, int32_t &phase) {
        const int i = phase >> 16;
        const int j = (i + 1 < length) ? i + 1 : 0;
        const double a = array[i];
        const double b = array[j];
        const double frac = (phase & 0xFFFF) * (1.0 / kFracShift);
        int64_t p = static_cast<int64_t>(phase) + si;
        if (p >= span)
            p -= span;
        else if (p < 0)
            p += span;
        phase = static_cast<int32_t>(p);
        return static_cast<float>(a + frac * (b - a));
    }

    void init(float rate, float freq, double *table, int length);
    int32_t fixedincrement(float freq) const {
        const double span = static_cast<double>(_length) * kFracShift;
        double si = static_cast<double>(freq) * _lendivSR * 65536.0;
        if (!std::isfinite(si)) return 0;
        // Whole tables per sample change nothing audible in a sampled
        // oscillator; dropping them keeps the increment below the span and
        // the cast defined.
        if (si >= span || si <= -span) si = std::fmod(si, span);
        return static_cast<int32_t>(si);
    }

    double _lendivSR;  // points per second per Hz: length / rate
    Oenvelope _envelope;
    int32_t _si;     // 16.16 points per sample, |si| < length x 65,536
    int32_t _phase;  // 16.16 read position, 0 <= phase < length x 65,536
    const double *_array;
    float _rate;
    int _length;
    bool _valid;
};

class Orand {
public:
    Orand() : _seed(1) {}

    // -1 .. 0.99993896484375 in steps of 2^-14.
    float rand() {
        step();
        return static_cast<float>(static_cast<double>(draw()) * (1.0 / 16384.0) - 1.0);
    }

    // lo .. hi (hi excluded unless lo == hi), in single precision.
    float range(float lo, float hi) {
        step();
        return lo + (hi - lo) * (static_cast<float>(draw()) * (1.0f / 32768.0f));
    }

private:
    void step() { _seed = _seed * 1103515245u + 12345u; }
    uint32_t draw() const { return (_seed >> 16) & 0x7FFFu; }

    uint32_t _seed;
};
