// BEND: glides the current string from one pitch to another along a
// legacy-slot curve (0 the start pitch, 1 the end pitch).
#include "StrumNote.h"

namespace {
// p0 start, p1 duration (s), p2 and p3 the start and end pitch, p4 the glide's
// slot, p5 and p6 the decays, p7 the update period, p8 pan.
constexpr StrumFields<9> kFields(7, 100);
}  // namespace

class BEND : public StrumNote {
public:
    BEND() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeString() == -1) return -1;
        setTuning(p[2], p[5], p[6]);
        retune(_freq);
        initPhraseCurve(static_cast<float>(p[1]));
        if (initGlide(p[3], p[4], p[1]) == -1) return -1;
        _period = periodOf(p[7], 100);
        _pan = static_cast<float>(p[8]);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeBEND() {
    BEND *inst = new BEND;
    inst->set_bus_config("BEND");
    return inst;
}
