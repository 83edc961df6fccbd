/*
 * Multiplies one input channel by a wavetable oscillator to make a ring-modulated output. init
 * checks the input channel and outputs, finds the modulator table, and builds the oscillator at
 * p4's frequency; when p4 is 0 it also requires the slot-3 frequency curve. run reads the input,
 * then hands renderSpans an update callback and a span callback: doupdate refreshes amplitude,
 * frequency and pan, and the span callback scales each input sample by the oscillator and the
 * amplitude before emitting it at the current pan.
 */
#include "AM.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 modulator frequency, Hz (0 at the start: legacy slot 3)
    {PRead::kAtStart, 0},  // p5 input channel
    {PRead::kChanges, 0},  // p6 pan
    {PRead::kAtStart, 0},  // p7 modulator wavetable: a table, else legacy slot 2, else a sine
};
}  // namespace

AM::AM() { declare(kFields); }

int AM::init(double p[], int n) {
    if (initInput(static_cast<float>(p[1]), channelOf(p[5])) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    const float dur = static_cast<float>(p[2]);
    initAmpEnvelope(dur);
    findWavetable(_wavetable, 7, n, 2, "No modulator wavetable specified, so using sine wave.");
    if (checkOscTable(_wavetable) == -1) return -1;
    numberOrAdvise(p[4], 4, "modulator frequency");
    _mod = std::make_unique<Ooscili>(SR, static_cast<float>(p[4]), _wavetable.data, _wavetable.length);
    // Only an exact 0 in p4 at the start calls for the slot-3 curve, and failing to open it
    // refuses the note.
    if (p[4] == 0.0 &&
        openSlotCurve(_freqCurve, 3, dur,
                      "If p4 is zero, old-style gen table 3 must contain modulator frequency curve.") == -1)
        return -1;
    return static_cast<int>(nSamps());
}

void AM::doupdate() {
    double p[7];
    updateDeclared(p, 7);
    _amp = formAmp(p[3]);
    // A present curve overrides p4 at every update, read at the current frame.
    const double freq = _freqCurve.present() ? _freqCurve.at(_currentFrame) : p[4];
    numberOrAdvise(freq, 4, "modulator frequency");
    _mod->setfrequency(static_cast<float>(freq));
    _pan = static_cast<float>(p[6]);
}

int AM::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           // x holds at most kSpanFrames samples, so count must not exceed that.
                           float x[kSpanFrames];
                           _mod->next(x, count);
                           // Input frames are interleaved: frame offset times the channel count,
                           // plus the chosen channel, and then one frame's stride per sample.
                           const float *in = _in + static_cast<size_t>(offset) * _inChannels + _inchan;
                           const int stride = _inChannels;
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i)
                               x[i] = in[static_cast<size_t>(i) * stride] * x[i] * amp;
                           emit(x, count, _pan);
                       });
}

Instrument *makeAM() {
    AM *inst = new AM;
    inst->set_bus_config("AM");
    return inst;
}
