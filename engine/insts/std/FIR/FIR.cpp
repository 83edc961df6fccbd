#include "FIR.h"

#include "message.h"
#include "numeric.h"

namespace {
// The coefficients follow from p6 on.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 number of coefficients
    {PRead::kAtStart, 0},  // p5 not read
};
}  // namespace

FIR::FIR() { declare(kFields); }

int FIR::init(double p[], int /*n*/) {
    if (initInput(static_cast<float>(p[1]), 0) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    _ncoeffs = saturate_int(p[4]);
    if (_ncoeffs > kMaxCoeffs) return die(name(), "Can't have more than %d coefficients.", kMaxCoeffs);
    if (_ncoeffs < 0) _ncoeffs = 0;
    for (int i = 0; i < _ncoeffs; ++i) {
        _c[i] = static_cast<float>(p[6 + i]);
        _x[i] = 0.0f;
    }
    _amp = static_cast<float>(p[3]);
    return static_cast<int>(nSamps());
}

int FIR::run() {
    readInput();
    // The filter writes its first output channel only; any others stay silent.
    float *frame = frameBuffer();
    for (int c = 1; c < outputChannels(); ++c) frame[c] = 0.0f;
    const int n = _ncoeffs;
    return renderSpans(
        [this] {
            double p[4];
            updateDeclared(p, 4);
            _amp = static_cast<float>(p[3]);
        },
        [this, n](int offset, int count) {
            float out[kSpanFrames];
            const float *in = _in + static_cast<size_t>(offset) * _inChannels;
            const int stride = _inChannels;
            const float amp = _amp;
            for (int f = 0; f < count; ++f) {
                if (n > 0) _x[0] = in[static_cast<size_t>(f) * stride];
                float y = 0.0f;
                for (int k = 0; k < n; ++k) y += _x[k] * _c[k];
                for (int k = n - 1; k > 0; --k) _x[k] = _x[k - 1];
                out[f] = y * amp;
            }
            emitMono(out, count);
        });
}

Instrument *makeFIR() {
    FIR *inst = new FIR();
    inst->set_bus_config("FIR");
    return inst;
}
