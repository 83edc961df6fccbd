// BEND: glides the current string from one pitch to another along a
// legacy-slot curve (0 the start pitch, 1 the end pitch).
#include "StrumNote.h"

namespace {
// Every field is read once, when the note starts.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kAtStart, 0},    // p2 start pitch, octave.pitch-class
    {PRead::kAtStart, 0},    // p3 end pitch, octave.pitch-class
    {PRead::kAtStart, 0},    // p4 legacy slot of the glide
    {PRead::kAtStart, 0},    // p5 fundamental decay (-20 dB), s
    {PRead::kAtStart, 0},    // p6 highest partials' decay (-20 dB), s
    {PRead::kAtStart, 100},  // p7 update period, samples (0 means 100)
    {PRead::kAtStart, 0},    // p8 pan
};
}  // namespace

class BEND : public StrumNote {
public:
    BEND() { declare(kFields); }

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
