/*
 * Drives one input channel through one of four distortion curves chosen by p4, with an optional
 * lowpass after the curve, then scales by the amplitude and pans. init validates the input, the
 * output and the channel, picks the curve, and builds the filter only for a cutoff above 0. run
 * lets renderSpans call doupdate before each span and then processes that span. Samples are scaled
 * from the 16-bit range to about -1 .. 1 for the curve and back again.
 */
#include "DISTORT.h"

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 type
    {PRead::kChanges, 0},    // p5 drive gain
    {PRead::kChanges, 0},    // p6 cutoff, 0 none
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
    {PRead::kChanges, 0},    // p9 bypass: exactly 1 is on
    {PRead::kChanges, 1},    // p10 shape
};

}  // namespace

DISTORT::DISTORT() { declare(kFields); }

DISTORT::~DISTORT() { delete _lowpass; }

// Kept within 1 Hz .. SR / 2: the bilinear design is unstable beyond the
// Nyquist frequency.
void DISTORT::setCutoff(float cutoff) {
    if (cutoff < 1.0f)
        cutoff = 1.0f;
    else if (cutoff > SR * 0.5f)
        cutoff = SR * 0.5f;
    _lowpass->setLowPass(cutoff);
}

int DISTORT::init(double p[], int n) {
    _nargs = n;
    const int type = toInt(p[4]);
    const double cutoff = field(p, 6);
    const int inchan = toInt(field(p, 7));

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    // The channel is checked before the type, so a bad channel is the only error reported even
    // when the type is also invalid.
    if (checkInputChannel(inchan) == -1) return -1;

    switch (type) {
    case 1:
        _curve = Odistort::SoftClip;
        break;
    case 2:
        _curve = Odistort::SimpleTube;
        break;
    case 3:
        _curve = Odistort::VariableClip;
        break;
    case 4:
        _curve = Odistort::WaveShape;
        break;
    default:
        return die(name(), "Distortion type must be 1-4.");
    }

    // With p6 at 0 no filter exists, and doupdate never adds one later.
    if (cutoff > 0.0) {
        _cutoff = static_cast<float>(cutoff);
        _lowpass = new Butter(SR);
        setCutoff(_cutoff);
    }
    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

void DISTORT::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = formAmp(p[3]);
    _gain = static_cast<float>(p[5]);
    if (_lowpass && static_cast<float>(p[6]) != _cutoff) {
        _cutoff = static_cast<float>(p[6]);
        setCutoff(_cutoff);
    }
    _pan = static_cast<float>(field(p, 8));
    // Any value other than exactly 1 leaves the effect on.
    _bypass = field(p, 9) == 1.0;
    _shape = field(p, 10) < 1.0 ? 1.0f : static_cast<float>(field(p, 10));
}

int DISTORT::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float x[kSpanFrames];
                           for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i);
                           if (!_bypass) {
                               // The curves expect about -1 .. 1.
                               const Odistort::Curve curve = _curve;
                               const float gain = _gain, shape = _shape;
                               for (int i = 0; i < count; ++i)
                                   x[i] = curve(gain * x[i] * (1.0f / 32768.0f), shape) * 32768.0f;
                               // Bypass skips both the curve and the filter, so the filter's state
                               // stays frozen until bypass ends. The amplitude below applies
                               // either way.
                               if (_lowpass) _lowpass->tick(x, count);
                           }
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] *= amp;
                           emit(x, count, _pan);
                       });
}

Instrument *makeDISTORT() {
    DISTORT *inst = new DISTORT;
    inst->set_bus_config("DISTORT");
    return inst;
}
