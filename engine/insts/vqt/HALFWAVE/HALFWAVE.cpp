/*
 * Plays a note whose period is split between two wavetables: the first is read for the fraction of
 * each period set by p6, the second for the rest. init builds one oscillator per table. doupdate
 * retunes the oscillators so each plays its whole table within its part. run counts samples
 * through the period, switching oscillators at the split and back at the period's end.
 */
#include "HALFWAVE.h"

#include <algorithm>

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 first wavetable (a table, required)
    {PRead::kAtStart, 0},  // p5 second wavetable (a table, required)
    {PRead::kChanges, 0},  // p6 fraction of the period given to the first table, 0.0001..0.9999
    {PRead::kChanges, 0},  // p7 pan
};
}  // namespace

HALFWAVE::HALFWAVE() { declare(kFields); }

int HALFWAVE::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    // Both tables are required, and a missing one refuses the note before any oscillator is made.
    if (tableField(_table[0], 4, n) == -1 || tableField(_table[1], 5, n) == -1) return -1;
    const double f = pitchHz(p[2]);
    numberOrAdvise(p[2], 2, "frequency");
    for (int i = 0; i < 2; ++i)
        _osc[i] =
            std::make_unique<Ooscili>(SR, static_cast<float>(2.0 * f), _table[i].data, _table[i].length);
    // _period and _split are in samples, since run counts samples.
    _period = SR * (1.0 / f);
    _split = _period * p[6];
    _amp = static_cast<float>(p[3]);
    _pan = static_cast<float>(p[7]);
    return static_cast<int>(nSamps());
}

void HALFWAVE::doupdate() {
    double p[8];
    updateDeclared(p, 8);
    const float f = static_cast<float>(pitchHz(p[2]));
    numberOrAdvise(p[2], 2, "frequency");
    _period = SR / f;
    // Each part of the period divides the frequency: a split of 0 or 1
    // would make one oscillator's infinite.
    const double split = std::clamp(p[6], 0.0001, 0.9999);
    _split = _period * split;
    if (_split == 0.0) _split = 0.0001;
    // Each oscillator must cover its table within its part. At 44.1 kHz, 100 Hz and a split of
    // 0.25, the period is 441 samples. The first oscillator runs at 400 Hz (110.25 samples) and
    // the second at 133.3 Hz (330.75 samples).
    _osc[0]->setfrequency(static_cast<float>(f / split));
    _osc[1]->setfrequency(static_cast<float>(f / (1.0 - split)));
    if (_split == 1.0) _split = 0.9999;
    _amp = static_cast<float>(p[3]);
    _pan = static_cast<float>(p[7]);
}

int HALFWAVE::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           const double len0 = _table[0].length, len1 = _table[1].length;
                           const double period = _period, split = _split;
                           const float amp = _amp;
                           Ooscili *osc[2] = {_osc[0].get(), _osc[1].get()};
                           // State is copied into locals for the span and written back after it,
                           // so the place in the period carries from one span to the next.
                           double counter = _counter;
                           int sounding = _sounding;
                           for (int i = 0; i < count; ++i) {
                               x[i] = osc[sounding]->next() * amp;
                               counter += 1.0;
                               if (counter > period) {
                                   sounding = 0;
                                   // Subtracting the period rather than zeroing keeps the
                                   // fractional overshoot, which also sets where the first
                                   // oscillator restarts.
                                   counter -= period;
                                   osc[0]->setphasepoints(len0 * (counter / len1));
                               } else if (counter > split && sounding == 0) {
                                   sounding = 1;
                                   osc[1]->setphasepoints(len1 * ((counter - split) / len0));
                               }
                           }
                           _counter = counter;
                           _sounding = sounding;
                           emit(x, count, _pan);
                       });
}

Instrument *makeHALFWAVE() {
    HALFWAVE *inst = new HALFWAVE;
    inst->set_bus_config("HALFWAVE");
    return inst;
}
