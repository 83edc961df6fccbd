#include "DEL1.h"

#include "message.h"
#include "numeric.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude of the dry side
    {PRead::kChanges, 0},  // p4 delay time, s
    {PRead::kChanges, 0},  // p5 level of the delayed side
    {PRead::kAtStart, 0},  // p6 input channel
    {PRead::kAtStart, 0},  // p7 ring-down, s (absent: p4)
};
}  // namespace

DEL1::DEL1() { declare(kFields); }

DEL1::~DEL1() { delete _line; }

int DEL1::init(double p[], int n) {
    _nargs = n;
    const int inchan = saturate_int(field(p, 6));
    const double ringdown = has(7) ? p[7] : p[4];

    if (initRingDownInput(p, inchan, ringdown, _inputFrames) == -1) return -1;

    if (checkOutputs(Outputs::kStereo) == -1) return -1;
    // A delay under half a sample would round to an empty line.
    const int length = p[4] > 0.0 ? saturate_int(p[4] * SR + 0.5) : 0;
    if (length < 1) return die(name(), "Illegal delay time (%g).", p[4]);
    if (capDelay("Delay time (p4)", p[4]) == -1) return -1;
    const LineSize size{4, LineField::kDelay, p[4], length, 0};
    const long samples = lineSize(size);
    if (holdLine(static_cast<double>(samples)) == -1) return -1;
    _line = makeLine(samples, size);
    if (_line->length() == 0) return die(name(), "Can't allocate delay line memory.");
    _delsamps = p[4] * SR;

    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

void DEL1::doupdate() {
    double p[6];
    updateDeclared(p, 6);
    _amp = formAmp(p[3]);
    // A delay that turns non-positive (or NaN) mid-note keeps the last one.
    const float delsamps = static_cast<float>(p[4]) * SR;
    if (delsamps > 0.0f) _delsamps = delsamps;
    _delamp = static_cast<float>(p[5]);
}

int DEL1::run() {
    takeLongerLines();
    return renderInput(
        _inputFrames, [this] { doupdate(); },
        [this](const float *x, int count) {
            float out[2 * kSpanFrames];
            Odelayi *line = _line;
            const double delsamps = _delsamps;
            const float amp = _amp, delamp = _delamp;
            for (int i = 0; i < count; ++i) {
                out[2 * i] = x[i] * amp;
                out[2 * i + 1] = line->Odelayi::getsamp(delsamps) * delamp;
                // The line holds the input as it came: the delayed channel
                // carries neither the amplitude nor the envelope.
                line->putsamp(x[i]);
            }
            emitFrames(out, count);
        });
}

Instrument *makeDEL1() {
    DEL1 *inst = new DEL1();
    inst->set_bus_config("DEL1");
    return inst;
}
