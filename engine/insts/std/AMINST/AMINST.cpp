#include "AMINST.h"

#include "message.h"

int AMINST::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    const float dur = static_cast<float>(p[1]);
    initAmpEnvelope(dur);
    _depthFromField = n > 6;
    if (!_depthFromField && !_depthCurve.openSlot(2, SR, dur))
        sonovar_advise(name(), "no modulator amp (p6) present, defaulting to 1.0");
    findWavetable(_carrierTable, 7, n, 3, "No carrier wavetable specified, so using sine wave.");
    if (checkOscTable(_carrierTable) == -1) return -1;
    findWavetable(_modulatorTable, 8, n, 4, "No modulator wavetable specified, so using sine wave.");
    if (checkOscTable(_modulatorTable) == -1) return -1;
    numberOrAdvise(p[3], 3, "carrier frequency");
    _carrier =
        std::make_unique<Ooscili>(SR, static_cast<float>(p[3]), _carrierTable.data, _carrierTable.length);
    _modulator =
        std::make_unique<Ooscili>(SR, static_cast<float>(p[4]), _modulatorTable.data, _modulatorTable.length);
    return static_cast<int>(nSamps());
}

void AMINST::doupdate() {
    double p[7];
    update(p, 7);
    _amp = formAmp(p[2]);
    numberOrAdvise(p[3], 3, "carrier frequency");
    _carrier->setfrequency(static_cast<float>(p[3]));
    _modulator->setfrequency(static_cast<float>(p[4]));
    _pan = static_cast<float>(p[5]);
    if (_depthFromField)
        _depth = static_cast<float>(p[6]);
    else
        _depth = _depthCurve.present() ? _depthCurve.at(_currentFrame) : 1.0f;
}

int AMINST::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float c[kSpanFrames], m[kSpanFrames];
                           _carrier->next(c, count);
                           _modulator->next(m, count);
                           const float depth = _depth, amp = _amp;
                           for (int i = 0; i < count; ++i)
                               c[i] = (c[i] * m[i] * depth + (1.0f - depth) * c[i]) * amp;
                           emit(c, count, _pan);
                       });
}

Instrument *makeAMINST() {
    AMINST *inst = new AMINST;
    inst->set_bus_config("AMINST");
    return inst;
}
