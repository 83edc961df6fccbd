#include "EQ.h"

#include <algorithm>

#include "message.h"

namespace {

const char *const kTypeNames[] = {"lowpass", "highpass", "lowshelf", "highshelf", "peaknotch"};
const QzInstrument::TypeList kTypes = {kTypeNames, 5, 0};
const EQType kCodes[] = {EQLowPass, EQHighPass, EQLowShelf, EQHighShelf, EQPeaking};

bool usesGain(int type) { return type >= 2; }

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 type: a code, or a name fixed at start
    {PRead::kAtStart, 0},    // p5 input channel
    {PRead::kChanges, 0.5},  // p6 pan
    {PRead::kChanges, 0},    // p7 bypass
    {PRead::kChanges, 0},    // p8 frequency, else slot 2
    {PRead::kChanges, 0},    // p9 Q, else slot 3
    {PRead::kChanges, 0},    // p10 gain, else slot 4
};

}  // namespace

EQ::EQ() { declare(kFields); }

EQ::~EQ() { delete _eq; }

int EQ::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const int inchan = toInt(field(p, 5));

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(dur);
    if (checkInputChannel(inchan) == -1) return -1;
    if (rtsetoutput(p[0], dur + 0.1, this) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    _type = initType(p[4], kTypes);
    if (_type < 0)
        return die(name(),
                   "Type must be \"lowpass\", \"highpass\", \"lowshelf\", \"highshelf\" or \"peaknotch\".");

    const float span = static_cast<float>(dur);
    initAmpEnvelope(span);
    if (initControl(
            _freqControl, 8, 2, span,
            "Either use the EQ frequency pfield (p8) or make an old-style gen function in slot %d.") == -1)
        return -1;
    if (initControl(_qControl, 9, 3, span,
                    "Either use the EQ Q pfield (p9) or make an old-style gen function in slot %d.") == -1)
        return -1;
    // A type without a gain needs none: an absent one plays as 0 dB.
    if (initControlIf(usesGain(_type), _gainControl, 10, 4, span,
                      "Either use the EQ gain pfield (p10) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;

    _eq = new Equalizer(SR, kCodes[_type]);
    return static_cast<int>(nSamps());
}

void EQ::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = formAmp(p[3]);

    if (!_typeByName) {
        const int type = updateType(p[4], kTypes);
        if (type != _type) {
            // A new section of the new type: its history starts from rest.
            _type = type;
            _eq->setType(kCodes[type]);
            _eq->x1 = _eq->x2 = _eq->y1 = _eq->y2 = 0.0;
            _freq = kLowestFloat;
        }
    }
    _pan = static_cast<float>(field(p, 6));
    _bypass = field(p, 7) != 0.0;

    float freq = static_cast<float>(controlValue(_freqControl, p));
    freq = std::min(std::max(freq, 0.0f), SR * 0.5f);
    float q = static_cast<float>(controlValue(_qControl, p));
    if (q <= 0.0f) q = 1.1754944e-38f;
    const float gain = present(_gainControl) ? static_cast<float>(controlValue(_gainControl, p)) : 0.0f;

    if (freq == _freq && q == _q && gain == _gain) return;
    _freq = freq;
    _q = q;
    _gain = gain;
    // At 0 Hz or the Nyquist frequency the design puts a double pole on the
    // unit circle and the history drifts without bound: design just inside.
    const double design = std::min(std::max(static_cast<double>(freq), 1.0), SR * 0.499);
    _eq->setCoeffs(design, q, gain);
}

int EQ::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           double v[kSpanFrames];
                           for (int i = 0; i < count; ++i) v[i] = inputSample(offset + i);
                           if (!_bypass) _eq->tick(v, count);
                           float y[kSpanFrames];
                           const double amp = _amp;
                           for (int i = 0; i < count; ++i) y[i] = static_cast<float>(v[i] * amp);
                           emit(y, count, _pan);
                       });
}

Instrument *makeEQ() {
    EQ *inst = new EQ;
    inst->set_bus_config("EQ");
    return inst;
}
