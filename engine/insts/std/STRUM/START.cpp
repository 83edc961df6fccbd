// START: plucks a new string and makes it the current one.
#include "Ostrum.h"
#include "StrumNote.h"

namespace {
// Every field is read once, when the note starts.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kAtStart, 0},  // p2 pitch, octave.pitch-class
    {PRead::kAtStart, 0},  // p3 fundamental decay (-20 dB), s
    {PRead::kAtStart, 0},  // p4 highest partials' decay (-20 dB), s
    {PRead::kAtStart, 0},  // p5 pluck amplitude
    {PRead::kAtStart, 0},  // p6 smoothing passes over the pluck
    {PRead::kAtStart, 0},  // p7 pan
};
}  // namespace

class START : public StrumNote {
public:
    START() { declare(kFields); }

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
