#include "BUTTER.h"

#include <algorithm>

#include "message.h"

using butter_sections::isBand;
using butter_sections::kTypes;

BUTTER::BUTTER() = default;

BUTTER::~BUTTER() {
    for (Butter *f : _filt) delete f;
    delete _balancer;
}

int BUTTER::init(double p[], int n) {
    _nargs = n;
    const float inskip = static_cast<float>(p[1]);
    const double dur = p[2];
    _sections = has(5) ? toInt(p[5]) : 1;
    _balance = flagOf(p, 6, true);
    const int inchan = has(7) ? toInt(p[7]) : 0;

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
    update(p, 12, (1u << 4) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11));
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
    _pan = panOf(p, 8);
    _bypass = flagOf(p, 9, false);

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
