#include "CLAR.h"

#include "cfuncs.h"
#include "message.h"
#include "numeric.h"

namespace {
// Every field is read once, when the note starts.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kAtStart, 0},  // p2 noise in the breath
    {PRead::kAtStart, 0},  // p3 length of line 1, samples (truncated, 0 to 500)
    {PRead::kAtStart, 0},  // p4 length of line 2, the same
    {PRead::kAtStart, 0},  // p5 amplitude
    {PRead::kAtStart, 0},  // p6 weight of line 2 in the feedback (line 1 gets 0.9 - p6)
    {PRead::kAtStart, 0},  // p7 pan
};
}  // namespace

CLAR::CLAR() { declare(kFields); }

int CLAR::init(double p[], int /*n*/) {
    const float dur = static_cast<float>(p[1]);
    if (rtsetoutput(static_cast<float>(p[0]), dur, this) == -1) return -1;
    if (!_noiseEnv.openSlot(1, SR, dur)) sonovar_advise(name(), "Setting noise amp curve to all 1's.");
    if (!_outEnv.openSlot(2, SR, dur)) sonovar_advise(name(), "Setting output amp curve to all 1's.");
    _length1 = saturate_int(p[3]);
    _length2 = saturate_int(p[4]);
    // A negative length would read ahead of the write index, past the line.
    if (_length1 < 0 || _length2 < 0) return die(name(), "Line lengths must not be negative.");
    mdelset(SR, _line1, _record1, kLineLength);
    mdelset(SR, _line2, _record2, kLineLength);
    _noise = static_cast<float>(p[2]);
    _amp = static_cast<float>(p[5]);
    _weight2 = static_cast<float>(p[6]);
    _pan = static_cast<float>(p[7]);
    return static_cast<int>(nSamps());
}

void CLAR::doupdate() {
    const int frame = static_cast<int>(_currentFrame < 0x7fffffff ? _currentFrame : 0x7fffffff);
    if (_noiseEnv.present()) _noiseAmp = sonovar_table(frame, _noiseEnv.table, _noiseEnv.record);
    if (_outEnv.present()) _outAmp = _outEnv.at(_currentFrame);
}

void CLAR::render(int count) {
    float x[kSpanFrames];
    const float noise = _noise, noiseAmp = _noiseAmp, outAmp = _outAmp, amp = _amp;
    const float weight2 = _weight2;
    const float weight1 = 0.9f - weight2;
    const int length1 = _length1, length2 = _length2;
    float state = _state;
    for (int i = 0; i < count; ++i) {
        const float breath = rrand() * noise * noiseAmp + noiseAmp;
        float d1 = mdelget(_line1, length1, _record1);
        float d2 = mdelget(_line2, length2, _record2);
        d1 = d1 > 1.0f ? 1.0f : (d1 < -1.0f ? -1.0f : d1);
        d2 = d2 > 1.0f ? 1.0f : (d2 < -1.0f ? -1.0f : d2);
        const float s = breath + 0.9f * (d1 * weight1 + d2 * weight2);
        const float y = 0.3f * state + 0.7f * (-0.8f * s * s * s + 0.3f * s * s + noiseAmp - 0.5f * s);
        state = y;
        delput(y, _line2, _record2);
        delput(y, _line1, _record1);
        x[i] = y * amp * outAmp;
    }
    _state = state;
    emit(x, count, _pan);
}

int CLAR::run() {
    return renderSpans([this] { doupdate(); }, [this](int, int count) { render(count); });
}

Instrument *makeCLAR() {
    CLAR *inst = new CLAR;
    inst->set_bus_config("CLAR");
    return inst;
}
