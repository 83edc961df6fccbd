// TRANS: one input channel played back transposed, pitch and duration
// changing together, each output frame a quadratic through the latest three
// input samples.
#include "Transposer.h"

namespace {

class TRANS : public Transposer<false> {
public:
    int init(double p[], int n) override {
        double dur = 0.0;
        if (initNote(p, n, "Usage: TRANS(start, inskip, dur, amp, trans[, inchan, pan])", dur) == -1)
            return -1;
        _pan = static_cast<float>(field(p, 6));
        initamp(static_cast<float>(dur), p, 3, 1);
        if (_fastUpdate) _increment = incrementFor(p[4]);
        return static_cast<int>(nSamps());
    }
};

}  // namespace

Instrument *makeTRANS() {
    Instrument *inst = new TRANS;
    inst->set_bus_config("TRANS");
    return inst;
}
