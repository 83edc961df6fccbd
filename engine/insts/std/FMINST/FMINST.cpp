#include "FMINST.h"

#include <utility>

#include "ftable.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 carrier frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p4 modulator frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p5 one bound of the index
    {PRead::kChanges, 0},  // p6 the other bound
    {PRead::kChanges, 0},  // p7 pan
    {PRead::kAtStart, 0},  // p8 wavetable of both oscillators: a table, else legacy slot 2
    {PRead::kChanges, 0},  // p9 index guide 0..1: absent, legacy slot 3 over the note
};
}  // namespace

FMINST::FMINST() { declare(kFields); }

int FMINST::init(double p[], int n) {
    _nargs = n;
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    _rawCarFreq = static_cast<float>(p[3]);
    _carFreq = static_cast<float>(pitchHz(_rawCarFreq));
    _rawModFreq = static_cast<float>(p[4]);
    _modFreq = static_cast<float>(pitchHz(_rawModFreq));
    if (numberOrAdvise(p[3], 3, "carrier frequency")) numberOrAdvise(p[4], 4, "modulator frequency");

    // No sine of its own: the wavetable is required.
    int length = 0;
    const double *table = has(8) ? getPFieldTable(8, &length) : nullptr;
    if (table) {
        _wavetable.data = const_cast<double *>(table);
        _wavetable.length = length;
    } else if (double *slot = floc(2)) {
        _wavetable.data = slot;
        _wavetable.length = fsize(2);
    } else {
        return die(name(),
                   "Either use the wavetable pfield (p8) or make an old-style gen function in slot %d.", 2);
    }
    if (checkOscTable(_wavetable) == -1) return -1;
    _carrier = std::make_unique<Ooscili>(SR, _carFreq, _wavetable.data, _wavetable.length);
    _modulator = std::make_unique<Ooscili>(SR, _modFreq, _wavetable.data, _wavetable.length);

    const float dur = static_cast<float>(p[1]);
    if (!has(9) &&
        openSlotCurve(
            _guide, 3, dur,
            "Either use the index guide pfield (p9) or make an old-style gen function in slot %d.") == -1)
        return -1;
    initamp(dur, p, 2, 1);
    if (_fastUpdate) {
        _minIndex = static_cast<float>(p[5]);
        _indexSpan = static_cast<float>(p[6] - p[5]);
        _pan = static_cast<float>(p[7]);
        // With a guide field there is no slot-3 curve to follow: the guide
        // keeps its value at the start, as every other field does here.
        _startGuide = static_cast<float>(p[9]);
    }
    return static_cast<int>(nSamps());
}

void FMINST::doupdate() {
    if (_fastUpdate) {
        _amp = fastAmp();
        const float guide = _guide.present() ? _guide.at(_currentFrame) : _startGuide;
        _deviation = (guide * _indexSpan + _minIndex) * _modFreq;
        return;
    }
    double p[10];
    updateDeclared(p, 10);
    _amp = formAmp(p[2]);
    const float car = static_cast<float>(p[3]);
    if (car != _rawCarFreq) {
        numberOrAdvise(car, 3, "carrier frequency");
        _rawCarFreq = car;
        _carFreq = static_cast<float>(pitchHz(car));
    }
    const float mod = static_cast<float>(p[4]);
    if (mod != _rawModFreq) {
        numberOrAdvise(mod, 4, "modulator frequency");
        _rawModFreq = mod;
        _modFreq = static_cast<float>(pitchHz(mod));
        _modulator->setfrequency(_modFreq);
    }
    float lo = static_cast<float>(p[5]), hi = static_cast<float>(p[6]);
    if (lo > hi) std::swap(lo, hi);
    const float guide = has(9) ? static_cast<float>(p[9]) : _guide.at(_currentFrame);
    _deviation = ((hi - lo) * guide + lo) * _modFreq;
    _pan = static_cast<float>(p[7]);
}

int FMINST::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           _modulator->next(x, count);
                           const float car = _carFreq, deviation = _deviation;
                           for (int i = 0; i < count; ++i) x[i] = car + x[i] * deviation;
                           _carrier->next(x, x, count);
                           const float amp = _amp;
                           for (int i = 0; i < count; ++i) x[i] *= amp;
                           emit(x, count, _pan);
                       });
}

Instrument *makeFMINST() {
    FMINST *inst = new FMINST;
    inst->set_bus_config("FMINST");
    return inst;
}
