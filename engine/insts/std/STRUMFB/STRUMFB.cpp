// STRUMFB: STRUM2 with its string fed back through a soft clipper and a
// fractional delay tuned to a second pitch; every setting but the pluck
// follows its p-field at control rate.
#include <algorithm>

#include "Odelay.h"
#include "Ofilter.h"
#include "Ostrum.h"
#include "StdInstrument.h"
#include "numeric.h"

class STRUMFB : public StdInstrument {
public:
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        _lastPitch = p[3];
        _lastFbPitch = p[4];
        _fbDelay = SR * (1.0 / pitchHz(p[4]));
        _delay =
            new Odelayi(static_cast<long>(std::min(_fbDelay + 1.5, static_cast<double>(Odelay::kMaxDelay))));
        _fundDecay = std::max(0.001, p[6]);
        _nyqDecay = std::max(0.001, p[7]);
        _strum = new Ostrum(SR, static_cast<float>(pitchHz(p[3])), saturate_int(p[5]),
                            static_cast<float>(_fundDecay), static_cast<float>(_nyqDecay));
        return static_cast<int>(nSamps());
    }

    int run() override {
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) doupdate();
            const float s = _strum->next(_fbSample);
            const float d = Odistort::SoftClip(_distGain * s, 1.0f);
            _delay->putsamp(d);
            _fbSample = _fbMult * _delay->getsamp(_fbDelay);
            emit((s * _clean + d * _distLevel) * _amp, _pan);
        }
        return framesToRun();
    }

protected:
    ~STRUMFB() override {
        delete _delay;
        delete _strum;
    }

private:
    void doupdate() {
        double p[13];
        update(p, 13, 0x1ffcu & ~(1u << 5));  // p2 to p4, p6 to p12
        _amp = static_cast<float>(p[2]);
        if (p[6] != _fundDecay || p[7] != _nyqDecay) {
            if (p[6] != _fundDecay) _fundDecay = std::max(0.001, p[6]);
            if (p[7] != _nyqDecay) _nyqDecay = std::max(0.001, p[7]);
            _lastPitch = p[3];
            _strum->fundDecayTime = static_cast<float>(_fundDecay);
            _strum->nyqDecayTime = static_cast<float>(_nyqDecay);
            _strum->sset(static_cast<float>(pitchHz(p[3])), _strum->fundDecayTime, _strum->nyqDecayTime);
        } else if (p[3] != _lastPitch) {
            _lastPitch = p[3];
            _strum->sset(static_cast<float>(pitchHz(p[3])), _strum->fundDecayTime, _strum->nyqDecayTime);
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
        _pan = _nargs < 13 ? 0.5f : static_cast<float>(p[12]);
    }

    int _nargs = 0;
    Ostrum *_strum = nullptr;
    Odelayi *_delay = nullptr;
    double _lastPitch = 0.0;
    double _lastFbPitch = 0.0;
    double _fundDecay = 0.0;
    double _nyqDecay = 0.0;
    double _fbDelay = 0.0;  // samples
    float _distGain = 0.0f;
    float _fbMult = 0.0f;
    float _clean = 0.0f;
    float _distLevel = 0.0f;
    float _pan = 0.5f;
    float _fbSample = 0.0f;
};

Instrument *makeSTRUMFB() {
    STRUMFB *inst = new STRUMFB;
    inst->set_bus_config("STRUMFB");
    return inst;
}
