// STRUMFB: STRUM2 with its string fed back through a soft clipper and a
// fractional delay tuned to a second pitch; every setting but the pluck
// follows its p-field at control rate.
#include <algorithm>
#include <cmath>

#include "Odelay.h"
#include "Ofilter.h"
#include "OwnStrumNote.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 pitch: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},    // p4 feedback pitch, the same
    {PRead::kAtStart, 0},    // p5 smoothing passes over the pluck
    {PRead::kChanges, 0},    // p6 fundamental decay, s (held at 0.001 and above)
    {PRead::kChanges, 0},    // p7 highest partials' decay, s (the same)
    {PRead::kChanges, 0},    // p8 distortion gain
    {PRead::kChanges, 0},    // p9 feedback gain
    {PRead::kChanges, 0},    // p10 clean level
    {PRead::kChanges, 0},    // p11 distortion level
    {PRead::kChanges, 0.5},  // p12 pan
};
}  // namespace

class STRUMFB : public OwnStrumNote {
public:
    STRUMFB() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        _lastFbPitch = p[4];
        if (std::isnan(pitchHz(p[4]))) return die(name(), "Feedback pitch (p4) must be a number.");
        if (capPeriod("Feedback pitch (p4)", pitchHz(p[4])) == -1) return -1;
        _fbDelay = SR * (1.0 / pitchHz(p[4]));
        // The tap reads no less than two samples back, however high the
        // pitch: a period under that still needs the line of that delay.
        const double shortest = std::max(_fbDelay, 2.0);
        const long length =
            static_cast<long>(std::min(shortest + 1.5, static_cast<double>(Odelay::kMaxLength)));
        // The longest delay is the period of the lowest feedback pitch the
        // note may change to.
        const LineSize size{4, LineField::kPeriodPitch, pitchHz(p[4]), length, 0};
        const long samples = lineSize(size);
        if (holdLine(static_cast<double>(samples)) == -1) return -1;
        _delay = makeLine(samples, size);
        _fundDecay = std::max(0.001, p[6]);
        _nyqDecay = std::max(0.001, p[7]);
        if (pluck(p[3], 5, p[5], _fundDecay, _nyqDecay) == -1) return -1;
        return static_cast<int>(nSamps());
    }

    int run() override {
        takeLongerLines();
        return renderSpans([this] { doupdate(); }, [this](int, int count) { render(count); });
    }

protected:
    ~STRUMFB() override { delete _delay; }

private:
    void render(int count) {
        float x[kSpanFrames];
        Ostrum &string = *_strum;
        Odelayi &line = *_delay;
        const double fbDelay = _fbDelay;
        const float distGain = _distGain, fbMult = _fbMult, clean = _clean, distLevel = _distLevel;
        const float amp = _amp;
        float fb = _fbSample;
        for (int i = 0; i < count; ++i) {
            const float s = string.next(fb);
            const float d = Odistort::SoftClip(distGain * s, 1.0f);
            line.putsamp(d);
            fb = fbMult * line.getsamp(fbDelay);
            x[i] = (s * clean + d * distLevel) * amp;
        }
        _fbSample = fb;
        emit(x, count, _pan);
    }

    void doupdate() {
        double p[13];
        updateDeclared(p, 13);
        _amp = static_cast<float>(p[2]);
        if (p[6] != _fundDecay || p[7] != _nyqDecay) {
            if (p[6] != _fundDecay) _fundDecay = std::max(0.001, p[6]);
            if (p[7] != _nyqDecay) _nyqDecay = std::max(0.001, p[7]);
            _strum->fundDecayTime = static_cast<float>(_fundDecay);
            _strum->nyqDecayTime = static_cast<float>(_nyqDecay);
            retunePitch(p[3]);
        } else {
            followPitch(p[3]);
        }
        if (p[4] != _lastFbPitch) {
            _lastFbPitch = p[4];
            _fbDelay = SR * (1.0 / pitchHz(p[4]));
        }
        _distGain = static_cast<float>(p[8]);
        // No distortion gain leaves nothing to feed back, not an infinite
        // multiplier.
        _fbMult = p[8] != 0.0 ? static_cast<float>(p[9] / p[8]) : 0.0f;
        _clean = static_cast<float>(p[10]);
        _distLevel = static_cast<float>(p[11]);
        _pan = static_cast<float>(field(p, 12));
    }

    Odelayi *_delay = nullptr;
    double _lastFbPitch = 0.0;
    double _fundDecay = 0.0;
    double _nyqDecay = 0.0;
    double _fbDelay = 0.0;  // samples
    float _distGain = 0.0f;
    float _fbMult = 0.0f;
    float _clean = 0.0f;
    float _distLevel = 0.0f;
    float _fbSample = 0.0f;
};

Instrument *makeSTRUMFB() {
    STRUMFB *inst = new STRUMFB;
    inst->set_bus_config("STRUMFB");
    return inst;
}
