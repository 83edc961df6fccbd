/*
 * Sends white noise through the shared resonator bank as a note whose amplitude and pan can change
 * while it plays. init sets the output span and amplitude, then copies the current `setup`
 * description into the note's own filters. run renders spans, calling doupdate between them to
 * refresh amplitude and pan.
 */
#include "IINOISE.h"

#include "ugens.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 pan
};
}  // namespace

IINOISE::IINOISE() { declare(kFields); }

int IINOISE::init(double p[], int /*n*/) {
    _pan = static_cast<float>(p[3]);
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    initamp(static_cast<float>(p[1]), p, 2, 1);
    if (initBank() == -1) return -1;
    return static_cast<int>(nSamps());
}

void IINOISE::doupdate() {
    // Zeroed because updateAmpPan leaves p untouched on its fast-update path.
    double p[4] = {};
    updateAmpPan(p, 4, 2, 3);
}

int IINOISE::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           // Each frame gets a fresh rrand() value as the excitation for emitBank.
                           for (int i = 0; i < count; ++i) x[i] = rrand();
                           emitBank(x, count);
                       });
}

Instrument *makeIINOISE() {
    IINOISE *inst = new IINOISE();
    inst->set_bus_config("IINOISE");
    return inst;
}
