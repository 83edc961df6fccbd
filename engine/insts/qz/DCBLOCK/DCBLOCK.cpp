#include "DCBLOCK.h"

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
};

}  // namespace

DCBLOCK::DCBLOCK() { declare(kFields); }

DCBLOCK::~DCBLOCK() = default;

int DCBLOCK::init(double p[], int n) {
    _nargs = n;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (_inChannels != outputChannels())
        return die(name(), "The number of input channels must be the same as the number of output channels.");
    _blockers.assign(_inChannels, Odcblock());
    return static_cast<int>(nSamps());
}

int DCBLOCK::run() {
    readInput();
    return renderSpans(
        [this] {
            double p[4];
            updateDeclared(p, 4);
            _amp = static_cast<float>(p[3]);
        },
        [this](int offset, int count) {
            // Input and output frames share one layout: channel c of frame i
            // at i x channels + c. Many channels take a few pieces, so that
            // the buffer stays small.
            constexpr int kSamples = 2048;
            float out[kSamples];
            const int channels = _inChannels;
            const int step = kSamples / channels;
            const float amp = _amp;
            for (int done = 0; done < count; done += step) {
                const int n = count - done < step ? count - done : step;
                const float *in = _in + static_cast<size_t>(offset + done) * channels;
                for (int c = 0; c < channels; ++c) {
                    Odcblock blocker = _blockers[c];
                    for (int i = 0; i < n; ++i)
                        out[i * channels + c] = blocker.next(in[i * channels + c]) * amp;
                    _blockers[c] = blocker;
                }
                emitFrames(out, n);
            }
        });
}

Instrument *makeDCBLOCK() {
    DCBLOCK *inst = new DCBLOCK;
    inst->set_bus_config("DCBLOCK");
    return inst;
}
