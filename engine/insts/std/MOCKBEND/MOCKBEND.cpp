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
        constexpr int kPitchPeriod = 20;
        const int frames = framesToRun();
        readPitch();
        for (int f = 0; f < frames; ++f) {
            if (_updateCountdown-- <= 1) {
                _amp = amplitudeNow();
                _updateCountdown = _period;
            }
            const int m = _reader.take();
            emit(_reader.quadratic() * _amp * fade(m), _pan);
            _reader.advance(_increment);
            if ((f + 1) % kPitchPeriod == 0) readPitch();
        }
        return frames;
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
