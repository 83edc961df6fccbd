// VSTART1: START1 with vibrato at a rate drawn at random, again after each
// vibrato cycle.
#include "StrumNote.h"
#include "numeric.h"

namespace {
// p0 to p11 as START1, p12 and p13 the vibrato frequencies, p14 its depth,
// p15 the seed, p16 the update period, p17 pan.
constexpr StrumFields<18> kFields(16, 200);
}  // namespace

class VSTART1 : public StrumNote {
public:
    VSTART1() { declare(kFields.rows); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (startFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[17]);
        initPhraseCurve(static_cast<float>(p[1]));
        // Reseeded after the pluck: the seed governs the vibrato rates (and
        // every later draw of the shared generator), not the pluck.
        const int seed = saturate_int(p[15]);
        if (initVibrato(p[12], p[13], p[14], &seed) == -1) return -1;
        _period = periodOf(p[16], 200);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeVSTART1() {
    VSTART1 *inst = new VSTART1;
    inst->set_bus_config("VSTART1");
    return inst;
}
