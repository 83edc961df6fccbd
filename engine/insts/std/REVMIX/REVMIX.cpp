// REVMIX: one input channel played backwards from the input start time
// towards the start of the file.
#include <cstdio>

#include "StdInstrument.h"
#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 input start: played backwards from here, s
    {PRead::kAtStart, 0},    // p2 duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 input channel
    {PRead::kChanges, 0.5},  // p5 pan
};

class REVMIX : public StdInstrument {
public:
    REVMIX() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        if (p[1] <= 0.0) return die(name(), "Input start time must be greater than zero.");
        double dur = p[2];
        if (dur > p[1]) {
            sonovar_warn(name(), "Duration is longer than the input start time; playing %g seconds.", p[1]);
            dur = p[1];
        }
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), channelOf(field(p, 4))) == -1) return -1;
        initAmpEnvelope(static_cast<float>(dur));
        return static_cast<int>(nSamps());
    }

    int configure() override { return configureInput(); }

    int run() override {
        const int frames = framesToRun();
        // Step back over the block, read it forwards, play it backwards, and
        // step back again so that the next block is the one before.
        rtinrepos(this, -frames, SEEK_CUR);
        rtgetin(_in, this, frames * _inChannels);
        renderSpans(
            [this] {
                double p[6];
                updateDeclared(p, 6);
                _amp = formAmp(p[3]);
                _pan = static_cast<float>(field(p, 5));
            },
            [this, frames](int offset, int count) {
                float x[kSpanFrames];
                const float amp = _amp;
                for (int i = 0; i < count; ++i) x[i] = inputSample(frames - 1 - offset - i) * amp;
                emit(x, count, _pan);
            });
        rtinrepos(this, -frames, SEEK_CUR);
        return frames;
    }
};

}  // namespace

Instrument *makeREVMIX() {
    Instrument *inst = new REVMIX;
    inst->set_bus_config("REVMIX");
    return inst;
}
