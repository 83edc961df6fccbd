#include "WAVETABLE.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p4 pan
    {PRead::kAtStart, 0},  // p5 wavetable: a table, else legacy slot 2, else a sine
};
}  // namespace

WAVETABLE::WAVETABLE() { declare(kFields); }

int WAVETABLE::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    initamp(static_cast<float>(p[1]), p, 2, 1);
    _rawFreq = static_cast<float>(p[3]);
    numberOrAdvise(p[3], 3, "frequency");
    _pan = static_cast<float>(p[4]);
    findWavetable(_wavetable, 5, n, 2);
    if (checkOscTable(_wavetable) == -1) return -1;
    _osc = std::make_unique<Ooscili>(SR, static_cast<float>(pitchHz(_rawFreq)), _wavetable.data,
                                     _wavetable.length);
    return static_cast<int>(nSamps());
}

void WAVETABLE::doupdate() {
    if (fastUpdateAmp()) return;
    double p[5];
    updateDeclared(p, 5);
    _amp = formAmp(p[2]);
    // Converting the pitch and the phase increment only when the field moved
    // keeps a steady note's updates cheap.
    const float raw = static_cast<float>(p[3]);
    if (raw != _rawFreq) {
        numberOrAdvise(raw, 3, "frequency");
        _rawFreq = raw;
        _osc->setfrequency(static_cast<float>(pitchHz(raw)));
    }
    _pan = static_cast<float>(p[4]);
}

int WAVETABLE::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           _osc->next(x, count);
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] *= amp;
                           emit(x, count, _pan);
                       });
}

Instrument *makeWAVETABLE() {
    WAVETABLE *inst = new WAVETABLE;
    inst->set_bus_config("WAVETABLE");
    return inst;
}
