/*
 * Scales each bin's magnitude by a fixed linear factor made once in pre_init from slot 3's dB
 * values, always fully wet.
 */
#include "SPECTEQ.h"

#include "ftable.h"
#include "message.h"
#include "ugens.h"

SPECTEQ::SPECTEQ() { declare(kEqFields); }
SPECTEQ::~SPECTEQ() = default;

int SPECTEQ::pre_init(double p[], int) {
    _inchan = toInt(field(p, 9));
    _pan = static_cast<float>(field(p, 10));
    _wetdry = 1.0f;
    if (!eqGains(_gains)) return die(instname(), "You haven't made the EQ function (table 3).");
    return 0;
}

void SPECTEQ::modify_analysis() {
    float *chans = _anal_chans.data();
    const bool input = _cursor < _anal_end;
    // Past the input stage every magnitude is zeroed; the last pair, bin N/2, is never touched.
    for (int k = 0; k < _half_fftlen; ++k) chans[2 * k] = input ? chans[2 * k] * _gains[k] : 0.0f;
}

Instrument *makeSPECTEQ() {
    SPECTEQ *inst = new SPECTEQ;
    inst->set_bus_config("SPECTEQ");
    return inst;
}
