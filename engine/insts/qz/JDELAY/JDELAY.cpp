#include "JDELAY.h"

#include <cmath>

#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 inskip, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kChanges, 0},    // p3 amplitude: over the input, or the note with p11
    {PRead::kChanges, 0},    // p4 delay time, s
    {PRead::kChanges, 0},    // p5 regeneration
    {PRead::kAtStart, 0},    // p6 ring-down, s
    {PRead::kChanges, 0},    // p7 lowpass cutoff, Hz (0: no filter)
    {PRead::kChanges, 0},    // p8 wet/dry mix
    {PRead::kAtStart, 0},    // p9 input channel
    {PRead::kChanges, 0.5},  // p10 pan
    {PRead::kAtStart, 0},    // p11 amplitude after the delay (flag)
    {PRead::kAtStart, 1},    // p12 DC blocker (flag)
};
}  // namespace

JDELAY::JDELAY() { declare(kFields); }

JDELAY::~JDELAY() = default;

int JDELAY::init(double p[], int n) {
    _nargs = n;
    const int inchan = toInt(field(p, 9));
    _postAmp = field(p, 11) != 0.0;
    _dcBlock = field(p, 12) != 0.0;
    const float inskip = static_cast<float>(p[1]);
    const double indur = p[2];
    const double ringdur = p[6];

    if (attachInput(inskip) == -1) return -1;
    if (rtsetoutput(p[0], indur + ringdur, this) == -1) return -1;
    _inputFrames = framesOf(indur);

    if (checkInputChannel(inchan) == -1) return -1;
    const float regen = static_cast<float>(p[5]);
    if (regen < -1.0f || regen > 1.0f)
        return die(name(), "Regeneration multiplier must be between -1 and 1.");
    const float cutoff = static_cast<float>(p[7]);
    if (cutoff < 0.0f) return die(name(), "Cutoff freq. should be positive (or zero to disable filter).");
    if (cutoff > 0.0f) {
        _filterOn = true;
        design(cutoff);
        _cutoff = cutoff;
    } else {
        sonovar_advise(name(), "Low-pass filter disabled.");
    }
    const float wetdry = static_cast<float>(p[8]);
    if (wetdry < 0.0f || wetdry > 1.0f) return die(name(), "Wet/dry mix must be between 0 and 1 inclusive.");
    const float deltime = static_cast<float>(p[4]);
    if (!(deltime > 0.0f)) return die(name(), "Illegal delay time (%g seconds)", deltime);
    if (capDelay("Delay time (p4)", p[4]) == -1) return -1;

    // Held at the longest line there is, so that no delay time overflows
    // the frame count.
    const long frames = static_cast<long>(
        std::fmin(deltime * static_cast<double>(SR) + 0.5, static_cast<double>(Odelay::kMaxLength)));
    const LineSize size{4, LineField::kDelay, p[4], frames, 0};
    const long samples = lineSize(size);
    if (holdLine(static_cast<double>(samples)) == -1) return -1;
    _line.reset(makeLine(samples, size));
    if (_line->length() == 0)  // the line could not be allocated
        return die(name(), "Can't allocate delay line memory.");
    initAmpEnvelope(static_cast<float>(_postAmp ? indur + ringdur : indur));
    return static_cast<int>(nSamps());
}

// A one-pole lowpass whose response is 3 dB down at the cutoff.
void JDELAY::design(float cutoff) {
    const double c = 2.0 - std::cos(cutoff * 6.2831853 / SR);
    _b = c - std::sqrt(c * c - 1.0);
    _a = 1.0 - _b;
}

void JDELAY::doupdate() {
    double p[11];
    if (_postAmp) {
        updateDeclared(p, 11);
        _amp = formAmp(p[3]);
    } else {
        // The amplitude is read over the input alone.
        update(p, 11, changingFields() & ~(1u << 3));
        _amp = formAmp(update(3, _inputFrames));
    }
    _delay = p[4] * SR;
    _regen = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, p[5])));
    if (_filterOn && changed(_cutoff, static_cast<float>(p[7]))) design(_cutoff <= 0.0f ? 0.1f : _cutoff);
    _wetdry = static_cast<float>(std::fmax(0.0, std::fmin(1.0, p[8])));
    _pan = static_cast<float>(field(p, 10));
}

int JDELAY::run() {
    takeLongerLines();
    readInput(_inputFrames);
    return renderSpans([this] { doupdate(); }, [this](int offset, int count) { render(offset, count); });
}

void JDELAY::render(int offset, int count) {
    Odelayi &line = *_line;
    const double delay = _delay;
    const float regen = _regen, wetdry = _wetdry, amp = _amp;
    const bool postAmp = _postAmp, filterOn = _filterOn, dcBlock = _dcBlock;
    const double a = _a, b = _b;
    double prevLow = _prevLow;
    float prevIn = _prevIn, prevOut = _prevOut;
    float out[kSpanFrames];
    for (int i = 0; i < count; ++i) {
        const float d = line.getsamp(delay) * regen;
        const float x = inputSample(offset + i);  // 0 past the input
        float y;
        if (postAmp) {
            line.putsamp(d + x);
            y = (d * wetdry + (1.0f - wetdry) * x) * amp;
        } else {
            line.putsamp(d + x * amp);
            y = d * wetdry + (1.0f - wetdry) * x * amp;
        }
        if (filterOn) {
            const double low = b * prevLow + a * y;
            prevLow = low;
            y = static_cast<float>(low);
        }
        if (dcBlock) {
            const float o = prevOut * 0.99f + (y - prevIn);
            prevIn = y;
            prevOut = o;
            y = o;
        }
        out[i] = y;
    }
    _prevLow = prevLow;
    _prevIn = prevIn;
    _prevOut = prevOut;
    emit(out, count, _pan);
}

Instrument *makeJDELAY() {
    JDELAY *inst = new JDELAY;
    inst->set_bus_config("JDELAY");
    return inst;
}
