#include "DCBLOCK.h"

#include "message.h"

DCBLOCK::DCBLOCK() = default;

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
    const int frames = framesToRun();
    const int channels = _inChannels;
    float *out = frameBuffer();
    Odcblock *blockers = _blockers.data();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) {
            double p[4];
            update(p, 4);
            _amp = static_cast<float>(p[3]);
        }
        for (int c = 0; c < channels; ++c) out[c] = blockers[c].next(inputSample(f, c)) * _amp;
        emitFrame(out);
    }
    return frames;
}

Instrument *makeDCBLOCK() {
    DCBLOCK *inst = new DCBLOCK;
    inst->set_bus_config("DCBLOCK");
    return inst;
}
