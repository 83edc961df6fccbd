// NOISE: white noise from the engine's shared uniform generator.
#include "StdInstrument.h"
#include "ugens.h"

namespace {

// NOISE fills each span with samples from rrand scaled by the current amplitude, then sends them
// out at the current pan. The amplitude and pan are re-read at each control update.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0.5},  // p3 pan
};

class NOISE : public StdInstrument {
public:
    NOISE() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        // The amplitude envelope spans the note's duration (p1).
        initAmpEnvelope(static_cast<float>(p[1]));
        return static_cast<int>(nSamps());
    }

    int run() override {
        return renderSpans(
            [this] {
                double p[4];
                updateDeclared(p, 4);
                _amp = formAmp(p[2]);
                // At the default pan of 0.5, each channel gets half the level; at a pan of 1,
                // everything goes to channel 0.
                _pan = static_cast<float>(field(p, 3));
            },
            [this](int, int count) {
                float x[kSpanFrames];
                const float amp = _amp;
                // There is one rrand draw per sample, so the generator's sequence runs on unbroken
                // across spans.
                for (int i = 0; i < count; ++i) x[i] = rrand() * amp;
                emit(x, count, _pan);
            });
    }
};

}  // namespace

Instrument *makeNOISE() {
    Instrument *inst = new NOISE;
    inst->set_bus_config("NOISE");
    return inst;
}
