// Table readers, oscillators, envelopes and line segments.
#include "ugens.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int kBuzzTable = 1024;  // the pulse generators' sine table length
// Far above any audible count; keeps the index products inside 64-bit range.
constexpr float kMaxHarmonics = 1e9f;

// Brings a phase back into 0 <= phase < len. The common cases cost one
// comparison; a huge increment falls to fmodf instead of a long loop, and a
// phase that is not a number, or that rounds onto len, restarts at 0.
inline float wrapphase(float p, float len) {
    if (p >= len) {
        p -= len;
        if (p >= len) p = std::fmod(p, len);
    } else if (p < 0.0f) {
        p += len;
        if (p < 0.0f) p = std::fmod(p, len) + len;
    }
    if (!(p >= 0.0f && p < len)) p = 0.0f;
    return p;
}

// An index computed in double, clamped into 0 .. last before it becomes an
// int (the cast of an out-of-range or NaN value would be undefined).
inline int clampindex(double x, int last) {
    if (!(x >= 0.0)) return 0;
    if (x >= static_cast<double>(last)) return last;
    return static_cast<int>(x);
}

// One pulse sample; `strict` selects bbuzz's exact-zero test instead of
// buzz's small-denominator threshold.
inline float buzzsample(float amp, float h2n, float h2np1, const double *table, float p, bool strict) {
    const int j = static_cast<int>(p);
    const int k = (j + 1) & (kBuzzTable - 1);
    const float q = static_cast<float>(static_cast<long long>((p - static_cast<float>(j)) * h2np1)) / h2np1;
    const float d = static_cast<float>(table[j]);
    const float den = static_cast<float>(d + q * (table[k] - d));
    if (strict ? den == 0.0f : std::fabs(den) < 1e-7f) return amp;
    // A 64-bit product: the phase times 2n + 1 passes 2^31 for large harmonic
    // counts, and its value modulo the table is all that is used.
    const int m = static_cast<int>(static_cast<long long>(h2np1 * p) % kBuzzTable);
    return static_cast<float>((table[m] / den - 1.0) * amp / h2n);
}
}  // namespace

