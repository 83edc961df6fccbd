#include "MOOGVCF.h"

#include "message.h"

MOOGVCF::MOOGVCF() = default;

MOOGVCF::~MOOGVCF() = default;

int MOOGVCF::init(double p[], int n) {
    _nargs = n;
    const int inchan = has(4) ? toInt(p[4]) : 0;
    const float dur = static_cast<float>(p[2]);

    if (rtsetoutput(p[0], dur + 0.2, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    // The output frame has room for two samples.
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    initAmpEnvelope(dur);
    if (initControl(_cutoffControl, 7, 2, dur,
                    "Either use the cutoff frequency pfield (p7) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    if (initControl(_resonanceControl, 8, 3, dur,
                    "Either use the resonance pfield (p8) or make an old-style gen function in slot %d.") == -1)
        return -1;
    return static_cast<int>(nSamps());
}

void MOOGVCF::doupdate() {
    double p[9];
    update(p, 9, (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8));
    _amp = formAmp(p[3]);
    _pan = panOf(p, 5);
    _bypass = flagOf(p, 6, false);
    const float cutoff = static_cast<float>(controlValue(_cutoffControl, p));
    const float resonance = static_cast<float>(controlValue(_resonanceControl, p));
    if (cutoff == _cutoff && resonance == _resonance) return;
    _cutoff = cutoff;
    _resonance = resonance;
    const float f = cutoff * 2.0f / SR;
    const float m = 1.0f - f;
    _p = 0.8f * f * m + f;
    _k = _p + _p - 1.0f;
    _r = resonance * (1.0f + 0.5f * m * (1.0f - m + 5.6f * m * m));
}

int MOOGVCF::run() {
    readInput();
    const int frames = framesToRun();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        float y = inputSample(f) * _amp;
        if (!_bypass) {
            const float t = y * (1.0f / 32768.0f) - _r * _stage[3];
            float in = t, old = _prevIn;
            for (float &stage : _stage) {
                const float was = stage;
                stage = (in + old) * _p - stage * _k;
                in = stage;
                old = was;
            }
            const double s = _stage[3];
            _stage[3] = static_cast<float>(s - 0.166667 * (s * s * s));
            _prevIn = t;
            y = _stage[3] * 32768.0f;
        }
        emit(y, _pan);
    }
    return frames;
}

Instrument *makeMOOGVCF() {
    MOOGVCF *inst = new MOOGVCF;
    inst->set_bus_config("MOOGVCF");
    return inst;
}
