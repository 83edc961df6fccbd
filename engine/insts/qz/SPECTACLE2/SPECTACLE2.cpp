#include "SPECTACLE2.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "PField.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 input amplitude, over the input duration
    {PRead::kAtStart, 0},    // p5 ring-down, s
    {PRead::kAtStart, 0},    // p6 FFT length
    {PRead::kAtStart, 0},    // p7 window length
    {PRead::kAtStart, 0},    // p8 window table
    {PRead::kAtStart, 0},    // p9 overlap
    {PRead::kChanges, 0},    // p10 EQ: a table, or a constant that changes
    {PRead::kChanges, 0},    // p11 delay time: a table, or a constant
    {PRead::kChanges, 0},    // p12 feedback: a table, or a constant
    {PRead::kChanges, 0},    // p13 EQ lowest, Hz
    {PRead::kChanges, 0},    // p14 EQ highest, Hz (0: Nyquist)
    {PRead::kChanges, 0},    // p15 delay lowest, Hz
    {PRead::kChanges, 0},    // p16 delay highest, Hz (0: Nyquist)
    {PRead::kAtStart, 0},    // p17 bin-mapping table
    {PRead::kChanges, 1},    // p18 wet
    {PRead::kAtStart, 0},    // p19 input channel
    {PRead::kChanges, 0.5},  // p20 pan
};
}  // namespace

SPECTACLE2::SPECTACLE2() { declare(kFields); }
SPECTACLE2::~SPECTACLE2() = default;

int SPECTACLE2::getargs(double p[], int n) {
    if (n <= 12)
        return die(
            nullptr,
            "Usage: %s(start, inskip, indur, amp, inamp, ringdur, fftlen, windowlen, windowtype, overlap, "
            "eqtable, delaytimetable, feedbacktable, eqminfreq, eqmaxfreq, delayminfreq, delaymaxfreq, "
            "binmaptable, wetpct, inchan, pan)",
            instname());
    _inamp_pfield = 4;
    _fftlen = toInt(p[6]);
    _window_len = toInt(p[7]);
    _window_pfield = 8;
    _int_overlap = toInt(p[9]);
    _wet = 1.0f;
    _dry = 0.0f;
    _inchan = toInt(field(p, 19));
    _pan = 0.5f;
    return 0;
}

int SPECTACLE2::subinit(double p[], int n) {
    int length = 0;
    _eqtable = pfieldTable(n, 10, _eqtablen);
    if (!_eqtable) _eqconst = static_cast<float>(p[10]);
    int delayLength = 0;
    _deltimetable = pfieldTable(n, 11, delayLength);
    if (!_deltimetable) _delayconst = static_cast<float>(p[11]);
    _feedbacktable = pfieldTable(n, 12, length);
    if (_feedbacktable) {
        if (_deltimetable && delayLength != length)
            return die(instname(), "Delay time and feedback tables must be the same size.");
        _group_table_size = length;
    } else {
        _feedbackconst = static_cast<float>(p[12]);
        _group_table_size = delayLength;
    }

    const double *map = pfieldTable(n, 17, length);
    if (map) {
        // A table that is absent is not mapped: compare with those present.
        if ((_eqtable && length != _eqtablen) || (_group_table_size > 0 && length != _group_table_size))
            return die(
                instname(),
                "The bin-mapping table (p17) must be the same size as the EQ and delay tables (p10-12).");
        _bin_map = map;
        const float nyquist = SR * 0.5f;
        auto ranged = [nyquist](double v) { return v != 0.0 && static_cast<float>(v) != nyquist; };
        if (field(p, 13) != 0.0 || field(p, 15) != 0.0 || ranged(field(p, 14)) || ranged(field(p, 16)))
            sonovar_warn(instname(), "Use of the bin-mapping table ignores the freq. ranges set in p13-16.");
    }

    set_freqrange(static_cast<float>(field(p, 15)), static_cast<float>(field(p, 16)), "delay");

    _maxdelsamps = static_cast<int>(SR * kMaxDelayTime / static_cast<float>(_decimation) + 0.5f);

    // Each entry read whole: a sounding note may be drawing into the table.
    float longest = 0.0f;
    for (int k = 0; k <= _half_fftlen; ++k) {
        const float delay =
            _deltimetable ? static_cast<float>(loadTableValue(_deltimetable, _bin_groups[k])) : _delayconst;
        if (!(delay >= 0.0f && delay <= kMaxDelayTime))
            return die(instname(), "Delay times must be between 0 and %g seconds.", kMaxDelayTime);
        longest = std::max(longest, delay);
    }
    _ringdur = std::max(longest, static_cast<float>(p[5]));
    // Every bin has a magnitude and a phase line of the longest delay, made
    // by configure.
    return holdBytes(2.0 * (_half_fftlen + 1) * (_maxdelsamps + 1.0) * sizeof(float));
}

