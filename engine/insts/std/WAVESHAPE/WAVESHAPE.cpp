// WAVESHAPE: an interpolating oscillator driving a transfer function at a
// time-varying index, then a DC blocker tuned to the pitch, the level
// optionally divided by the index.
#include <cfloat>

#include "Ooscil.h"
#include "StdInstrument.h"
#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 pitch: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p3 minimum index
    {PRead::kChanges, 0},  // p4 maximum index
    {PRead::kChanges, 0},  // p5 amplitude
    {PRead::kChanges, 0},  // p6 pan
    {PRead::kAtStart, 0},  // p7 wavetable: a table, else legacy slot 2
    {PRead::kAtStart, 0},  // p8 transfer function: a table, else legacy slot 3
    {PRead::kChanges, 0},  // p9 index guide 0..1: absent, legacy slot 4 over the note
    {PRead::kAtStart, 1},  // p10 normalise by the index: 0 off
};

class WAVESHAPE : public StdInstrument {
public:
    WAVESHAPE() { declare(kFields); }
    ~WAVESHAPE() override { delete _osc; }

    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;

        Wavetable wave;
        if (!tableFrom(wave, 7, 2))
            return die(name(),
                       "Either use the wavetable pfield (p7) or make an old-style gen function in slot %d.",
                       2);
        if (checkOscTable(wave) == -1) return -1;
        _lastPitch = static_cast<float>(p[2]);
        const double hz = pitchHz(p[2]);
        _osc = new Ooscili(SR, static_cast<float>(hz), wave.data, wave.length);

        Wavetable transfer;
        if (!tableFrom(transfer, 8, 3))
            return die(
                name(),
                "Either use the transfer function pfield (p8) or make an old-style gen function in slot %d.",
                3);
        _transfer = transfer.data;
        _transferLength = transfer.length;

        if (!has(9) &&
            openSlotCurve(_guide, 4, static_cast<float>(p[1]),
                          "Either use the index pfield (p9) or make an old-style gen function in slot %d.") ==
                -1)
            return -1;
        initAmpEnvelope(static_cast<float>(p[1]));
        setBlocker(hz);
        _normalise = field(p, 10) != 0.0;
        return static_cast<int>(nSamps());
    }

    int run() override {
        return renderSpans([this] { doupdate(); },
                           [this](int, int count) {
                               float x[kSpanFrames];
                               _osc->next(x, count);
                               double *transfer = _transfer;
                               const int length = _transferLength;
                               const float index = _index, amp = _amp;
                               const float a0 = _a0, a1 = _a1, b1 = _b1;
                               float last = _z;
                               for (int i = 0; i < count; ++i) {
                                   const float w = wshape(x[i] * index, transfer, length);
                                   const float z = w + b1 * last;
                                   x[i] = (a0 * z + a1 * last) * amp;
                                   last = z;
                               }
                               _z = last;
                               emit(x, count, _pan);
                           });
    }

private:
    // The table p-field at `index` when the note has it and it is a table,
    // else legacy slot `slot`; false when neither holds one.
    bool tableFrom(Wavetable &wt, int index, int slot) {
        if (has(index)) {
            int length = 0;
            if (const double *table = getPFieldTable(index, &length)) {
                wt.data = const_cast<double *>(table);
                wt.length = length;
                return true;
            }
        }
        if (double *table = floc(slot)) {
            wt.data = table;
            wt.length = fsize(slot);
            return true;
        }
        return false;
    }

    // A one-pole, one-zero DC blocker whose corner follows half the pitch.
    void setBlocker(double hz) {
        const float x = static_cast<float>(3.141592653589793 * (hz * 0.5 / SR));
        _a0 = 1.0f / (x + 1.0f);
        _a1 = -_a0;
        _b1 = (1.0f - x) * _a0;
    }

    void doupdate() {
        double p[10];
        updateDeclared(p, 10);
        const float pitch = static_cast<float>(p[2]);
        if (pitch != _lastPitch) {
            _lastPitch = pitch;
            const double hz = pitchHz(p[2]);
            _osc->setfrequency(static_cast<float>(hz));
            setBlocker(hz);
        }
        _amp = formAmp(p[5]);
        _pan = static_cast<float>(p[6]);
        const float guide = has(9) ? static_cast<float>(p[9]) : _guide.at(_currentFrame);
        const float low = static_cast<float>(p[3]);
        const float high = static_cast<float>(p[4]) > low ? static_cast<float>(p[4]) : low;
        _index = low + (high - low) * guide;
        if (_normalise) _amp = _index != 0.0f ? _amp / _index : 0.0f;
    }

    bool _normalise = true;
    Ooscili *_osc = nullptr;
    double *_transfer = nullptr;
    int _transferLength = 0;
    SlotCurve _guide;
    float _lastPitch = -FLT_MAX;
    float _index = 0.0f;
    float _a0 = 0.0f, _a1 = 0.0f, _b1 = 0.0f, _z = 0.0f;
};

}  // namespace

Instrument *makeWAVESHAPE() {
    Instrument *inst = new WAVESHAPE;
    inst->set_bus_config("WAVESHAPE");
    return inst;
}
