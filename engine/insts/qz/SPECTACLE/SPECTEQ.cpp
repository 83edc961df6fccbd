#include "SPECTEQ.h"

#include "ftable.h"
#include "message.h"
#include "ugens.h"

SPECTEQ::SPECTEQ() = default;
SPECTEQ::~SPECTEQ() = default;

int SPECTEQ::pre_init(double p[], int) {
    _inchan = toInt(optional(p, 9, 0.0));
    _pan = panOf(p, 10);
    _wetdry = 1.0f;
    const double *eq = floc(3);
    if (!eq) return die(instname(), "You haven't made the EQ function (table 3).");
    _eqtable = resample_functable(eq, fsize(3), _half_fftlen);
    // The table never changes during the note: its factors once, here.
    _gains.resize(_eqtable.size());
    for (size_t k = 0; k < _eqtable.size(); ++k)
        _gains[k] = static_cast<float>(ampdb(static_cast<float>(_eqtable[k])));
    return 0;
}

void SPECTEQ::modify_analysis() {
    float *chans = _anal_chans.data();
    const bool input = _cursor < _anal_end;
    for (int k = 0; k < _half_fftlen; ++k) chans[2 * k] = input ? chans[2 * k] * _gains[k] : 0.0f;
}

Instrument *makeSPECTEQ() {
    SPECTEQ *inst = new SPECTEQ;
    inst->set_bus_config("SPECTEQ");
    return inst;
}