extern "C" {

float oscil(float amp, float si, double *table, int length, float *phase) {
    const float len = static_cast<float>(length);
    float old = *phase;
    if (!(old >= 0.0f && old < len)) old = wrapphase(old, len);
    *phase = wrapphase(old + si, len);
    return static_cast<float>(static_cast<double>(amp) * table[static_cast<int>(old)]);
}

float oscili(float amp, float si, double *table, int length, float *phase) {
    const float len = static_cast<float>(length);
    float old = *phase;
    if (!(old >= 0.0f && old < len)) old = wrapphase(old, len);
    *phase = wrapphase(old + si, len);
    const int i = static_cast<int>(old);
    const int k = (i + 1 < length) ? i + 1 : 0;
    const double frac = static_cast<double>(old - static_cast<float>(i));
    return static_cast<float>(static_cast<double>(amp) * (table[i] + (table[k] - table[i]) * frac));
}

void tableset(float rate, float duration, int size, float *record) {
    const double last = static_cast<double>(rate * duration) - 0.9999;
    record[0] = static_cast<float>(clampindex(last, 0x7fffff80));
    record[1] = static_cast<float>(size - 1);
}

// A note shorter than two samples leaves record[0] at 0: sample 0 then
// reads 0/0, which the NaN test sends to the first point, and later samples
// read +inf, which is past the end.
float sonovar_table(int nsample, double *table, float *record) {
    const float x = (static_cast<float>(nsample) / record[0]) * record[1];
    if (!(x >= 0.0f)) return static_cast<float>(table[0]);
    if (x >= record[1]) return static_cast<float>(table[static_cast<int>(record[1])]);
    return static_cast<float>(table[static_cast<int>(x)]);
}

float tablei(int nsample, double *table, float *record) {
    const float x = (static_cast<float>(nsample) / record[0]) * record[1];
    if (!(x >= 0.0f)) return static_cast<float>(table[0]);
    if (x >= record[1]) return static_cast<float>(table[static_cast<int>(record[1])]);
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return static_cast<float>(table[i] + (table[i + 1] - table[i]) * static_cast<double>(f));
}

float wshape(float x, double *table, int length) {
    const float y = (x + 1.0f) * static_cast<float>(static_cast<double>(length - 1) * 0.5);
    if (!(y > 0.0f)) return static_cast<float>(table[0]);
    if (y >= static_cast<float>(length - 1)) return static_cast<float>(table[length - 1]);
    const int i = static_cast<int>(y);
    const float f = y - static_cast<float>(i);
    return static_cast<float>(table[i] + (table[i + 1] - table[i]) * static_cast<double>(f));
}

float buzz(float amp, float si, float harmonics, double *sinetable, float *phase) {
    constexpr float len = static_cast<float>(kBuzzTable);
    float p = *phase;
    if (!(p >= 0.0f && p < len)) p = wrapphase(p, len);
    *phase = wrapphase(p + si, len);
    // No harmonics is an empty sum: silence rather than a division by zero.
    if (!(harmonics > 0.0f)) return 0.0f;
    if (harmonics > kMaxHarmonics) harmonics = kMaxHarmonics;
    const float h2n = 2.0f * harmonics;
    return buzzsample(amp, h2n, h2n + 1.0f, sinetable, p, false);
}

float *bbuzz(float amp, float si, float harmonics, double *sinetable, float *phase, float *out, int count) {
    constexpr float len = static_cast<float>(kBuzzTable);
    float p = *phase;
    if (!(p >= 0.0f && p < len)) p = wrapphase(p, len);
    const bool silent = !(harmonics > 0.0f);
    if (harmonics > kMaxHarmonics) harmonics = kMaxHarmonics;
    const float h2n = 2.0f * harmonics;
    const float h2np1 = h2n + 1.0f;
    for (int n = 0; n < count; ++n) {
        out[n] = silent ? 0.0f : buzzsample(amp, h2n, h2np1, sinetable, p, true);
        p = wrapphase(p + si, len);
    }
    *phase = p;
    return out;
}

void evset(float rate, float duration, float rise, float decay, int length, float *record) {
    if (rise < 0.0f) rise = -(rise * duration);
    if (decay < 0.0f) decay = -(decay * duration);
    record[0] = rate * duration;
    record[1] = (duration - decay) / duration;
    record[2] = rise / duration;
    record[3] = static_cast<float>(length);
    record[4] = decay / duration;
}

// The table indices are clamped: past the note's end, with a zero decay, or
// where rounding puts the decay's first index on the table length, the read
// stays on the nearest end point.
float evp(int nsample, double *risetable, double *decaytable, float *record) {
    const int last = static_cast<int>(record[3]) - 1;
    if (last < 0) return 0.0f;  // no envelope table behind the record
    const float x = static_cast<float>(nsample) / record[0];
    if (x > record[1]) {
        const double pos =
            static_cast<double>(record[3]) * (1.0 - static_cast<double>((x - record[1]) / record[4]));
        return static_cast<float>(decaytable[clampindex(pos, last)]);
    }
    if (x >= record[2]) return 1.0f;
    return static_cast<float>(risetable[clampindex(x * record[3] / record[2], last)]);
}

int setline(float *pairs, short count, int length, double *array) {
    if (count < 2 || (count & 1)) {
        std::fputs("Something wrong with phrase, check args\n", stderr);
        return -1;
    }
    const float first = pairs[0];
    const double step = static_cast<double>(pairs[count - 2] - first) / static_cast<double>(length);
    long long pos = 0;
    for (int i = 0; i + 3 < count; i += 2) {
        const float t0 = pairs[i], t1 = pairs[i + 2];
        const double a = pairs[i + 1];
        const float b = pairs[i + 3];
        if (t0 == t1) continue;
        // Tested in double before any conversion: a zero or tiny step (and so an
        // infinite or NaN count) is the same confusion as too many points. A
        // step that is not a positive finite number (a last time of -0 or of
        // infinity) places no point anywhere, so it is refused before use.
        const double pts = static_cast<double>(t1 - t0) / step + 0.5;
        if (!(step > 0.0 && std::isfinite(step)) || t0 > t1 || !(pts < static_cast<double>(length) + 1.0)) {
            std::fputs(" confusion on phrase card\n", stderr);
            return -1;
        }
        const int points = pts < 1.0 ? 1 : static_cast<int>(pts);
        // A segment that begins before slot 0 keeps its own ramp: its points
        // there are counted but not written. The positions stay in 64 bits
        // (a first time far below 0 lies far outside any int), and those
        // past the end are never written.
        const auto place = [length](double x) -> long long {
            constexpr double kFar = 4e18;
            if (!(x > -kFar)) return -static_cast<long long>(kFar);
            return x > length ? length : static_cast<long long>(x);
        };
        const long long start = place(t0 / step + 0.5);
        const long long end = place(t1 / step + 0.5);
        pos = start;
        if (start >= end) continue;
        const double slope = static_cast<double>(b - static_cast<float>(a));
        for (long long at = start < 0 ? 0 : start; at < end; ++at) {
            if (at >= length) return 0;
            array[at] = a + slope * (static_cast<double>(at - start) / points);
        }
        pos = end;
    }
    if (pos < length) {
        // Nothing written (every segment empty) holds the last value given.
        const double hold = pos > 0 ? array[pos - 1] : static_cast<double>(pairs[count - 1]);
        for (long long n = pos < 0 ? 0 : pos; n < length; ++n) array[n] = hold;
    }
    return 0;
}

}  // extern "C"
