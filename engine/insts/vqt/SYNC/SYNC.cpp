/*
 * Plays one wavetable oscillator and restarts its phase each time a running sample count passes
 * the sync period. init reads the table and the fields and builds the oscillator. run renders
 * spans and calls doupdate between them to refresh the sync period, amplitude, frequency and pan
 * from the changing p-fields. The span routine keeps the count in _counter from one span to the
 * next.
 */
#include "SYNC.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 sync frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 oscillator frequency, Hz
    {PRead::kAtStart, 0},  // p5 wavetable (a table, required)
    {PRead::kChanges, 0},  // p6 pan
};
}  // namespace

SYNC::SYNC() { declare(kFields); }

int SYNC::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    if (tableField(_table, 5, n) == -1) return -1;
    numberOrAdvise(p[4], 4, "oscillator frequency");
    _osc = std::make_unique<Ooscili>(SR, static_cast<float>(p[4]), _table.data, _table.length);
    // setSyncPeriod turns p2, given in Hz or as a pitch, into samples: 100 Hz at 44,100 gives 441.
    setSyncPeriod(p[2]);
    return static_cast<int>(nSamps());
}

void SYNC::doupdate() {
    double p[7];
    updateDeclared(p, 7);
    setSyncPeriod(p[2]);
    _amp = static_cast<float>(p[3]);
    numberOrAdvise(p[4], 4, "oscillator frequency");
    _osc->setfrequency(static_cast<float>(p[4]));
    _pan = static_cast<float>(p[6]);
}

int SYNC::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           Ooscili &osc = *_osc;
                           const double period = _syncPeriod;
                           const float amp = _amp;
                           double counter = _counter;
                           for (int i = 0; i < count; ++i) {
                               x[i] = osc.next() * amp;
                               counter += 1.0;
                               // The strict > makes the counter reach 442 on frame 441, so the
                               // next frame starts a new cycle. Subtracting the period keeps the
                               // remainder, so a period that is not a whole number averages out.
                               if (counter > period) {
                                   osc.setphasepoints(0.0);
                                   counter -= period;
                               }
                           }
                           _counter = counter;
                           emit(x, count, _pan);
                       });
}

Instrument *makeSYNC() {
    SYNC *inst = new SYNC;
    inst->set_bus_config("SYNC");
    return inst;
}
