// FRET1: FRET on a string with distortion feedback through the current
// feedback line.
#include "StrumNote.h"

namespace {
// Every field is read once, when the note starts.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kAtStart, 0},  // p2 pitch, octave.pitch-class
    {PRead::kAtStart, 0},  // p3 fundamental decay (-20 dB), s
    {PRead::kAtStart, 0},  // p4 highest partials' decay (-20 dB), s
    {PRead::kAtStart, 0},  // p5 distortion gain
    {PRead::kAtStart, 0},  // p6 feedback gain
    {PRead::kAtStart, 0},  // p7 feedback pitch, octave.pitch-class
    {PRead::kAtStart, 0},  // p8 clean level
    {PRead::kAtStart, 0},  // p9 distortion level
    {PRead::kAtStart, 0},  // p10 amplitude
    {PRead::kAtStart, 0},  // p11 pan
};
}  // namespace

class FRET1 : public FeedbackFret {
public:
    FRET1() { declare(kFields); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[11]);
        initPhraseCurve(static_cast<float>(p[1]));
        _period = controlPeriodOf();
        return static_cast<int>(nSamps());
    }
};

Instrument *makeFRET1() {
    FRET1 *inst = new FRET1;
    inst->set_bus_config("FRET1");
    return inst;
}
