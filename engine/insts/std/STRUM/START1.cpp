// START1: plucks a new string that feeds its distorted sound back into
// itself through a new feedback line.
#include "StrumNote.h"

namespace {
// p0 to p4 as START, p5 to p10 as startFeedbackNote reads them, p11 smoothing
// passes, p12 pan.
constexpr StrumFields<13> kFields;
}  // namespace

class START1 : public StrumNote {
public:
    START1() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (startFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[12]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
};

Instrument *makeSTART1() {
    START1 *inst = new START1;
    inst->set_bus_config("START1");
    return inst;
}
