/*
 * Runs one input channel, scaled by the amplitude, through a four-stage ladder lowpass and pans it
 * onto one or two outputs. run reads the input and hands renderSpans two callbacks: an update that
 * rereads the pfields and remakes the coefficients only when cutoff or resonance moved, and a span
 * renderer that filters unless bypassed. The ladder's state lives in members, so it carries from
 * one span to the next.
 */
#include "MOOGVCF.h"

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 input channel
    {PRead::kChanges, 0.5},  // p5 pan
    {PRead::kChanges, 0},    // p6 bypass
    {PRead::kChanges, 0},    // p7 cutoff, else slot 2
    {PRead::kChanges, 0},    // p8 resonance, else slot 3
};

}  // namespace

MOOGVCF::MOOGVCF() { declare(kFields); }

MOOGVCF::~MOOGVCF() = default;

int MOOGVCF::init(double p[], int n) {
    _nargs = n;
    const int inchan = toInt(field(p, 4));
    const float dur = static_cast<float>(p[2]);

    if (rtsetoutput(p[0], dur + 0.2, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (checkInputChannel(inchan) == -1) return -1;
    // The output frame has room for two samples.
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    initAmpEnvelope(dur);
    if (initControl(
            _cutoffControl, 7, 2, dur,
            "Either use the cutoff frequency pfield (p7) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    if (initControl(_resonanceControl, 8, 3, dur,
                    "Either use the resonance pfield (p8) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    return static_cast<int>(nSamps());
}

void MOOGVCF::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _amp = formAmp(p[3]);
    _pan = static_cast<float>(field(p, 5));
    _bypass = field(p, 6) != 0.0;
    const float cutoff = static_cast<float>(controlValue(_cutoffControl, p));
    const float resonance = static_cast<float>(controlValue(_resonanceControl, p));
    // The cached values start at kLowestFloat, so the first call makes coefficients for any
    // ordinary cutoff; later calls skip the work while both values hold still.
    if (cutoff == _cutoff && resonance == _resonance) return;
    _cutoff = cutoff;
    _resonance = resonance;
    // f is the cutoff as a fraction of Nyquist: 1 kHz at 44.1 kHz gives f = 0.04535 and m =
    // 0.95465, so p = 0.07999 and k = -0.84003.
    const float f = cutoff * 2.0f / SR;
    const float m = 1.0f - f;
    _p = 0.8f * f * m + f;
    _k = _p + _p - 1.0f;
    // Resonance is scaled up by a factor that depends on m; at 1 kHz and 44.1 kHz, resonance 1
    // gives an r of about 3.46.
    _r = resonance * (1.0f + 0.5f * m * (1.0f - m + 5.6f * m * m));
}

int MOOGVCF::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float y[kSpanFrames];
                           const float amp = _amp;
                           // Amplitude is applied before the ladder, so it also sets how hard the
                           // last stage saturates.
                           for (int i = 0; i < count; ++i) y[i] = inputSample(offset + i) * amp;
                           if (!_bypass) ladder(y, count);
                           emit(y, count, _pan);
                       });
}

void MOOGVCF::ladder(float *y, int count) {
    const float p = _p, k = _k, r = _r;
    float prevIn = _prevIn;
    float s0 = _stage[0], s1 = _stage[1], s2 = _stage[2], s3 = _stage[3];
    for (int i = 0; i < count; ++i) {
        // Samples are brought to about ±1 for the ladder, and r times the last stage's output is
        // subtracted from the input as feedback.
        const float t = y[i] * (1.0f / 32768.0f) - r * s3;
        // Each stage takes the sum of the stage before it, now and one
        // sample ago.
        const float n0 = (t + prevIn) * p - s0 * k;
        const float n1 = (n0 + s0) * p - s1 * k;
        const float n2 = (n1 + s1) * p - s2 * k;
        const double n3 = (n2 + s2) * p - s3 * k;
        s0 = n0;
        s1 = n1;
        s2 = n2;
        // n3 - n3³/6, worked in double, bends large values down: a constant of 0.1 of full scale
        // settles near 3,244 instead of 3,276.8.
        s3 = static_cast<float>(n3 - 0.166667 * (n3 * n3 * n3));
        prevIn = t;
        y[i] = s3 * 32768.0f;
    }
    // The state goes back into the members so the next span picks up where this one ended.
    _prevIn = prevIn;
    _stage[0] = s0;
    _stage[1] = s1;
    _stage[2] = s2;
    _stage[3] = s3;
}

Instrument *makeMOOGVCF() {
    MOOGVCF *inst = new MOOGVCF;
    inst->set_bus_config("MOOGVCF");
    return inst;
}
