// START: plucks a new string and makes it the current one.
#include "Ostrum.h"
#include "StrumNote.h"

namespace {
// p0 start, p1 duration (s), p2 pitch, p3 and p4 the decays, p5 pluck amplitude,
// p6 smoothing passes, p7 pan.
constexpr StrumFields<8> kFields;
}  // namespace

class START : public StrumNote {
public:
    START() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        const int passes = Ostrum::squishField(name(), 6, p[6]);
        if (passes == -1) return -1;
        setTuning(p[2], p[3], p[4]);
        startString(static_cast<float>(p[5]), passes);
        _pan = static_cast<float>(p[7]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
};

Instrument *makeSTART() {
    START *inst = new START;
    inst->set_bus_config("START");
    return inst;
}
