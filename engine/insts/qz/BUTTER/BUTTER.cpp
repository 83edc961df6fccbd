#include "BUTTER.h"

#include <algorithm>

#include "message.h"

using butter_sections::isBand;
using butter_sections::kTypes;

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude, read over the input
    {PRead::kChanges, 0},    // p4 type: a code, or a name fixed at start
    {PRead::kAtStart, 1},    // p5 steepness
    {PRead::kAtStart, 1},    // p6 balance
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
    {PRead::kChanges, 0},    // p9 bypass
    {PRead::kChanges, 0},    // p10 frequency, else slot 2
    {PRead::kChanges, 0},    // p11 bandwidth, else slot 3
};

}  // namespace

BUTTER::BUTTER() { declare(kFields); }

BUTTER::~BUTTER() {
    for (Butter *f : _filt) delete f;
    delete _balancer;
}

int BUTTER::init(double p[], int n) {
    _nargs = n;
    const float inskip = static_cast<float>(p[1]);
    const double dur = p[2];
    _sections = toInt(field(p, 5));
    _balance = field(p, 6) != 0.0;
    const int inchan = toInt(field(p, 7));

    if (attachInput(inskip) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    // Filters ring on for a fixed tenth of a second after the input ends.
    if (rtsetoutput(p[0], dur + 0.1, this) == -1) return -1;
    _inputFrames = framesOf(dur);

    if (_sections < 1 || _sections > kMaxSections)
        return die(name(), "Steepness (p5) must be an integer between 1 and %d.", kMaxSections);
    _type = initType(p[4], kTypes);
    if (_type < 0)
        return die(name(), "Type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\".");

    for (int i = 0; i < _sections; ++i) _filt[i] = new Butter(SR);
    _balancer = new Balance(SR);
    initBalance(*_balancer);

    initAmpEnvelope(static_cast<float>(dur));
    if (initControl(
            _freqControl, 10, 2, static_cast<float>(dur),
            "Either use the filter frequency pfield (p10) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    // Slot 3 is fetched whenever it exists, so that a numeric type moving to a
    // band type later has a bandwidth to read.
    if (initControlIf(isBand(_type), _bwControl, 11, 3, static_cast<float>(dur),
                      "Either use the filter bandwidth pfield (p11) or make an old-style gen function in "
                      "slot %d.") == -1)
        return -1;
    return static_cast<int>(nSamps());
}

void BUTTER::doupdate() {
    double p[12];
    // The amplitude is read on its own, over the input.
    update(p, 12, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));

    if (!_typeByName) {
        const int type = updateType(p[4], kTypes);
        // A band type needs a bandwidth: without p11 or slot 3 the filter
        // keeps the type it has.
        if (type != _type && (!isBand(type) || present(_bwControl))) {
            _type = type;
            _freq = kLowestFloat;
        }
    }
    _pan = static_cast<float>(field(p, 8));
    _bypass = field(p, 9) != 0.0;

    float freq = static_cast<float>(controlValue(_freqControl, p));
    if (freq < 1.0f)
        freq = 1.0f;
    else if (freq > SR * 0.5f)
        freq = SR * 0.5f;
    bool moved = changed(_freq, freq);

    if (isBand(_type)) {
        float bw = static_cast<float>(controlValue(_bwControl, p));
        if (bw < 0.0f) bw = -std::max(bw, -1.0f) * _freq;  // a fraction of the centre
        moved = changed(_bandwidth, bw) || moved;
    }
    if (moved) design();
}

void BUTTER::design() { butter_sections::design(_filt, _sections, _type, _freq, _bandwidth); }

int BUTTER::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames];
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i) * amp;
                           if (!_bypass) {
                               double v[kSpanFrames];
                               for (int i = 0; i < count; ++i) v[i] = x[i];
                               for (int s = 0; s < _sections; ++s) _filt[s]->tick(v, count);
                               // Brought to the level of the amplitude-scaled input.
                               if (_balance) _balancer->tick(v, x, count);
                               for (int i = 0; i < count; ++i) x[i] = static_cast<float>(v[i]);
                           }
                           emit(x, count, _pan);
                       });
}

Instrument *makeBUTTER() {
    BUTTER *inst = new BUTTER;
    inst->set_bus_config("BUTTER");
    return inst;
}