int SPECTACLE2::subconfigure() {
    const int bins = _half_fftlen + 1;
    // One spare point: a read maxdelsamps hops back never grows a line on
    // the render thread.
    const int length = _maxdelsamps + 1;
    try {
        _eq_bin_groups.assign(static_cast<size_t>(bins), 0);
        _mag_delay.resize(static_cast<size_t>(bins));
        _phase_delay.resize(static_cast<size_t>(bins));
        for (int k = 0; k < bins; ++k) {
            _mag_delay[k].reset(new Odelay(length));
            _phase_delay[k].reset(new Odelay(length));
            if (_mag_delay[k]->length() < length || _phase_delay[k]->length() < length) return -1;
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

void SPECTACLE2::subupdate() {
    double p[21];
    // The input amplitude is read on its own, over the input duration.
    update(p, 21, changingFields() & ~(1u << _inamp_pfield));
    _amp = static_cast<float>(p[3]);
    set_range(static_cast<float>(p[13]), static_cast<float>(p[14]), _eqRangeLow, _eqRangeHigh,
              _eq_bin_groups.data(), _eqtablen, "EQ");
    set_freqrange(static_cast<float>(p[15]), static_cast<float>(p[16]), "delay");
    if (has(18)) {
        const float v = static_cast<float>(p[18]);
        if (v != _wet) {
            _wet = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
            _dry = 1.0f - _wet;
        }
    }
    if (has(20)) _pan = static_cast<float>(p[20]);
    if (!_eqtable) _eqconst = static_cast<float>(p[10]);
    if (!_deltimetable) _delayconst = static_cast<float>(p[11]);
    if (!_feedbacktable) _feedbackconst = static_cast<float>(p[12]);
}

void SPECTACLE2::modify_analysis(bool inputPresent) {
    float *chans = _anal_chans.data();
    const int bins = _half_fftlen + 1;
    const int *eqGroups = _eq_bin_groups.data();
    const int *groups = _bin_groups.data();
    const float rate = SR;
    const int hop = _decimation, overlap = _int_overlap, longest = _maxdelsamps;
    for (int k = 0; k < bins; ++k) {
        const float eq = _eqtable ? static_cast<float>(_eqtable[eqGroups[k]]) : _eqconst;
        const int g = groups[k];
        float delay = _deltimetable ? static_cast<float>(_deltimetable[g]) : _delayconst;
        delay = delay > kMaxDelayTime ? kMaxDelayTime : (delay > 0.0f ? delay : 0.0f);
        const float in = inputPresent ? chans[2 * k] * dbToGain(eq) : 0.0f;
        const float phaseIn = chans[2 * k + 1];
        // Whole hops, lowered to a multiple of the overlap so that the
        // delayed frame unfolds at the phase it was folded at. Too short a
        // delay for that passes the bin through, as a delay of 0 does.
        int t = static_cast<int>(delay * rate + 0.5f) / hop;
        if (overlap >= 2) t -= t % overlap;
        if (t > longest) t = longest;
        if (t <= 0) {
            chans[2 * k] = in;
            chans[2 * k + 1] = phaseIn;
            continue;
        }
        const float fb = _feedbacktable ? static_cast<float>(_feedbacktable[g]) : _feedbackconst;
        // Odelay's own calls, not through the vtable: this runs per bin.
        Odelay &magLine = *_mag_delay[k];
        Odelay &phaseLine = *_phase_delay[k];
        const float m = magLine.Odelay::getsamp(t);
        const float ph = phaseLine.Odelay::getsamp(t);
        chans[2 * k] = m;
        chans[2 * k + 1] = ph;
        magLine.putsamp(in + fb * m);
        phaseLine.putsamp(inputPresent ? phaseIn : ph);
    }
}

Instrument *makeSPECTACLE2() {
    SPECTACLE2 *inst = new SPECTACLE2;
    inst->set_bus_config("SPECTACLE2");
    return inst;
}
