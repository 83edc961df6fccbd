#include "FLANGE.h"

#include <cmath>
#include <strings.h>

#include "ftable.h"
#include "message.h"
#include "stringids.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude, read over the input
    {PRead::kChanges, 0},    // p4 resonance
    {PRead::kAtStart, 0},    // p5 maximum delay, s
    {PRead::kChanges, 0},    // p6 depth, percent
    {PRead::kChanges, 0},    // p7 rate, Hz
    {PRead::kChanges, 0.5},  // p8 wet share
    {PRead::kChanges, 0},    // p9 type: a code, or a name fixed at start
    {PRead::kAtStart, 0},    // p10 input channel
    {PRead::kChanges, 0.5},  // p11 pan
    {PRead::kAtStart, 0},    // p12 ring-down, s; 0: |p4|
    {PRead::kAtStart, 0},    // p13 modulation wavetable, else slot 2
};

}  // namespace

FLANGE::FLANGE() { declare(kFields); }

FLANGE::~FLANGE() {
    delete _comb;
    delete _notch;
    delete _lfo;
}

int FLANGE::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const double resonance = p[4], maxDelay = p[5], depth = p[6];
    const double wet = field(p, 8);
    const int inchan = toInt(field(p, 10));
    double ringdown = field(p, 12);

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(dur);
    if (checkInputChannel(inchan) == -1) return -1;
    if (ringdown == 0.0) ringdown = std::fabs(resonance);
    if (rtsetoutput(p[0], dur + ringdown, this) == -1) return -1;

    _type = kIIR;
    if (has(9)) {
        const char *text = string_from_id(p[9]);
        if (!text && (p[9] == 0.0 || p[9] == 1.0)) {
            _type = p[9] == 0.0 ? kIIR : kFIR;
        } else if (text && (strcasecmp(text, "IIR") == 0 || strcasecmp(text, "FIR") == 0)) {
            _type = strcasecmp(text, "IIR") == 0 ? kIIR : kFIR;
            _typeByName = true;
        } else {
            // Not refused: the updates then read p9 as a number.
            die(name(), "Flanger type must be either \"IIR\" or \"FIR\".");
        }
    }

    // Around no delay at all the feedback comb's gain is 1: its output would
    // grow without bound.
    if (!(maxDelay > 0.0)) return die(name(), "Maximum delay must be greater than 0.");
    // Each of the two lines holds twice the maximum delay.
    if (capAbove("Maximum delay (p5)", maxDelay, kLongestMaxDelay, "seconds") == -1) return -1;
    if (holdBytes(2.0 * (2.0 * maxDelay * SR + 3.0) * sizeof(double)) == -1) return -1;
    _comb = new ZComb(SR, maxDelay, resonance);
    _notch = new ZNotch(SR, maxDelay, resonance * 5.0);
    _maxDelay = static_cast<float>(maxDelay * SR);

    if (depth < 0.0 || depth > 100.0) return die(name(), "Modulation depth must be between 0 and 100.");
    _depth = static_cast<float>(depth * 0.01);
    if (wet < 0.0 || wet > 1.0) return die(name(), "Wet/dry mix must be between 0 and 1.");

    int length = 0;
    double *table = const_cast<double *>(fieldOrSlotTable(13, 2, &length));
    if (!table) {
        sonovar_warn(name(), "No modulation wavetable specified, so using sine wave.");
        constexpr int kSineLength = 1024;
        _ownSine.resize(kSineLength);
        for (int i = 0; i < kSineLength; ++i) _ownSine[i] = std::sin(2.0 * M_PI * i / kSineLength);
        table = _ownSine.data();
        length = kSineLength;
    }
    _lfo = new OscilL(SR, 0.0, table, length);
    initAmpEnvelope(static_cast<float>(dur));
    return static_cast<int>(nSamps());
}

void FLANGE::doupdate() {
    double p[12];
    // The amplitude is read on its own, over the input.
    update(p, 12, changingFields() & ~(1u << 3));
    _amp = formAmp(update(3, _inputFrames));

    if (!_typeByName && has(9)) {
        // Truncated; -1 counts as 0.
        const int v = toInt(p[9]);
        const int type = (v == 0 || v == -1) ? kIIR : kFIR;
        if (type != _type) {
            _type = type;
            _resonance = kLowestFloat;
        }
    }
    if (changed(_resonance, static_cast<float>(p[4]))) {
        if (_type == kFIR)
            _notch->setScaler(p[4] * 5.0);
        else
            _comb->setReverbTime(p[4]);
    }
    double depth = p[6];
    if (!(depth >= 0.0)) depth = 0.0;
    if (depth > 100.0) depth = 100.0;
    _depth = static_cast<float>(depth * 0.01);
    _rate = static_cast<float>(p[7]);
    double wet = field(p, 8);
    if (!(wet >= 0.0)) wet = 0.0;
    if (wet > 1.0) wet = 1.0;
    _wet = static_cast<float>(wet);
    _pan = static_cast<float>(field(p, 11));
}

int FLANGE::run() {
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           double m[kSpanFrames];
                           _lfo->tick(_rate, 0.5, m, count);
                           float out[kSpanFrames];
                           const float amp = _amp, maxDelay = _maxDelay, depth = _depth, wet = _wet;
                           const bool fir = _type == kFIR;
                           for (int i = 0; i < count; ++i) {
                               const float x = inputSample(offset + i) * amp;
                               const double delay = maxDelay - (m[i] + 0.5) * depth * maxDelay;
                               const double y = fir ? _notch->tick(x, delay) : _comb->tick(x, delay);
                               out[i] = static_cast<float>(y * wet + x * (1.0 - wet));
                           }
                           emit(out, count, _pan);
                       });
}

Instrument *makeFLANGE() {
    FLANGE *inst = new FLANGE;
    inst->set_bus_config("FLANGE");
    return inst;
}
