// FRET1: FRET on a string with distortion feedback through the current
// feedback line.
#include "StrumNote.h"

namespace {
// p0 to p10 as START1, p11 pan.
constexpr StrumFields<12> kFields;
}  // namespace

class FRET1 : public FeedbackFret {
public:
    FRET1() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[11]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
};

Instrument *makeFRET1() {
    FRET1 *inst = new FRET1;
    inst->set_bus_config("FRET1");
    return inst;
}
