// VFRET1: FRET1 with the random-rate vibrato of VSTART1, drawn from the
// shared generator as the process left it.
#include "StrumNote.h"
#include "ugens.h"

class VFRET1 : public StrumNote {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeString() == -1 || takeDelay() == -1) return -1;
        _freq = static_cast<float>(cpspch(p[2]));
        _fundDecay = static_cast<float>(p[3]);
        _nyqDecay = static_cast<float>(p[4]);
        _fbFreq = static_cast<float>(cpspch(p[7]));
        setFeedback(p[5], p[6], p[8], p[9], p[10]);
        _pan = static_cast<float>(p[15]);
        initPhraseCurve(static_cast<float>(p[1]));
        if (initVibrato(p[11], p[12], p[13]) == -1) return -1;
        if (initVibratoEnvelope() == -1) return -1;
        _period = periodOf(p[14], 200);
        return static_cast<int>(nSamps());
    }
    int configure() override {
        retune(_freq);
        setDelay(_fbFreq);
        return 0;
    }

private:
    float _fbFreq = 0.0f;
};

Instrument *makeVFRET1() {
    VFRET1 *inst = new VFRET1;
    inst->set_bus_config("VFRET1");
    return inst;
}
