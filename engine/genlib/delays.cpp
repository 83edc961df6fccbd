// Delay line, comb units and the small Schroeder reverberator.
#include "ugens.h"

#include <cmath>

namespace {
// Converts a non-negative count computed in double; NaN, negatives and
// values past int range (only an absurd rate or time gives them) become 0 or
// the limit instead of an undefined conversion.
inline int tocount(double v, int limit) {
    if (!(v > 0.0)) return 0;
    return v >= static_cast<double>(limit) ? limit : static_cast<int>(v);
}

constexpr int kMaxCount = 0x7fffff00;

// The largest unit, in floats: a float that holds an integer exactly, small
// enough that the six units of a reverberator together stay below kMaxCount.
constexpr float kMaxUnit = 268435424.0f;
static_assert(6.0 * kMaxUnit < kMaxCount, "a reverberator's units must fit an int count");

// A unit's element 0 as combset stores it: (rate x loop time) + 0.5 + 3 in
// single precision, whose int is the unit's size. At least one delay sample
// (a unit of none would step onto the next unit's header) and at most
// kMaxUnit floats, both decided before anything becomes an int.
inline float unitsize(float rate, float looptime) {
    const float size = static_cast<float>(static_cast<double>(rate * looptime) + 0.5 + 3.0);
    if (!(size >= 4.0f)) return 4.0f;
    return size > kMaxUnit ? kMaxUnit : size;
}

const float kLoopTimes[6] = {0.0297f, 0.0371f, 0.0411f, 0.0437f, 0.005f, 0.0017f};

// Advances a packed unit and gives the index of its oldest sample.
inline int stepunit(float *u) {
    float p = u[2];
    if (p >= static_cast<float>(static_cast<int>(u[0]))) p = 3.0f;
    u[2] = p + 1.0f;
    return static_cast<int>(p);
}

inline float *nextunit(float *u) { return u + static_cast<int>(u[0]); }
}  // namespace

extern "C" {

void delset(float rate, float *buffer, int *state, float maxdelay) {
    state[0] = 0;
    state[1] = tocount(rate, kMaxCount);
    state[2] = tocount(static_cast<double>(rate * maxdelay) + 0.5, kMaxCount);
    for (int i = 0; i < state[2]; ++i) buffer[i] = 0.0f;
}

void delput(float sample, float *buffer, int *state) {
    buffer[state[0]] = sample;
    if (++state[0] >= state[2]) state[0] = 0;
}

float delget(float *buffer, float delay, int *state) {
    const double d = static_cast<double>(static_cast<float>(state[1]) * delay) + 0.5;
    // A negative delay would read ahead of the write index, past the line's
    // end; NaN has no position at all. Both read silence, like a delay longer
    // than the line.
    if (!(d >= 0.0) || d >= static_cast<double>(kMaxCount)) return 0.0f;
    int i = state[0] - static_cast<int>(d);
    if (i < 0) {
        i += state[2];
        if (i < 0) return 0.0f;
    }
    return buffer[i];
}

void combset(float rate, float looptime, float rvbtime, int keep, float *unit) {
    unit[0] = unitsize(rate, looptime);
    // The gain at which a recirculating signal falls by 60 dB over rvbtime.
    unit[1] = static_cast<float>(std::pow(0.001, static_cast<double>(looptime / rvbtime)));
    if (keep == 0) {
        const int end = tocount(unit[0], kMaxCount);
        for (int i = 3; i < end; ++i) unit[i] = 0.0f;
        unit[2] = 3.0f;
    }
}

void rvbset(float rate, float rvbtime, int keep, float *array) {
    static const float kCombTimes[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    float *u = array;
    for (float t : kCombTimes) {
        combset(rate, t, rvbtime, keep, u);
        u = nextunit(u);
    }
    // Reverb times chosen so that both all-pass gains come out at about 0.7.
    combset(rate, 0.005f, 0.096835f, keep, u);
    u = nextunit(u);
    combset(rate, 0.0017f, 0.032924f, keep, u);
}

int rvbsize(float rate) {
    // The sizes exactly as combset stores them: rounded to single precision,
    // a large one may come out a float or two above its product.
    double units = 0.0;
    for (float t : kLoopTimes) units += static_cast<int>(unitsize(rate, t));
    const double customary = static_cast<double>(rate) * 0.1583 + 18 + 2;
    return tocount(customary > units ? customary : units, kMaxCount);
}

float reverb(float sample, float *array) {
    float *u = array;
    float s[4];
    for (float &out : s) {
        const int k = stepunit(u);
        out = u[k];
        u[k] = u[1] * out + sample;
        u = nextunit(u);
    }
    const float sum = s[0] + ((s[1] + s[2]) + s[3]);

    int k = stepunit(u);
    float d = u[k];
    float w = sum + u[1] * d;
    u[k] = w;
    const float a = d - w * u[1];
    u = nextunit(u);

    // The 0.25 scales the first all-pass's output on its way into the second.
    k = stepunit(u);
    d = u[k];
    w = static_cast<float>(static_cast<double>(a) * 0.25 + static_cast<double>(u[1] * d));
    u[k] = w;
    return d - w * u[1];
}

}  // extern "C"
