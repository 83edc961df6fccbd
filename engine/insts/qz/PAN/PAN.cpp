#include "PAN.h"

#include <algorithm>
#include <cmath>

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 input channel
    {PRead::kChanges, 0},  // p5 law: non-zero linear
    {PRead::kChanges, 0},  // p6 pan, else slot 2
};

}  // namespace

PAN::PAN() { declare(kFields); }

PAN::~PAN() = default;

int PAN::init(double p[], int n) {
    _nargs = n;
    const int inchan = toInt(field(p, 4));
    const float dur = static_cast<float>(p[2]);

    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkOutputs(Outputs::kStereo) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;

    initAmpEnvelope(dur);
    if (initControl(_panControl, 6, 2, dur,
                    "Either use the pan pfield (p6) or make an old-style gen function in slot %d.") == -1)
        return -1;
    return static_cast<int>(nSamps());
}

void PAN::doupdate() {
    double p[7];
    updateDeclared(p, 7);
    _amp = formAmp(p[3]);
    _linear = field(p, 5) != 0.0;
    // NaN pans hard to channel 1 rather than reaching the square roots.
    float pan = static_cast<float>(controlValue(_panControl, p));
    pan = pan > 0.0f ? std::min(pan, 1.0f) : 0.0f;
    // A change of law alone waits for the next change of the pan.
    if (!changed(_gainPan, pan)) return;
    if (_linear) {
        _gain[0] = pan;
        _gain[1] = 1.0f - pan;
    } else {
        _gain[0] = std::sqrt(pan);
        _gain[1] = std::sqrt(1.0f - pan);
    }
}

int PAN::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float out[2 * kSpanFrames];
                           const float amp = _amp, left = _gain[0], right = _gain[1];
                           for (int i = 0; i < count; ++i) {
                               const float x = inputSample(offset + i) * amp;
                               out[2 * i] = left * x;
                               out[2 * i + 1] = right * x;
                           }
                           emitFrames(out, count);
                       });
}

Instrument *makePAN() {
    PAN *inst = new PAN;
    inst->set_bus_config("PAN");
    return inst;
}
