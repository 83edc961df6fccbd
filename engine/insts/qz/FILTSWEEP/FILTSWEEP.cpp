/*
 * Runs one input channel through a cascade of identical two-pole sections, optionally balanced
 * back to the dry level, then scales and pans it. init validates the fields, sizes the output to
 * the input plus the ring-down, and builds the sections and the frequency and bandwidth controls.
 * run reads the input once, then renderSpans calls doupdate before each span. doupdate redesigns
 * every section only when the centre or the bandwidth has moved.
 */
#include "FILTSWEEP.h"

#include <algorithm>
#include <cmath>

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude, read over the input
    {PRead::kAtStart, 0},    // p4 ring-down, s
    {PRead::kAtStart, 1},    // p5 steepness
    {PRead::kAtStart, 1},    // p6 balance
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
    {PRead::kChanges, 0},    // p9 bypass
    {PRead::kChanges, 0},    // p10 centre frequency, else slot 2
    {PRead::kChanges, 0},    // p11 bandwidth, else slot 3
};

}  // namespace

FILTSWEEP::FILTSWEEP() { declare(kFields); }

FILTSWEEP::~FILTSWEEP() {
    for (QZBiQuad *f : _filt) delete f;
    delete _balancer;
}

int FILTSWEEP::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const double ringdown = p[4];
    // Steepness is truncated to an integer, and only checked after the output span is set.
    _sections = toInt(field(p, 5));
    const bool balance = field(p, 6) != 0.0;
    const int inchan = toInt(field(p, 7));

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    if (rtsetoutput(p[0], dur + ringdown, this) == -1) return -1;
    _inputFrames = framesOf(dur);

    if (_sections < 1 || _sections > kMaxSections)
        return die(name(), "Steepness (p5) must be an integer between 1 and %d.", kMaxSections);

    // The sections are created only once their count is known to fit the array; unused slots stay
    // null for the destructor.
    for (int i = 0; i < _sections; ++i) _filt[i] = new QZBiQuad(SR);
    if (balance) {
        _balancer = new Balance(SR);
        initBalance(*_balancer);
        _sectionGain = 1.0f;
    } else {
        // Without a balance, keeps the cascade's peak near the input's.
        _sectionGain = static_cast<float>(1.0 / std::pow(static_cast<double>(_sections), 1.8));
    }

    const float span = static_cast<float>(dur);
    initAmpEnvelope(span);
    if (initControl(
            _freqControl, 10, 2, span,
            "Either use the center frequency pfield (p10) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    if (initControl(_bwControl, 11, 3, span,
                    "Either use the bandwidth pfield (p11) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    return static_cast<int>(nSamps());
}

void FILTSWEEP::doupdate() {
    double p[12];
    // The amplitude is read on its own, over the input.
    update(p, 12, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));
    _pan = static_cast<float>(field(p, 8));
    _bypass = field(p, 9) != 0.0;

    float freq = static_cast<float>(controlValue(_freqControl, p));
    // A negative centre becomes 1 Hz, and one above Nyquist becomes SR / 2.
    if (freq < 0.0f)
        freq = 1.0f;
    else if (freq > SR * 0.5f)
        freq = SR * 0.5f;
    float bw = static_cast<float>(controlValue(_bwControl, p));
    // For example, -0.1 at 500 Hz gives 50 Hz, and anything below -1 counts as -1, a bandwidth
    // equal to the centre; 0.1 Hz is the floor.
    if (bw < 0.0f) bw = -std::max(bw, -1.0f) * freq;  // a fraction of the centre
    if (bw < 0.1f) bw = 0.1f;

    // Computing this first makes both comparisons run, so a bandwidth change cannot hide a
    // frequency change.
    const bool moved = changed(_freq, freq);
    if (changed(_bandwidth, bw) || moved)
        for (int i = 0; i < _sections; ++i)
            _filt[i]->setFreqBandwidthAndGain(_freq, _bandwidth, _sectionGain);
}

int FILTSWEEP::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames];
                           for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i);
                           // Bypass skips the cascade and balancer, but the amplitude and pan
                           // still apply.
                           if (!_bypass) {
                               double y[kSpanFrames];
                               for (int i = 0; i < count; ++i) y[i] = x[i];
                               for (int s = 0; s < _sections; ++s) _filt[s]->tick(y, count);
                               // The balancer matches the filtered y to the level of the dry x.
                               if (_balancer) _balancer->tick(y, x, count);
                               for (int i = 0; i < count; ++i) x[i] = static_cast<float>(y[i]);
                           }
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] *= amp;
                           emit(x, count, _pan);
                       });
}

Instrument *makeFILTSWEEP() {
    FILTSWEEP *inst = new FILTSWEEP;
    inst->set_bus_config("FILTSWEEP");
    return inst;
}
