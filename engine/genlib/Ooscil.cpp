/*
 * Holds the table set-up of the oscillators and the envelope reader. Each constructor replaces a
 * null or empty table with one point of silence and turns a points-per-Hz value that is not finite
 * into 0. The per-sample reads therefore always have an array to index and a finite increment.
 */
#include "Ooscil.h"

namespace {
// What a missing or unreadable table plays: one point of silence.
const double kSilence[1] = {0.0};
}  // namespace

Ooscil::Ooscil(float rate, float freq, double *table, int length)
    : _si(0.0), _phase(0.0), _lendivSR(0.0), _array(table), _length(length) {
    if (table == nullptr || length < 1) {
        _array = kSilence;
        _length = 1;
    }
    // With 1024 points at 44100 Hz, 441 Hz gives 441 x 1024 / 44100 = 10.24 points per sample.
    _lendivSR = static_cast<double>(_length) / static_cast<double>(rate);
    if (!std::isfinite(_lendivSR)) _lendivSR = 0.0;
    setfrequency(freq);
}

Oenvelope::Oenvelope() { init(1.0f, 1.0f, nullptr, 0); }

Oenvelope::Oenvelope(float rate, float freq, const double *table, int length) {
    init(rate, freq, table, length);
}

void Oenvelope::init(float rate, float freq, const double *table, int length) {
    _valid = table != nullptr && length >= 1;
    _array = _valid ? table : kSilence;
    _last = _valid ? length - 1 : 0;
    // rate / freq in single precision, as the span in samples.
    _step = static_cast<double>(_last) / static_cast<double>(rate / freq);
    // A 2-second span (freq 0.5) over 101 points at 44100 Hz steps 100 / 88200 points per sample.
    if (std::isnan(_step)) _step = 0.0;
}

Ooscili::Ooscili(float rate, float freq, double *table, int length) { init(rate, freq, table, length); }

void Ooscili::init(float rate, float freq, double *table, int length) {
    _valid = table != nullptr && fits(length);
    _array = _valid ? table : kSilence;
    _length = _valid ? length : 1;
    _rate = rate;
    _phase = 0;
    _lendivSR = static_cast<double>(_length) / static_cast<double>(rate);
    if (!std::isfinite(_lendivSR)) _lendivSR = 0.0;
    _si = fixedincrement(freq);
    _envelope = Oenvelope(rate, freq, _array, _length);
}

void Ooscili::setphasepoints(double p) {
    const double len = _length;
    if (!std::isfinite(p)) p = 0.0;
    // For example, p = -1.5 on 512 points wraps to 510.5. A value that rounds onto the span after
    // scaling falls back to 0 below.
    if (p >= len || p < 0.0) {
        p = std::fmod(p, len);
        if (p < 0.0) p += len;
    }
    int64_t ph = static_cast<int64_t>(p * kFracShift);
    const int64_t span = static_cast<int64_t>(_length) * kFracShift;
    if (ph >= span || ph < 0) ph = 0;
    _phase = static_cast<int32_t>(ph);
}
