#include "MULTIWAVE.h"

#include "Ooscil.h"
#include "message.h"

MULTIWAVE::MULTIWAVE() = default;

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
    const int frames = framesToRun();
    const int channels = outputChannels();
    float *out = frameBuffer();
    Ooscili *const *osc = _oscil.data();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        out[0] = out[1] = 0.0f;
        const double *amp = _partialAmp.data();
        const double *pan = _partialPan.data();
        for (int k = 0; k < _partials; ++k) {
            const float s = static_cast<float>(osc[k]->next() * amp[k]);
            if (channels == 1) {
                out[0] += s;
            } else {
                out[0] += static_cast<float>(s * pan[k]);
                out[1] += static_cast<float>((1.0 - pan[k]) * s);
            }
        }
        // Stereo is scaled by twice the mono factor, so that a centred
        // partial is as loud on each side as it is alone in mono.
        const float scale = static_cast<float>(_overallAmp * channels * (1.0 / _partials));
        for (int c = 0; c < channels; ++c) out[c] *= scale;
        emitFrame(out);
    }
    return frames;
}

Instrument *makeMULTIWAVE() {
    MULTIWAVE *inst = new MULTIWAVE;
    inst->set_bus_config("MULTIWAVE");
    return inst;
}
