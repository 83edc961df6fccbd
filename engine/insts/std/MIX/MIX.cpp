#include "MIX.h"

#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s; negative: an end time in the input, duration -p2 - p1
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4, p5, ...: output channel of input channel 0, 1, ...; negative: none
};
}  // namespace

MIX::MIX() { declare(kFields); }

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
    updateDeclared(p, 4);
    _amp = formAmp(p[3]);
}

int MIX::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float out[kSpanFrames * MAXBUS];
                           const int outs = outputChannels();
                           const int ins = _inChannels;
                           const float *in = _in + static_cast<size_t>(offset) * ins;
                           const float amp = _amp;
                           const size_t total = static_cast<size_t>(count) * outs;
                           for (size_t i = 0; i < total; ++i) out[i] = 0.0f;
                           // Input channels in order for every frame, as the sums of channels
                           // mapped together were always made.
                           for (int m = 0; m < ins; ++m) {
                               const int c = _outChan[m];
                               if (c < 0) continue;
                               for (int f = 0; f < count; ++f)
                                   out[static_cast<size_t>(f) * outs + c] +=
                                       in[static_cast<size_t>(f) * ins + m] * amp;
                           }
                           emitFrames(out, count);
                       });
}

Instrument *makeMIX() {
    MIX *inst = new MIX;
    inst->set_bus_config("MIX");
    return inst;
}
