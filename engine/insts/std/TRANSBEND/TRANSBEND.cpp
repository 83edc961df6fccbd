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
        constexpr int kPitchPeriod = 21;
        const int frames = framesToRun();
        // Both readings restart with every block.
        int ampCountdown = 0;
        readPitch();
        for (int f = 0; f < frames; ++f) {
            if (ampCountdown-- <= 0) {
                _amp = amplitudeNow();
                ampCountdown = _period;
            }
            _reader.take();
            emit(_reader.quadratic() * _amp, _pan);
            _reader.advance(_increment);
            if ((f + 1) % kPitchPeriod == 0) readPitch();
        }
        return frames;
    }
};

}  // namespace

Instrument *makeTRANSBEND() {
    Instrument *inst = new TRANSBEND;
    inst->set_bus_config("TRANSBEND");
    return inst;
}
