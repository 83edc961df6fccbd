// STRUM2: a plucked string of the note's own, whose amplitude, pitch and pan
// follow their p-fields at control rate.
#include <algorithm>

#include "Ostrum.h"
#include "StdInstrument.h"
#include "numeric.h"

class STRUM2 : public StdInstrument {
public:
    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        _lastPitch = p[3];
        const double decay = std::max(0.001, p[5]);
        _strum = new Ostrum(SR, static_cast<float>(pitchHz(p[3])), saturate_int(p[4]),
                            static_cast<float>(decay), static_cast<float>(decay * 0.1));
        return static_cast<int>(nSamps());
    }

    int run() override {
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) doupdate();
            emit(_strum->next(0.0f) * _amp, _pan);
        }
        return framesToRun();
    }

protected:
    ~STRUM2() override { delete _strum; }

private:
    void doupdate() {
        double p[7];
        update(p, 7, 1u << 2 | 1u << 3 | 1u << 6);
        _amp = static_cast<float>(p[2]);
        if (p[3] != _lastPitch) {
            _lastPitch = p[3];
            _strum->sset(static_cast<float>(pitchHz(p[3])), _strum->fundDecayTime, _strum->nyqDecayTime);
        }
        _pan = _nargs < 7 ? 0.5f : static_cast<float>(p[6]);
    }

    int _nargs = 0;
    Ostrum *_strum = nullptr;
    double _lastPitch = 0.0;
    float _pan = 0.5f;
};

Instrument *makeSTRUM2() {
    STRUM2 *inst = new STRUM2;
    inst->set_bus_config("STRUM2");
    return inst;
}
