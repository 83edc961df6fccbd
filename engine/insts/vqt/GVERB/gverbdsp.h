// The building blocks of the stereo reverberator and its network: an
// all-pass diffuser, a one-pole damper, a fixed delay line, and the
// reverberator record with the setters that retune it.
//
// Every block is made on the parsing thread and freed with its owner; the
// per-sample steps touch only the block's own state. Values written into a
// diffuser or a feedback line are flushed to 0 when subnormal, infinite or
// not a number, so the network can neither slow down on denormals nor keep
// a NaN circulating.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BufferTally.h"

// Nearest integer, ties to even, by the float trick of adding 1.5 x 2^23:
// the sum's low mantissa bits are the rounded value. |x| below 2^22.
inline int ff_round(float x) {
    const float sum = x + 12582912.0f;
    int32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return (bits & 0x007fffff) - 0x00400000;
}

// 0 for a value that must not enter a buffer, else the value.
inline float gverb_flush(float v) { return std::isnormal(v) ? v : 0.0f; }

struct diffuser {
    int size = 0;
    float coeff = 0.0f;  // all-pass coefficient
    int idx = 0;
    TalliedVector<float> buf;

    float step(float x) {
        const float y = buf[idx];
        const float w = gverb_flush(x - y * coeff);
        buf[idx] = w;
        if (++idx >= size) idx = 0;
        return y + coeff * w;
    }
};

struct damper {
    float damping = 0.0f;  // 0 (no damping) to 1 (holds its state)
    float delay = 0.0f;

    float step(float x) {
        delay = damping * delay + (1.0f - damping) * x;
        return delay;
    }
};

struct fixeddelay {
    int size = 0;
    int idx = 0;
    TalliedVector<float> buf;

    // The value written n writes ago; n in 1 .. size (size reads the slot the
    // next write replaces).
    float read(int n) const { return buf[(idx - n + size) % size]; }
    void write(float x) {
        buf[idx] = x;
        if (++idx >= size) idx = 0;
    }
};

// Each maker returns null when its storage cannot be had.
std::unique_ptr<diffuser> diffuser_make(int size, float coeff);
std::unique_ptr<damper> damper_make(float damping);
std::unique_ptr<fixeddelay> fixeddelay_make(int size);

// The reverberator: an input damper and diffuser, a tapped line of early
// reflections, four damped feedback lines mixed by a Householder-like
// 4 x 4 matrix, and two chains of diffusers that spread the sum into two
// decorrelated outputs.
struct ty_gverb {
    int rate = 0;
    float inputbandwidth = 0.5f;
    float drylevel = 0.0f, taillevel = 0.0f, earlylevel = 0.0f;
    std::unique_ptr<damper> inputdamper;
    float maxroomsize = 300.0f;
    float roomsize = 50.0f;
    float revtime = 7.0f;
    float maxdelay = 0.0f;
    float largestdelay = 0.0f;
    std::unique_ptr<fixeddelay> fdndels[4];
    float fdngains[4] = {};
    int fdnlens[4] = {};
    std::unique_ptr<damper> fdndamps[4];
    float fdndamping = 0.5f;
    std::unique_ptr<diffuser> ldifs[4];
    std::unique_ptr<diffuser> rdifs[4];
    std::unique_ptr<fixeddelay> tapdelay;
    int taps[4] = {};
    float tapgains[4] = {};
    float d[4] = {}, u[4] = {}, f[4] = {};
    double alpha = 0.0;

    // One input sample to one frame of left and right.
    void step(float x, float &left, float &right);
};

// Sets up `g` at `rate`: nullptr on success, else the failed allocation's
// message.
const char *gverb_setup(ty_gverb &g, int rate);
void gverb_set_roomsize(ty_gverb &g, float size);
void gverb_set_revtime(ty_gverb &g, float seconds);
void gverb_set_damping(ty_gverb &g, float damping);
void gverb_set_inputbandwidth(ty_gverb &g, float bandwidth);
// dB to gain: 10^(0.05 dB) above -90 (at most 0 dB), 0 at -90 and below.
float gverb_level(float db);

inline void ty_gverb::step(float x, float &left, float &right) {
    if (!std::isnormal(x) || std::fabs(x) > 100000.0f) x = 0.0f;
    const float z = ldifs[0]->step(inputdamper->step(x));
    for (int i = 0; i < 4; ++i) u[i] = tapgains[i] * tapdelay->read(taps[i]);
    tapdelay->write(z);
    for (int i = 0; i < 4; ++i) d[i] = fdndamps[i]->step(fdngains[i] * fdndels[i]->read(fdnlens[i]));
    float sum = x * earlylevel;
    sum += taillevel * d[0] + earlylevel * u[0];
    sum -= taillevel * d[1] + earlylevel * u[1];
    sum += taillevel * d[2] + earlylevel * u[2];
    sum -= taillevel * d[3] + earlylevel * u[3];
    f[0] = 0.5f * (d[0] + d[1] - d[2] - d[3]);
    f[1] = 0.5f * (d[0] - d[1] - d[2] + d[3]);
    f[2] = 0.5f * (-d[0] + d[1] - d[2] + d[3]);
    f[3] = 0.5f * (d[0] + d[1] + d[2] + d[3]);
    for (int i = 0; i < 4; ++i) fdndels[i]->write(gverb_flush(u[i] + f[i]));
    float l = sum, r = sum;
    for (int i = 1; i < 4; ++i) {
        l = ldifs[i]->step(l);
        r = rdifs[i]->step(r);
    }
    left = l;
    right = r;
}
