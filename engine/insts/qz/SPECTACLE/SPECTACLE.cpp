/*
 * A spectral delay built on SPECTACLE_BASE. pre_init, called from the base's init before the
 * windows and rings exist, turns slots 3, 4 and 5 into per-bin EQ gains, delays in hops and
 * feedback factors, and allocates one magnitude and one phase line for each delayed bin. The base
 * calls modify_analysis once per hop, between analysis and resynthesis, to rewrite the bins in
 * place.
 */
#include "SPECTACLE.h"

#include <algorithm>
#include <new>

#include "ftable.h"
#include "message.h"
#include "ugens.h"

SPECTACLE::SPECTACLE() { declare(kDelayFields); }
SPECTACLE::~SPECTACLE() = default;

int SPECTACLE::pre_init(double p[], int) {
    _wetdry = static_cast<float>(field(p, 9));
    _inchan = toInt(field(p, 10));
    _pan = static_cast<float>(field(p, 11));
    // Written as a negated test so that NaN is refused too.
    if (!(_wetdry >= 0.0f && _wetdry <= 1.0f)) return die(instname(), "Wet/dry must be between 0 and 1.");

    if (!eqGains(_gains)) return die(instname(), "You haven't made the EQ function (table 3).");

    if (!binTable(4, _deltimetable))
        return die(instname(), "You haven't made the delay time function (table 4).");
    const int maxHops = maxdelsamps();
    _hops.assign(static_cast<size_t>(_half_fftlen), 0);
    _magLines.resize(static_cast<size_t>(_half_fftlen));
    _phaseLines.resize(static_cast<size_t>(_half_fftlen));
    float longest = 0.0f;
    for (int k = 0; k < _half_fftlen; ++k) {
        const float d = static_cast<float>(_deltimetable[k]);
        if (!(d >= 0.0f && d <= kMaxDelayTime))
            return die(instname(), "Delay times must be >= 0 and <= %g.", kMaxDelayTime);
        longest = std::max(longest, d);
        // A delay of 0, or one too short for a whole step of hops, passes
        // the bin through.
        _hops[k] = d == 0.0f ? 0 : std::min(hopsOf(_deltimetable[k]), maxHops);
    }
    // Memory for every line is reserved before any line is made.
    if (holdBytes(lineBytes(_hops.data(), _half_fftlen)) == -1) return -1;
    for (int k = 0; k < _half_fftlen; ++k) {
        if (_hops[k] == 0) continue;
        try {
            _magLines[k].reset(new DLineN(_hops[k]));
            _phaseLines[k].reset(new DLineN(_hops[k]));
        } catch (const std::bad_alloc &) {
            return die(instname(), "Not enough memory for the delay lines.");
        }
    }
    // The ring-down is stretched to the longest delay so that delayed bins can still sound after
    // the input ends.
    if (longest > _ringdown) _ringdown = longest;

    if (!binTable(5, _feedbacktable))
        return die(instname(), "You haven't made the delay feedback function (table 5).");
    return 0;
}

void SPECTACLE::modify_analysis() {
    float *chans = _anal_chans.data();
    // Past _anal_end no new frames are analysed: bins take zero magnitude and recirculate their
    // own phase, so feedback tails keep going.
    const bool input = _cursor < _anal_end;
    for (int k = 0; k < _half_fftlen; ++k) {
        const float in = input ? chans[2 * k] * _gains[k] : 0.0f;
        const float phaseIn = chans[2 * k + 1];
        const int t = _hops[k];
        if (t == 0) {
            chans[2 * k] = in;
            continue;
        }
        DLineN &magLine = *_magLines[k];
        DLineN &phaseLine = *_phaseLines[k];
        const double m = magLine.getSample(t);
        const double ph = phaseLine.getSample(t);
        chans[2 * k] = static_cast<float>(m);
        chans[2 * k + 1] = static_cast<float>(ph);
        // With feedback 0.5, a magnitude of 1 fed in once comes back as 1, then 0.5, then 0.25,
        // one delay apart.
        magLine.putSample(m * _feedbacktable[k] + in);
        phaseLine.putSample(input ? phaseIn : ph);
    }
}

Instrument *makeSPECTACLE() {
    SPECTACLE *inst = new SPECTACLE;
    inst->set_bus_config("SPECTACLE");
    return inst;
}
