// VFRET1: FRET1 with the random-rate vibrato of VSTART1, drawn from the
// shared generator as the process left it.
#include "StrumNote.h"

namespace {
// p0 to p10 as FRET1, p11 and p12 the vibrato frequencies, p13 its depth, p14
// the update period, p15 pan.
constexpr StrumFields<16> kFields(14, 200);
}  // namespace

class VFRET1 : public FeedbackFret {
public:
    VFRET1() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[15]);
        initPhraseCurve(static_cast<float>(p[1]));
        if (initVibrato(p[11], p[12], p[13]) == -1) return -1;
        _period = periodOf(p[14], 200);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeVFRET1() {
    VFRET1 *inst = new VFRET1;
    inst->set_bus_config("VFRET1");
    return inst;
}
