// FRET1: FRET on a string with distortion feedback through the current
// feedback line.
#include "StrumNote.h"
#include "ugens.h"

class FRET1 : public StrumNote {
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
        _pan = static_cast<float>(p[11]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
    // The feedback line keeps its contents; only its delay is reset.
    int configure() override {
        retune(_freq);
        setDelay(_fbFreq);
        return 0;
    }

private:
    float _fbFreq = 0.0f;
};

Instrument *makeFRET1() {
    FRET1 *inst = new FRET1;
    inst->set_bus_config("FRET1");
    return inst;
}
