// TRANSBEND: input transposed along a pitch curve in octaves.
#include "BendBase.h"

namespace {

class TRANSBEND : public BendBase {
public:
    int init(double p[], int n) override {
        if (initBend(p, n, "Unable to load pitch curve (table %d)!") == -1) return -1;
        return static_cast<int>(nSamps());
    }

    int run() override {
        // Both readings restart with every block: the amplitude every
        // _period + 1 frames from its first frame.
        int ampCountdown = 0;
        return renderBend(
            21,
            [&](int limit) {
                if (ampCountdown == 0) {
                    _amp = amplitudeNow();
                    ampCountdown = _period + 1;
                }
                const int run = ampCountdown < limit ? ampCountdown : limit;
                ampCountdown -= run;
                return run;
            },
            [this](float *x, int count) {
                const float amp = _amp;
                const double increment = _increment;
                for (int i = 0; i < count; ++i) {
                    _reader.take();
                    x[i] = _reader.quadratic() * amp;
                    _reader.advance(increment);
                }
            });
    }
};

}  // namespace

Instrument *makeTRANSBEND() {
    Instrument *inst = new TRANSBEND;
    inst->set_bus_config("TRANSBEND");
    return inst;
}
