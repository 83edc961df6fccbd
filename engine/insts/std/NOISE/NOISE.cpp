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
        return renderSpans(
            [this] {
                double p[4];
                update(p, 4);
                _amp = formAmp(p[2]);
                _pan = _n > 3 ? static_cast<float>(p[3]) : 0.5f;
            },
            [this](int, int count) {
                float x[kSpanFrames];
                const float amp = _amp;
                for (int i = 0; i < count; ++i) x[i] = rrand() * amp;
                emit(x, count, _pan);
            });
    }

private:
    int _n = 0;
};

}  // namespace

Instrument *makeNOISE() {
    Instrument *inst = new NOISE;
    inst->set_bus_config("NOISE");
    return inst;
}
