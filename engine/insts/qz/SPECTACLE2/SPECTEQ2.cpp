#include "SPECTEQ2.h"

#include <cmath>

#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 FFT length
    {PRead::kAtStart, 0},    // p5 window length
    {PRead::kAtStart, 0},    // p6 window table
    {PRead::kAtStart, 0},    // p7 overlap
    {PRead::kChanges, 0},    // p8 EQ: a table, or a constant that changes
    {PRead::kChanges, 0},    // p9 lowest, Hz
    {PRead::kChanges, 0},    // p10 highest, Hz (0: Nyquist)
    {PRead::kAtStart, 0},    // p11 bin-mapping table
    {PRead::kChanges, 0},    // p12 bypass
    {PRead::kAtStart, 0},    // p13 input channel
    {PRead::kChanges, 0.5},  // p14 pan
};
}  // namespace

SPECTEQ2::SPECTEQ2() { declare(kFields); }
SPECTEQ2::~SPECTEQ2() = default;

int SPECTEQ2::getargs(double p[], int n) {
    if (n <= 8)
        return die(nullptr,
                   "Usage: %s(start, inskip, indur, amp, fftlen, windowlen, windowtype, overlap, eqtable, "
                   "minfreq, maxfreq, binmaptable, bypass, inchan, pan)",
                   instname());
    _fftlen = toInt(p[4]);
    _window_len = toInt(p[5]);
    _window_pfield = 6;
    _int_overlap = toInt(p[7]);
    _inchan = toInt(field(p, 13));
    _pan = 0.5f;
    return 0;
}

int SPECTEQ2::subinit(double p[], int n) {
    _eqtable = pfieldTable(n, 8, _group_table_size);
    if (!_eqtable) _eqconst = static_cast<float>(p[8]);
    if (has(11)) {
        int mapLength = 0;
        const double *map = pfieldTable(n, 11, mapLength);
        if (map) {
            // Without an EQ table there is nothing to map, so any map will do.
            if (_eqtable && mapLength != _group_table_size)
                return die(instname(),
                           "The bin-mapping table (p11) must be the same size as the EQ table (p8).");
            _bin_map = map;
            const float nyquist = SR * 0.5f;
            if (p[9] != 0.0 || (p[10] != 0.0 && static_cast<float>(p[10]) != nyquist))
                sonovar_warn(instname(),
                             "Use of the bin-mapping table ignores the freq. range set in p9-10.");
        }
    }
    _ringdur = 0.0f;
    return 0;
}

void SPECTEQ2::subupdate() {
    double p[15];
    updateDeclared(p, 15);
    _amp = static_cast<float>(p[3]);
    set_freqrange(static_cast<float>(p[9]), static_cast<float>(p[10]), "EQ");
    const float wet = p[12] == 0.0 ? 1.0f : 0.0f;
    if (wet != _wet) {
        _wet = wet;
        _dry = 1.0f - wet;
    }
    if (has(14)) _pan = static_cast<float>(p[14]);
    if (!_eqtable) _eqconst = static_cast<float>(p[8]);
}

void SPECTEQ2::modify_analysis(bool inputPresent) {
    float *chans = _anal_chans.data();
    const int bins = _half_fftlen + 1;
    if (!inputPresent) {
        for (int k = 0; k < bins; ++k) chans[2 * k] = 0.0f;
        return;
    }
    const int *groups = _bin_groups.data();
    const double *table = _eqtable;
    if (table) {
        for (int k = 0; k < bins; ++k) chans[2 * k] *= dbToGain(static_cast<float>(table[groups[k]]));
    } else {
        const float gain = dbToGain(_eqconst);
        for (int k = 0; k < bins; ++k) chans[2 * k] *= gain;
    }
}

Instrument *makeSPECTEQ2() {
    SPECTEQ2 *inst = new SPECTEQ2;
    inst->set_bus_config("SPECTEQ2");
    return inst;
}
