/*
 * Drives the shared resonator bank with one unit impulse per period of the note's pitch. A phase
 * counts 512 points per period. init and doupdate set the step per sample from the pitch, and run
 * carries the phase across spans, setting a frame to 1 each time the phase wraps.
 */
#include "PULSE.h"

int PULSE::init(double p[], int /*n*/) {
    _pan = static_cast<float>(p[4]);
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    initamp(static_cast<float>(p[1]), p, 2, 1);
    // For example, 441 Hz at 44,100 Hz gives a step of 5.12 points, so an impulse comes every 100
    // frames.
    _si = static_cast<float>(pitchHz(p[3]) * 512.0 / SR);
    numberOrAdvise(p[3], 3, "pulse frequency");
    // Starting at a whole period makes the first step pass 512, which puts an impulse on frame 0.
    _phase = 512.0f;
    if (initBank() == -1) return -1;
    return static_cast<int>(nSamps());
}

void PULSE::doupdate() {
    // Left unset, because p is read only after updateAmpPan returns true, and it has filled p by
    // then.
    double p[5];
    if (updateAmpPan(p, 5, 2, 4)) {
        numberOrAdvise(p[3], 3, "pulse frequency");
        _si = static_cast<float>(pitchHz(p[3]) * 512.0 / SR);
    }
}

int PULSE::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           const float si = _si;
                           float phase = _phase;
                           for (int i = 0; i < count; ++i) {
                               const float next = phase + si;
                               x[i] = 0.0f;
                               // On a wrap, the remainder past 512 is kept, so impulse spacing
                               // averages the exact period.
                               if (next > 512.0f) {
                                   phase = next - 512.0f;
                                   x[i] = 1.0f;
                               } else {
                                   phase = next;
                               }
                           }
                           _phase = phase;
                           emitBank(x, count);
                       });
}

Instrument *makePULSE() {
    PULSE *inst = new PULSE();
    inst->set_bus_config("PULSE");
    return inst;
}
