#include "FIR.h"

#include "message.h"
#include "numeric.h"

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
    const int frames = framesToRun();
    readInput();
    float *out = frameBuffer();
    // The filter writes its first output channel only; any others stay silent.
    for (int c = 1; c < outputChannels(); ++c) out[c] = 0.0f;
    const int n = _ncoeffs;
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) {
            double p[4];
            update(p, 4, 1u << 3);
            _amp = static_cast<float>(p[3]);
        }
        if (n > 0) _x[0] = inputSample(f, 0);
        float y = 0.0f;
        for (int k = 0; k < n; ++k) y += _x[k] * _c[k];
        for (int k = n - 1; k > 0; --k) _x[k] = _x[k - 1];
        out[0] = y * _amp;
        emitFrame(out);
    }
    return frames;
}

Instrument *makeFIR() {
    FIR *inst = new FIR();
    inst->set_bus_config("FIR");
    return inst;
}
