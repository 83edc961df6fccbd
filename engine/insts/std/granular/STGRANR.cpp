#include "STGRANR.h"

#include "ftable.h"
#include "message.h"
#include "numeric.h"

namespace {
// Every field is read once: the grains move only by their draws and the
// curves of the legacy slots.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s (negative: an end time in the input)
    {PRead::kAtStart, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 grain rate, s per slot
    {PRead::kAtStart, 0},  // p5 place in the slot: low
    {PRead::kAtStart, 0},  // p6 place in the slot: middle
    {PRead::kAtStart, 0},  // p7 place in the slot: high
    {PRead::kAtStart, 0},  // p8 place in the slot: tightness
    {PRead::kAtStart, 0},  // p9 grain duration: low
    {PRead::kAtStart, 0},  // p10 grain duration: middle
    {PRead::kAtStart, 0},  // p11 grain duration: high
    {PRead::kAtStart, 0},  // p12 grain duration: tightness
    {PRead::kAtStart, 0},  // p13 location: low
    {PRead::kAtStart, 0},  // p14 location: middle
    {PRead::kAtStart, 0},  // p15 location: high
    {PRead::kAtStart, 0},  // p16 location: tightness
    {PRead::kAtStart, 0},  // p17 transposition: low
    {PRead::kAtStart, 0},  // p18 transposition: middle
    {PRead::kAtStart, 0},  // p19 transposition: high
    {PRead::kAtStart, 0},  // p20 transposition: tightness
    {PRead::kAtStart, 0},  // p21 unused
    {PRead::kAtStart, 0},  // p22 seed
};
}  // namespace

STGRANR::STGRANR() { declare(kFields); }

int STGRANR::init(double p[], int n) {
    _nargs = n;
    const float outskip = static_cast<float>(p[0]);
    const float inskip = static_cast<float>(p[1]);
    float dur = static_cast<float>(p[2]);
    if (dur < 0.0f) dur = -dur - inskip;
    if (initInput(inskip, 0) == -1) return -1;
    if (rtsetoutput(outskip, dur, this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    if (initGrains(p, 3, dur, 2) == -1) return -1;
    if (_transposition.read(p, 17, name()) == -1) return -1;
    srrand(static_cast<uint32_t>(saturate_int(p[22])));
    return static_cast<int>(nSamps());
}

void STGRANR::advanceInput() {
    while (_needInput) {
        if (_index >= _filled) {
            // Whole blocks, whatever the slots: every frame read is used
            // once, in order.
            rtgetin(_in, this, RTBUFSAMPS * _inChannels);
            _filled = RTBUFSAMPS;
            _index = 0;
        }
        _oldest = _middle;
        _middle = _newest;
        _newest = _in[static_cast<size_t>(_index) * _inChannels];
        ++_index;
        ++_count;
        if (_position - static_cast<double>(_count) < 0.5) _needInput = false;
    }
}

void STGRANR::slot(int frames) {
    const double t = _transposition.draw();
    _increment = cpsoct(octpch(t) + 10.0) / cpsoct(10.0);
    // Ten octaves up already puts any audible input past the top of
    // hearing; a larger step only makes the input catch up by millions of
    // frames per output frame (for a large enough interval, for ever).
    constexpr double kMaxIncrement = 1024.0;
    if (!(_increment <= kMaxIncrement)) _increment = kMaxIncrement;
    // The part of a cut grain past the slot is not played.
    int cutOff = 0;
    const int offset = drawGrain(frames, cutOff);
    const int end = offset + _grainLength;
    playFrames(frames, _location0, [&](int m) {
        advanceInput();
        float sample = 0.0f;
        if (m > offset && m < end) {
            // The parabola through the last three input samples at 0, 1, 2.
            const float f = static_cast<float>(_position - static_cast<double>(_count) + 2.0);
            const float y0 = _oldest, y1 = _middle, y2 = _newest;
            const float q =
                (y0 * 0.5f - y1 + y2 * 0.5f) * f * f + (2.0f * y1 - 1.5f * y0 - y2 * 0.5f) * f + y0;
            const float env =
                _grainEnv.present() ? tablei(m - offset, _grainEnv.table, _grainEnv.record) : 1.0f;
            sample = _amp * q * env;
        }
        _position += _increment;
        if (_position - static_cast<double>(_count) >= -0.5) _needInput = true;
        return sample;
    });
}

int STGRANR::run() {
    const int n = framesToRun();
    playSlots(n, slotsFor(n, _cut), [this](int frames) { slot(frames); });
    return n;
}

Instrument *makeSTGRANR() {
    STGRANR *inst = new STGRANR;
    inst->set_bus_config("STGRANR");
    return inst;
}
