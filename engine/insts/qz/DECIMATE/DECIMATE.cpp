/*
 * Quantises one input channel to a chosen number of bits by masking the integer value of each
 * pre-amplified sample and adding half a step. It then optionally lowpasses the result, scales it
 * by the post-amp and pans it. init validates the pfields, fixes the mask through setBits and
 * builds the filter only when p6 is above 0. run reads the input and lets renderSpans call
 * doupdate before each span, then quantise that span. doupdate rereads the changing pfields,
 * recomputes the mask only when the bits change, and clamps out-of-range bits and cutoffs with one
 * warning per note for each.
 */
#include "DECIMATE.h"

#include <climits>
#include <cmath>

#include "message.h"

namespace {

constexpr const char *kVersionWarning = "Pfield order has changed since v3.8!  p4 is new.";

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s
    {PRead::kChanges, 0},    // p3 pre-amplification
    {PRead::kChanges, 0},    // p4 post-amplification
    {PRead::kChanges, 0},    // p5 bits
    {PRead::kChanges, 0},    // p6 cutoff, 0 none
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
};

}  // namespace

DECIMATE::DECIMATE() { declare(kFields); }

DECIMATE::~DECIMATE() { delete _lowpass; }

// For 8 bits the mask is (0xFF << 8) | 0xFFFF0000 = 0xFFFFFF00, with an offset of 1 << 7 = 128.
// For 1 bit it is 0xFFFF8000 with 16384, and for 16 bits every bit stays and the offset is 0.
void DECIMATE::setBits(int bits) {
    // The kept bits sit at the top of a 16-bit sample; the sign bits above
    // stay, so negative samples quantise downwards like positive ones.
    _mask = static_cast<int>(((1u << bits) - 1u) << (16 - bits) | 0xFFFF0000u);
    _offset = bits == 16 ? 0 : 1 << (15 - bits);
}

int DECIMATE::init(double p[], int n) {
    _nargs = n;
    _preamp = static_cast<float>(p[3]);
    _postamp = static_cast<float>(p[4]);
    _bits = toInt(p[5]);
    // The version warning comes before the refusal, the order the tests expect.
    if (n <= 5) {
        sonovar_warn(name(), "%s", kVersionWarning);
        return die(name(), "Must have at least 6 pfields.");
    }
    // p6 and p7 may be left out: a note with only six pfields gives no message.
    const double cutoff = field(p, 6);
    const int inchan = toInt(field(p, 7));

    // The input is attached first, and p7 is then checked against its channels.
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;

    // Bits outside 1 .. 16 are refused here, but during the note they are only clamped, with a
    // warning.
    if (_bits < 1 || _bits > 16) {
        sonovar_warn(name(), "%s", kVersionWarning);
        return die(name(), "Bits must be between 1 and 16.");
    }
    setBits(_bits);
    if (_preamp < 0.0f) return die(name(), "pre-amp must be zero or greater.");
    if (_postamp < 0.0f) return die(name(), "post-amp must be zero or greater.");

    initAmpEnvelope(static_cast<float>(p[2]));

    _nyquist = SR * 0.5f;
    // A cutoff of 0 keeps the lowpass off for the whole note, because doupdate only retunes a
    // filter built here.
    if (cutoff < 0.0 || cutoff > _nyquist)
        return die(name(), "Cutoff frequency must be between 0 and %g.", static_cast<double>(_nyquist));
    if (cutoff > 0.0) {
        _cutoff = static_cast<float>(cutoff);
        _lowpass = new Butter(SR);
        _lowpass->setLowPass(_cutoff);
    } else {
        sonovar_advise(name(), "Disabling low-pass filter.");
    }
    return static_cast<int>(nSamps());
}

void DECIMATE::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _preamp = static_cast<float>(p[3]);
    _postamp = formAmp(p[4]);

    const int bits = toInt(p[5]);
    // _bits keeps the raw value, so a repeated out-of-range value is neither re-clamped nor
    // re-warned. A new value clamps to 16 above the range and to 1 below it.
    if (bits != _bits) {
        _bits = bits;
        int use = bits;
        if (use < 1 || use > 16) {
            if (_warnBits) {
                sonovar_warn(name(), "Bits must be between 1 and 16.");
                _warnBits = false;
            }
            use = use > 16 ? 16 : 1;
        }
        setBits(use);
    }

    // A bad cutoff becomes a quarter of the sample rate. Because _cutoff then differs from the
    // unchanged p6, each later update retunes to that value again, with the warning already
    // silenced.
    if (_lowpass && static_cast<float>(p[6]) != _cutoff) {
        _cutoff = static_cast<float>(p[6]);
        if (_cutoff < 0.0f || _cutoff > _nyquist) {
            if (_warnCutoff) {
                sonovar_warn(name(), "Cutoff frequency must be between 0 and %g.",
                             static_cast<double>(_nyquist));
                _warnCutoff = false;
            }
            _cutoff = _nyquist * 0.5f;
        }
        _lowpass->setLowPass(_cutoff);
    }
    _pan = static_cast<float>(field(p, 8));
}

int DECIMATE::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           // The span is quantised in place in q, so count must not exceed
                           // kSpanFrames.
                           float q[kSpanFrames];
                           const double preamp = _preamp;
                           const int mask = _mask, half = _offset;
                           for (int i = 0; i < count; ++i) {
                               // Kept within the int range before the conversion,
                               // which is undefined outside it; NaN quantises as 0.
                               double v = static_cast<double>(inputSample(offset + i)) * preamp;
                               if (!(v == v))
                                   v = 0.0;
                               else if (v > INT_MAX)
                                   v = INT_MAX;
                               else if (v < INT_MIN)
                                   v = INT_MIN;
                               // The conversion truncates toward zero, and the mask then clears
                               // the low bits, which in two's complement rounds negatives down. At
                               // 8 bits, 1000 gives 768 + 128 = 896 and -1000 gives -1024 + 128 =
                               // -896.
                               q[i] = static_cast<float>((static_cast<int>(v) & mask) + half);
                           }
                           // The filter smooths the quantised steps before the post-amp scales
                           // them.
                           if (_lowpass) _lowpass->tick(q, count);
                           const float postamp = _postamp;
                           for (int i = 0; i < count; ++i) q[i] *= postamp;
                           emit(q, count, _pan);
                       });
}

Instrument *makeDECIMATE() {
    DECIMATE *inst = new DECIMATE;
    inst->set_bus_config("DECIMATE");
    return inst;
}
