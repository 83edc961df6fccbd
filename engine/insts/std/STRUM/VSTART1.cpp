// VSTART1: START1 with vibrato at a rate drawn at random, again after each
// vibrato cycle.
#include "StrumNote.h"
#include "numeric.h"
#include "ugens.h"

class VSTART1 : public StrumNote {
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
        _pan = static_cast<float>(p[17]);
        initPhraseCurve(static_cast<float>(p[1]));
        // Reseeded after the pluck: the seed governs the vibrato rates (and
        // every later draw of the shared generator), not the pluck.
        const int seed = saturate_int(p[15]);
        if (initVibrato(p[12], p[13], p[14], &seed) == -1) return -1;
        if (initVibratoEnvelope() == -1) return -1;
        _period = periodOf(p[16], 200);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeVSTART1() {
    VSTART1 *inst = new VSTART1;
    inst->set_bus_config("VSTART1");
    return inst;
}
