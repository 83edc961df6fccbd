#include "objlib_generators.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

#include "message.h"

namespace {
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr int kSineLength = 1024;
}  // namespace

double *getSineTable() {
    // A function-local static is initialised exactly once even when several
    // notes start on different threads at the same time.
    static double *const table = [] {
        static double t[kSineLength];
        // The angle is accumulated, not multiplied, so the table matches the
        // one the instruments were tuned against.
        double angle = 0.0;
        for (int i = 0; i < kSineLength; ++i) {
            t[i] = std::sin(angle);
            angle += 0.006135923151542565;
        }
        return t;
    }();
    return table;
}

// ------------------------------------------------------------------ Envelope

void Envelope::keyOn() {
    _target = 1.0;
    if (_value != _target) _state = 1;
}

void Envelope::keyOff() {
    _target = 0.0;
    if (_value != _target) _state = 1;
}

void Envelope::setRate(double rate) {
    if (rate < 0.0) {
        std::fputs("Negative rates not allowed! Correcting...\n", stderr);
        rate = -rate;
    }
    _rate = rate;
}

void Envelope::setTarget(double target) {
    _target = target;
    if (_value != _target) _state = 1;
}

void Envelope::setValue(double v) {
    _value = v;
    _target = v;
    _state = 0;
}

// --------------------------------------------------------------- Oscillators

double Oscil::wrapPhase(double phase, int length) {
    if (length <= 0 || !std::isfinite(phase)) return 0.0;
    phase = std::fmod(phase, static_cast<double>(length));
    if (phase < 0.0) phase += length;
    // A tiny negative remainder can round up onto the end of the table.
    if (!(phase >= 0.0 && phase < length)) phase = 0.0;
    return phase;
}

void Oscil::setPhase(double radians) { _phase = wrapPhase(_length * (radians * kInvTwoPi), _length); }

OscilN::OscilN(double srate, double phase, double *table, int length) : Oscil(srate) {
    if (!table) {
        table = getSineTable();
        length = kSineLength;
    } else if (length < 1) {
        rterror("OscilN", "table length must be at least 1 (got %d)", length);
        length = 0;
        table = nullptr;
    }
    _table = table;
    _length = length;
    _factor = (srate > 0.0) ? length / srate : 0.0;
    _phase = wrapPhase(phase * kInvTwoPi * length, length);
}

TableN::TableN(double srate, double duration, double *table, int length) : Oscil(srate) {
    if (!table || length < 1 || !(duration > 0.0) || !(srate > 0.0)) {
        rterror("TableN", "needs a table of 1 or more points and a duration above 0");
        return;
    }
    _table = table;
    _length = length;
    _factor = length / (duration * srate);
}

// --------------------------------------------------------------------- Noise

NoiseStream::NoiseStream(unsigned int seed) : _table(), _data() {
    // The library reads the state record before it sets it up, so it must
    // start zeroed. A table of this size gives the generator srandom seeds.
    initstate_r(1, reinterpret_cast<char *>(_table), sizeof _table, &_data);
    this->seed(seed);
}

void NoiseStream::seed(unsigned int seed) {
    if (seed == 0) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        seed = static_cast<unsigned int>(tv.tv_usec);
    }
    srandom_r(seed, &_data);
}

SubNoiseL::SubNoiseL(int period, unsigned int seed) : SubNoise(period, seed) {
    if (period < 1) {
        rterror("SubNoiseL", "hold period must be at least 1 sample (got %d)", period);
        _period = 0;
    }
}
