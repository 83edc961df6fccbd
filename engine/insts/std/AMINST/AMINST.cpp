/*
 * Amplitude-modulates a carrier oscillator with a second oscillator to a variable depth. init
 * checks the output, sets the amplitude envelope, finds each oscillator's wavetable and builds
 * both oscillators. run renders in spans and calls doupdate before each span, so every changing
 * field takes effect at span boundaries. doupdate also picks the depth: p6 if given, else the
 * legacy slot-2 curve at the current frame, else 1.
 */
#include "AMINST.h"

#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 carrier frequency, Hz
    {PRead::kChanges, 0},  // p4 modulator frequency, Hz
    {PRead::kChanges, 0},  // p5 pan
    {PRead::kChanges, 1},  // p6 depth 0..1: absent, legacy slot 2 over the note, else 1
    {PRead::kAtStart, 0},  // p7 carrier wavetable: a table, else legacy slot 3, else a sine
    {PRead::kAtStart, 0},  // p8 modulator wavetable: a table, else legacy slot 4, else a sine
};
}  // namespace

AMINST::AMINST() { declare(kFields); }

int AMINST::init(double p[], int n) {
    _nargs = n;
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    const float dur = static_cast<float>(p[1]);
    initAmpEnvelope(dur);
    // openSlot is tried only when p6 is absent, so the advisory appears only when neither p6 nor
    // slot 2 supplies a depth.
    if (!has(6) && !_depthCurve.openSlot(2, SR, dur))
        sonovar_advise(name(), "no modulator amp (p6) present, defaulting to 1.0");
    findWavetable(_carrierTable, 7, n, 3, "No carrier wavetable specified, so using sine wave.");
    if (checkOscTable(_carrierTable) == -1) return -1;
    findWavetable(_modulatorTable, 8, n, 4, "No modulator wavetable specified, so using sine wave.");
    if (checkOscTable(_modulatorTable) == -1) return -1;
    numberOrAdvise(p[3], 3, "carrier frequency");
    _carrier =
        std::make_unique<Ooscili>(SR, static_cast<float>(p[3]), _carrierTable.data, _carrierTable.length);
    _modulator =
        std::make_unique<Ooscili>(SR, static_cast<float>(p[4]), _modulatorTable.data, _modulatorTable.length);
    return static_cast<int>(nSamps());
}

void AMINST::doupdate() {
    double p[7];
    // Seven entries cover p0 to p6; the wavetable fields p7 and p8 are read only at start.
    updateDeclared(p, 7);
    _amp = formAmp(p[2]);
    numberOrAdvise(p[3], 3, "carrier frequency");
    _carrier->setfrequency(static_cast<float>(p[3]));
    _modulator->setfrequency(static_cast<float>(p[4]));
    _pan = static_cast<float>(p[5]);
    if (has(6))
        _depth = static_cast<float>(p[6]);
    else
        _depth = _depthCurve.present() ? _depthCurve.at(_currentFrame) : 1.0f;
}

int AMINST::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float c[kSpanFrames], m[kSpanFrames];
                           _carrier->next(c, count);
                           _modulator->next(m, count);
                           // Taken once per span, so the amplitude and depth hold steady across
                           // the span's frames.
                           const float depth = _depth, amp = _amp;
                           for (int i = 0; i < count; ++i)
                               c[i] = (c[i] * m[i] * depth + (1.0f - depth) * c[i]) * amp;
                           emit(c, count, _pan);
                       });
}

Instrument *makeAMINST() {
    AMINST *inst = new AMINST;
    inst->set_bus_config("AMINST");
    return inst;
}
