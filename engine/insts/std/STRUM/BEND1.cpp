// BEND1: BEND on a string with distortion feedback through the current
// feedback line.
#include "StrumNote.h"
#include "ugens.h"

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
    {PRead::kAtStart, 0},    // p7 distortion gain
    {PRead::kAtStart, 0},    // p8 feedback gain
    {PRead::kAtStart, 0},    // p9 feedback pitch, octave.pitch-class
    {PRead::kAtStart, 0},    // p10 clean level
    {PRead::kAtStart, 0},    // p11 distortion level
    {PRead::kAtStart, 0},    // p12 amplitude
    {PRead::kAtStart, 100},  // p13 update period, samples (0 means 100)
    {PRead::kAtStart, 0},    // p14 pan
};
}  // namespace

class BEND1 : public StrumNote {
public:
    BEND1() { declare(kFields); }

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
