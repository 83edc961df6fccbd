#include "MULTIWAVE.h"

#include "Ooscil.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 overall amplitude
    {PRead::kAtStart, 0},  // p3 wavetable
    {PRead::kChanges, 0},  // p4 partial frequency, Hz
    {PRead::kChanges, 0},  // p5 partial amplitude
    {PRead::kAtStart, 0},  // p6 partial starting phase, degrees
    {PRead::kChanges, 0},  // p7 partial pan
};
}  // namespace

MULTIWAVE::MULTIWAVE() { declare(kFields); }

MULTIWAVE::~MULTIWAVE() {
    for (Ooscili *o : _oscil) delete o;
}

int MULTIWAVE::init(double p[], int n) {
    _nargs = n;
    if (n < 8)
        return die(name(),
                   "Usage: MULTIWAVE(start, dur, amp, wavetable,\n"
                   "                 freq1, amp1, phase1, pan1\n"
                   "                 [, freq2, amp2, phase2, pan2, ...]");
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (outputChannels() < 1 || outputChannels() > 2)
        return die(name(), "Must have mono or stereo output only.");

    int length = 0;
    const double *table = getPFieldTable(3, &length);
    if (!table) return die(name(), "p3 must be wavetable (use maketable)");
    _wavetable.data = const_cast<double *>(table);
    _wavetable.length = length;
    if (checkOscTable(_wavetable) == -1) return -1;

    // Trailing fields that do not fill a group of four are ignored.
    _partials = (n - 4) / 4;
    _oscil.reserve(_partials);
    for (int k = 0; k < _partials; ++k) {
        Ooscili *o = new Ooscili(SR, 440.0f, _wavetable.data, _wavetable.length);
        o->setphasepoints(p[6 + 4 * k] / 360.0 * _wavetable.length);
        _oscil.push_back(o);
    }
    _partialAmp.assign(_partials, 0.0);
    _partialPan.assign(_partials, 0.0);
    _fields.assign(n, 0.0);
    return static_cast<int>(nSamps());
}

void MULTIWAVE::doupdate() {
    double *p = _fields.data();
    update(p, _nargs);
    _overallAmp = p[2];
    for (int k = 0; k < _partials; ++k) {
        _oscil[k]->setfrequency(static_cast<float>(p[4 + 4 * k]));
        _partialAmp[k] = p[5 + 4 * k];
        _partialPan[k] = p[7 + 4 * k];
    }
}

int MULTIWAVE::run() {
    return renderSpans([this] { doupdate(); }, [this](int, int count) { render(count); });
}

// The partials are summed one over the span at a time, in order, so that
// each frame's sum is made as a frame-by-frame sum makes it.
void MULTIWAVE::render(int count) {
    const int channels = outputChannels();
    float left[kSpanFrames] = {}, right[kSpanFrames] = {};
    float wave[kSpanFrames];
    for (int k = 0; k < _partials; ++k) {
        _oscil[k]->next(wave, count);
        const double amp = _partialAmp[k];
        const double pan = _partialPan[k];
        if (channels == 1) {
            for (int f = 0; f < count; ++f) left[f] += static_cast<float>(wave[f] * amp);
        } else {
            for (int f = 0; f < count; ++f) {
                const float s = static_cast<float>(wave[f] * amp);
                left[f] += static_cast<float>(s * pan);
                right[f] += static_cast<float>((1.0 - pan) * s);
            }
        }
    }
    // Stereo is scaled by twice the mono factor, so that a centred
    // partial is as loud on each side as it is alone in mono.
    const float scale = static_cast<float>(_overallAmp * channels * (1.0 / _partials));
    float out[2 * kSpanFrames];
    if (channels == 1) {
        for (int f = 0; f < count; ++f) out[f] = left[f] * scale;
    } else {
        for (int f = 0; f < count; ++f) {
            out[2 * f] = left[f] * scale;
            out[2 * f + 1] = right[f] * scale;
        }
    }
    emitFrames(out, count);
}

Instrument *makeMULTIWAVE() {
    MULTIWAVE *inst = new MULTIWAVE;
    inst->set_bus_config("MULTIWAVE");
    return inst;
}
