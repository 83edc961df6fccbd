// BEND: glides the current string from one pitch to another along a
// legacy-slot curve (0 the start pitch, 1 the end pitch).
#include "StrumNote.h"

class BEND : public StrumNote {
public:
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
