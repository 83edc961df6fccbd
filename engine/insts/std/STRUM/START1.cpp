// START1: plucks a new string that feeds its distorted sound back into
// itself through a new feedback line.
#include "StrumNote.h"
#include "numeric.h"
#include "ugens.h"

class START1 : public StrumNote {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        _freq = static_cast<float>(cpspch(p[2]));
        _fundDecay = static_cast<float>(p[3]);
        _nyqDecay = static_cast<float>(p[4]);
        startString(1.0f, saturate_int(p[11]));
        startDelay(static_cast<float>(cpspch(p[7])));
        setFeedback(p[5], p[6], p[8], p[9], p[10]);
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
