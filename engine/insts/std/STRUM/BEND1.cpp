// BEND1: BEND on a string with distortion feedback through the current
// feedback line.
#include "StrumNote.h"
#include "ugens.h"

namespace {
// p0 to p6 as BEND, p7 to p12 the feedback settings as START1's p5 to p10,
// p13 the update period, p14 pan.
constexpr StrumFields<15> kFields(13, 100);
}  // namespace

class BEND1 : public StrumNote {
public:
    BEND1() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeString() == -1 || takeDelay() == -1) return -1;
        setTuning(p[2], p[5], p[6]);
        retune(_freq);
        setDelay(static_cast<float>(cpspch(p[9])));
        setFeedback(p[7], p[8], p[10], p[11], p[12]);
        initPhraseCurve(static_cast<float>(p[1]));
        if (initGlide(p[3], p[4], p[1]) == -1) return -1;
        _period = periodOf(p[13], 100);
        _pan = static_cast<float>(p[14]);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeBEND1() {
    BEND1 *inst = new BEND1;
    inst->set_bus_config("BEND1");
    return inst;
}
