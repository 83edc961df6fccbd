/*
 * Delays, feeds back and equalises each bin's magnitude and phase, with each kind cross-faded once
 * per hop between set A and set B by up to three curves over the note; a missing curve stays at 0,
 * which is set A. pre_init reads the six tables per bin and checks the delays. It sizes a
 * magnitude line and a phase line per bin for the longer of its two delays, raises the ring-down,
 * and only then opens the curves. modify_analysis reads the curves and runs the lines once per
 * frame.
 */
#include "TVSPECTACLE.h"

#include <algorithm>
#include <new>

#include "ftable.h"
#include "message.h"
#include "ugens.h"

TVSPECTACLE::TVSPECTACLE() { declare(kDelayFields); }
TVSPECTACLE::~TVSPECTACLE() = default;

int TVSPECTACLE::openCurve(Curve &c, int slot, const char *warning) {
    double *t = floc(slot);
    if (!t) return 0;
    const int len = fsize(slot);
    // Clamped in the table itself, so later notes reading the slot find
    // the values they play. A value that is not a number takes the low
    // end: left as it is, it would make every bin's delay NaN.
    bool fixed = false;
    for (int i = 0; i < len; ++i) {
        if (!(t[i] >= 0.0)) {
            t[i] = 0.0;
            fixed = true;
        } else if (t[i] > 1.0) {
            t[i] = 1.0;
            fixed = true;
        }
    }
    if (fixed) sonovar_warn(instname(), "%s", warning);
    c.table = t;
    // Stretched over the input plus the ring-down, which pre_init has already raised to the
    // longest delay before any curve is opened.
    tableset(SR, _inputdur + _ringdown, len, c.record);
    // The first point holds until the analysis cursor reaches the latency.
    c.value = static_cast<float>(t[0]);
    return 1;
}

int TVSPECTACLE::pre_init(double p[], int) {
    _wetdry = static_cast<float>(field(p, 9));
    _inchan = toInt(field(p, 10));
    _pan = static_cast<float>(field(p, 11));
    // Written as a negated range test so that NaN is refused too.
    if (!(_wetdry >= 0.0f && _wetdry <= 1.0f)) return die(instname(), "Wet/dry must be between 0 and 1.");

    const int bins = _half_fftlen;
    if (!binTable(3, _eqA)) return die(instname(), "You haven't made EQ function A (table 3).");
    if (!binTable(6, _eqB)) return die(instname(), "You haven't made EQ function B (table 6).");
    if (!binTable(4, _delayA)) return die(instname(), "You haven't made delay time function A (table 4).");
    if (!binTable(7, _delayB)) return die(instname(), "You haven't made delay time function B (table 7).");

    _maxdelsamps = maxdelsamps();
    _magLines.resize(static_cast<size_t>(bins));
    _phaseLines.resize(static_cast<size_t>(bins));
    float longest = 0.0f;
    std::vector<int> lengths(static_cast<size_t>(bins), 0);
    for (int k = 0; k < bins; ++k) {
        const float a = static_cast<float>(_delayA[k]), b = static_cast<float>(_delayB[k]);
        if (!(a >= 0.0f && a <= kMaxDelayTime))
            return die(instname(), "Delay times must be >= 0 and <= %g. (The value in table A at %d is %g.)",
                       kMaxDelayTime, k, _delayA[k]);
        if (!(b >= 0.0f && b <= kMaxDelayTime))
            return die(instname(), "Delay times must be >= 0 and <= %g. (The value in table B at %d is %g.)",
                       kMaxDelayTime, k, _delayB[k]);
        longest = std::max(longest, std::max(a, b));
        // Every delay the cross-fade reaches lies between A and B: the
        // lines hold the longer one, and a hop to spare for rounding.
        const int hops = std::max(hopsOf(_delayA[k]), hopsOf(_delayB[k]));
        // For example, 0.5 s at 44.1 kHz and a hop of 256 is 22,050 samples, 86 hops, lowered to
        // 84 for an overlap of 4: a line of 85. Zero hops for both A and B builds no line.
        lengths[k] = hops == 0 ? 0 : std::min(hops + 1, _maxdelsamps);
    }
    // The bytes of every line are held before any is allocated; a -1 from the tally ends init.
    if (holdBytes(lineBytes(lengths.data(), bins)) == -1) return -1;
    for (int k = 0; k < bins; ++k) {
        if (lengths[k] == 0) continue;
        try {
            _magLines[k].reset(new DLineN(lengths[k]));
            _phaseLines[k].reset(new DLineN(lengths[k]));
        } catch (const std::bad_alloc &) {
            return die(instname(), "Not enough memory for the delay lines.");
        }
    }
    if (longest > _ringdown) _ringdown = longest;

    if (!binTable(5, _feedbackA))
        return die(instname(), "You haven't made delay feedback function A (table 5).");
    if (!binTable(8, _feedbackB))
        return die(instname(), "You haven't made delay feedback function B (table 8).");

    if (!openCurve(_eqCurve, 9, "EQ curve values must be between 0 and 1.\nFixing..."))
        sonovar_advise(instname(), "Setting EQ table curve to all 0's (no table 9).");
    openCurve(_delayCurve, 10, "Delay time curve values must be between 0 and 1.\nFixing...");
    openCurve(_feedbackCurve, 11, "Feedback curve values must be between 0 and 1.\nFixing...");
    return 0;
}

void TVSPECTACLE::modify_analysis() {
    if (_cursor >= _latency) {
        const int at = static_cast<int>(std::min<FRAMETYPE>(_cursor - _latency, 0x7fffffff));
        for (Curve *c : {&_eqCurve, &_delayCurve, &_feedbackCurve})
            if (c->table) c->value = tablei(at, c->table, c->record);
    }
    const float e = _eqCurve.value, u = _delayCurve.value, f = _feedbackCurve.value;
    float *chans = _anal_chans.data();
    const bool input = _cursor < _anal_end;
    for (int k = 0; k < _half_fftlen; ++k) {
        const double eq = e * _eqB[k] + (1.0f - e) * _eqA[k];
        const double delay = u * _delayB[k] + (1.0f - u) * _delayA[k];
        const float in = input ? chans[2 * k] : 0.0f;
        const float phaseIn = chans[2 * k + 1];
        // A delay too short for one step of hops, such as 0.001 s against a hop of 256, gives t =
        // 0 and passes the bin at once, as does a bin with no line.
        const int t = delay == 0.0 ? 0 : hopsOf(delay);
        if (t == 0 || !_magLines[k]) {
            chans[2 * k] = static_cast<float>(in * ampdb(static_cast<float>(eq)));
            continue;
        }
        DLineN &magLine = *_magLines[k];
        DLineN &phaseLine = *_phaseLines[k];
        // Both lines are read at tap t before this hop's value goes in.
        const double m = magLine.getSample(t);
        const double ph = phaseLine.getSample(t);
        // The EQ scales the magnitude leaving the line, not the one entering it.
        chans[2 * k] = static_cast<float>(m * ampdb(static_cast<float>(eq)));
        chans[2 * k + 1] = static_cast<float>(ph);
        // The line takes the new magnitude plus the delayed one times the cross-faded feedback;
        // past the input stage only that feedback remains.
        magLine.putSample(in + (f * _feedbackB[k] + (1.0f - f) * _feedbackA[k]) * m);
        // Past the input the delayed phase is put back, so the repeats keep it.
        phaseLine.putSample(input ? phaseIn : ph);
    }
}

Instrument *makeTVSPECTACLE() {
    TVSPECTACLE *inst = new TVSPECTACLE;
    inst->set_bus_config("TVSPECTACLE");
    return inst;
}
