#include "REVERBIT.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "message.h"
#include "ugens.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 inskip, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude, over the input
    {PRead::kChanges, 0},  // p4 reverb time, s
    {PRead::kChanges, 0},  // p5 reverb share
    {PRead::kAtStart, 0},  // p6 right channel delay, s
    {PRead::kChanges, 0},  // p7 lowpass cutoff, Hz (0: no filter)
    {PRead::kAtStart, 1},  // p8 DC blocker (flag)
    {PRead::kAtStart, 0},  // p9 ring-down, s (absent: p4 + 0.2)
};
}  // namespace

REVERBIT::REVERBIT() { declare(kFields); }

int REVERBIT::init(double p[], int n) {
    _nargs = n;
    _dcblock = field(p, 8) != 0.0;
    const double ringdown = has(9) ? p[9] : p[4] + 0.2;

    if (checkOutputs(Outputs::kStereo) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (_inChannels > 2) return die(name(), "Can't have more than 2 input channels.");
    if (rtsetoutput(p[0], p[2] + ringdown, this) == -1) return -1;
    _inputFrames = static_cast<int>(p[2] * SR);

    if (p[4] <= 0.0) return die(name(), "Reverb time must be greater than 0.");
    if (p[5] < 0.0 || p[5] > 1.0) return die(name(), "Reverb percent must be between 0 and 1 inclusive.");
    if (p[6] <= 0.0) return die(name(), "Right chan delay time must be greater than 0.");
    if (capAbove("Right chan delay time (p6)", p[6], kMaxDelay, "seconds") == -1) return -1;
    if (p[7] < 0.0) return die(name(), "Cutoff frequency should be positive (or zero to disable filter).");
    _rvbtime = static_cast<float>(p[4]);
    _percent = static_cast<float>(p[5]);
    _delaytime = static_cast<float>(p[6]);

    if (p[7] > 0.0) {
        _filter = true;
        _cutoff = static_cast<float>(p[7]);
        designLowpass();
    } else {
        sonovar_advise(name(), "Low-pass filter disabled.");
    }

    float maxdelay = _delaytime < 0.1f ? _delaytime * 2.0f : _delaytime;
    // A delay shorter than half a sample still needs a line of one sample:
    // the line is written before it is read.
    // (The length as the delay line computes it.)
    auto length = [this](float seconds) { return static_cast<double>(SR * seconds) + 0.5; };
    if (length(maxdelay) < 1.0) maxdelay = 1.0f / SR;
    // A line past int range, or one the system cannot give, refuses the note.
    if (!(length(maxdelay) < 2147483647.0)) return die(name(), "Can't allocate delay line memory.");
    if (holdBytes(length(maxdelay) * sizeof(float)) == -1) return -1;
    try {
        _delay.assign(static_cast<size_t>(length(maxdelay)), 0.0f);
    } catch (const std::bad_alloc &) {
        return die(name(), "Can't allocate delay line memory.");
    }
    delset(SR, _delay.data(), _delayState, maxdelay);

    _reverb.assign(static_cast<size_t>(rvbsize(SR)), 0.0f);
    rvbset(SR, _rvbtime, 0, _reverb.data());
    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

void REVERBIT::designLowpass() {
    const double c = 2.0 - std::cos(_cutoff * 6.2831853 / SR);
    _b = c - std::sqrt(c * c - 1.0);
    _a = 1.0 - _b;
}

void REVERBIT::doupdate() {
    double p[8];
    // The amplitude is read over the input alone.
    update(p, 8, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));
    const float rvbtime = static_cast<float>(p[4]);
    if (rvbtime != _rvbtime) {
        _rvbtime = rvbtime;
        // Retuned in place: the reverberation already built keeps sounding.
        rvbset(SR, rvbtime > 0.0f ? rvbtime : 0.0001f, 1, _reverb.data());
    }
    _percent = std::min(std::max(static_cast<float>(p[5]), 0.0f), 1.0f);
    if (_filter && changed(_cutoff, static_cast<float>(p[7]))) {
        if (_cutoff <= 0.0f) _cutoff = 0.01f;
        designLowpass();
    }
}

int REVERBIT::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); }, [this](int offset, int count) { render(offset, count); });
}

void REVERBIT::render(int offset, int count) {
    const bool twoIn = _inChannels == 2;
    const float amp = _amp, percent = _percent, delaytime = _delaytime;
    const bool filter = _filter, dcblock = _dcblock;
    const double a = _a, b = _b;
    double prev = _prev;
    float *reverbState = _reverb.data();
    float *delayLine = _delay.data();
    float prevIn[2] = {_prevIn[0], _prevIn[1]}, prevOut[2] = {_prevOut[0], _prevOut[1]};
    float out[2 * kSpanFrames];
    for (int f = 0; f < count; ++f) {
        const float left = inputSample(offset + f, 0) * amp;
        const float right = twoIn ? inputSample(offset + f, 1) * amp : left;
        float r = -(percent * reverb(left + right, reverbState));
        if (filter) {
            const double y = a * r + b * prev;
            prev = y;
            r = static_cast<float>(y);
        }
        delput(r, delayLine, _delayState);
        const float d = delget(delayLine, delaytime, _delayState);
        float *o = out + 2 * f;
        o[0] = left + r;
        o[1] = right + d;
        if (dcblock) {
            for (int c = 0; c < 2; ++c) {
                const float y = prevOut[c] * 0.99f + (o[c] - prevIn[c]);
                prevIn[c] = o[c];
                prevOut[c] = y;
                o[c] = y;
            }
        }
    }
    _prev = prev;
    for (int c = 0; c < 2; ++c) {
        _prevIn[c] = prevIn[c];
        _prevOut[c] = prevOut[c];
    }
    emitFrames(out, count);
}

Instrument *makeREVERBIT() {
    REVERBIT *inst = new REVERBIT;
    inst->set_bus_config("REVERBIT");
    return inst;
}
