// BEND: glides the current string from one pitch to another along a
// legacy-slot curve (0 the start pitch, 1 the end pitch).
#include "StrumNote.h"
#include "numeric.h"
#include "ugens.h"

class BEND : public StrumNote {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeString() == -1) return -1;
        _freq = static_cast<float>(cpspch(p[2]));
        _diff = static_cast<float>(cpspch(p[3])) - _freq;
        _fundDecay = static_cast<float>(p[5]);
        _nyqDecay = static_cast<float>(p[6]);
        retune(_freq);
        initPhraseCurve(static_cast<float>(p[1]));
        if (openSlotCurve(_gliss, saturate_int(p[4]), static_cast<float>(p[1]),
                          "You haven't made the glissando function (table %d).") == -1)
            return -1;
        _bend = true;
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
