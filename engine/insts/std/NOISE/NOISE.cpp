// NOISE: white noise from the engine's shared uniform generator.
#include "StdInstrument.h"
#include "ugens.h"

namespace {

class NOISE : public StdInstrument {
public:
    int init(double p[], int n) override {
        _n = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        initAmpEnvelope(static_cast<float>(p[1]));
        return static_cast<int>(nSamps());
    }

    int run() override {
        const int frames = framesToRun();
        for (int f = 0; f < frames; ++f) {
            if (updateDue()) {
                double p[4];
                update(p, 4);
                _amp = formAmp(p[2]);
                _pan = _n > 3 ? static_cast<float>(p[3]) : 0.5f;
            }
            emit(rrand() * _amp, _pan);
        }
        return frames;
    }

private:
    int _n = 0;
    float _pan = 0.5f;
};

}  // namespace

Instrument *makeNOISE() {
    Instrument *inst = new NOISE;
    inst->set_bus_config("NOISE");
    return inst;
}
