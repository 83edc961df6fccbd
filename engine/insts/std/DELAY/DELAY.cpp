#include "DELAY.h"

#include "message.h"
#include "numeric.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude, over the input duration
    {PRead::kChanges, 0},  // p4 delay time, s
    {PRead::kChanges, 0},  // p5 feedback
    {PRead::kAtStart, 0},  // p6 ring-down, s
    {PRead::kAtStart, 0},  // p7 input channel
    {PRead::kChanges, 0},  // p8 pan
};
}  // namespace

DELAY::DELAY() { declare(kFields); }

DELAY::~DELAY() { delete _line; }

int DELAY::init(double p[], int n) {
    _nargs = n;
    const int inchan = saturate_int(field(p, 7));

    if (initRingDownInput(p, inchan, p[6], _inputFrames) == -1) return -1;

    if (!(p[4] > 0.0)) return die(name(), "Invalid delay time (%g)", p[4]);
    if (capDelay("Delay time (p4)", p[4]) == -1) return -1;
    const int length = saturate_int(p[4] * SR + 0.5);
    const LineSize size{4, LineField::kDelay, p[4], length > 100 ? length : 100, 0};
    const long samples = lineSize(size);
    if (holdLine(static_cast<double>(samples)) == -1) return -1;
    _line = makeLine(samples, size);
    if (_line->length() == 0) return die(name(), "Can't allocate delay line memory.");
    _delsamps = p[4] * SR;

    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

void DELAY::doupdate() {
    // The amplitude runs its course over the input and holds through the
    // ring-down: it is read apart from the other changing fields.
    double p[9] = {};
    update(p, 9, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));
    // A delay that turns non-positive (or NaN) mid-note keeps the last one.
    const float delsamps = static_cast<float>(p[4]) * SR;
    if (delsamps > 0.0f) _delsamps = delsamps;
    _regen = static_cast<float>(p[5]);
    _pan = static_cast<float>(p[8]);
}

int DELAY::run() {
    takeLongerLines();
    return renderInput(
        _inputFrames, [this] { doupdate(); },
        [this](float *x, int count) {
            Odelayi *line = _line;
            const double delsamps = _delsamps;
            const float regen = _regen, amp = _amp;
            for (int i = 0; i < count; ++i) {
                const float y = line->Odelayi::getsamp(delsamps) * regen + x[i] * amp;
                line->putsamp(y);
                x[i] = y;
            }
            emit(x, count, _pan);
        });
}

Instrument *makeDELAY() {
    DELAY *inst = new DELAY();
    inst->set_bus_config("DELAY");
    return inst;
}
