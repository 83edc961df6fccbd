// TRANS3: as TRANS, each output frame a cubic through the latest four input
// samples.
#include "Transposer.h"

namespace {

// Without fast update: the amplitude is read at every control update.
class TRANS3 : public Transposer<true> {
public:
    int init(double p[], int n) override {
        double dur = 0.0;
        if (initNote(p, n, "Usage: TRANS3(start, inskip, dur, amp, trans[, inchan, pan])", dur) == -1)
            return -1;
        initAmpEnvelope(static_cast<float>(dur));
        return static_cast<int>(nSamps());
    }
};

}  // namespace

Instrument *makeTRANS3() {
    Instrument *inst = new TRANS3;
    inst->set_bus_config("TRANS3");
    return inst;
}
