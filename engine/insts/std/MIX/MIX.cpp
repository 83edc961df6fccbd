#include "MIX.h"

#include "message.h"

int MIX::init(double p[], int /*n*/) {
    float dur = static_cast<float>(p[2]);
    if (dur < 0.0f) dur = -dur - static_cast<float>(p[1]);
    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
    _inChannels = inputChannels();
    _outChan.assign(static_cast<size_t>(_inChannels > 0 ? _inChannels : 0), 0);
    for (int i = 0; i < _inChannels; ++i) {
        _outChan[i] = 4 + i < kMaxPFields ? channelOf(p[4 + i]) : 0;
        if (_outChan[i] >= outputChannels())
            return die(name(), "You wanted output channel %d, but have only specified %d output channels",
                       _outChan[i], outputChannels());
    }
    initamp(dur, p, 3, 1);
    return static_cast<int>(nSamps());
}

void MIX::doupdate() {
    if (fastUpdateAmp()) return;
    double p[4];
    update(p, 4, 1u << 3);
    _amp = formAmp(p[3]);
}

int MIX::run() {
    const int frames = framesToRun();
    const int outs = outputChannels();
    readInput();
    float *out = frameBuffer();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        for (int c = 0; c < outs; ++c) out[c] = 0.0f;
        for (int m = 0; m < _inChannels; ++m)
            if (_outChan[m] >= 0) out[_outChan[m]] += inputSample(f, m) * _amp;
        emitFrame(out);
    }
    return frames;
}

Instrument *makeMIX() {
    MIX *inst = new MIX;
    inst->set_bus_config("MIX");
    return inst;
}
