// FRET: moves the current string to a new pitch; the string rings on.
#include "StrumNote.h"

namespace {
// p0 to p4 as START, p5 pan.
constexpr StrumFields<6> kFields;
}  // namespace

class FRET : public StrumNote {
public:
    FRET() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeString() == -1) return -1;
        setTuning(p[2], p[3], p[4]);
        _pan = static_cast<float>(p[5]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
    // The string takes the new pitch when the line is parsed, also for any
    // note still sounding on it.
    int configure() override {
        retune(_freq);
        return 0;
    }
};

Instrument *makeFRET() {
    FRET *inst = new FRET;
    inst->set_bus_config("FRET");
    return inst;
}
