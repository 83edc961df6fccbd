// MOCKBEND: as TRANSBEND, with a fade in and out at every input-block
// boundary.
#include "BendBase.h"

namespace {

class MOCKBEND : public BendBase {
public:
    int init(double p[], int n) override {
        if (initBend(p, n, "Unable to load pitch curve!") == -1) return -1;
        return static_cast<int>(nSamps());
    }

    int run() override {
        return renderBend(
            20,
            [this](int limit) {
                if (updateDue(_period)) _amp = amplitudeNow();
                return framesBeforeUpdate(limit);
            },
            [this](float *x, int count) {
                const float amp = _amp;
                const double increment = _increment;
                for (int i = 0; i < count; ++i) {
                    const int m = _reader.take();
                    x[i] = _reader.quadratic() * amp * fade(m);
                    _reader.advance(increment);
                }
            });
    }

private:
    // Gain at buffer position m after the input step: up over the first 99
    // positions of an input block, down over the last 100.
    static float fade(int m) {
        const int r = RTBUFSAMPS;
        if (m <= 0 || m >= r) return 0.0f;
        if (m >= r - 100) return static_cast<float>(r - m) / 100.0f;
        if (m < 100) return static_cast<float>(m) / 100.0f;
        return 1.0f;
    }
};

}  // namespace

Instrument *makeMOCKBEND() {
    Instrument *inst = new MOCKBEND;
    inst->set_bus_config("MOCKBEND");
    return inst;
}
