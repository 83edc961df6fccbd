// VFRET1: FRET1 with the random-rate vibrato of VSTART1, drawn from the
// shared generator as the process left it.
#include "StrumNote.h"

namespace {
// Every field is read once, when the note starts.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kAtStart, 0},    // p2 pitch, octave.pitch-class
    {PRead::kAtStart, 0},    // p3 fundamental decay (-20 dB), s
    {PRead::kAtStart, 0},    // p4 highest partials' decay (-20 dB), s
    {PRead::kAtStart, 0},    // p5 distortion gain
    {PRead::kAtStart, 0},    // p6 feedback gain
    {PRead::kAtStart, 0},    // p7 feedback pitch, octave.pitch-class
    {PRead::kAtStart, 0},    // p8 clean level
    {PRead::kAtStart, 0},    // p9 distortion level
    {PRead::kAtStart, 0},    // p10 amplitude
    {PRead::kAtStart, 0},    // p11 vibrato frequency a, Hz
    {PRead::kAtStart, 0},    // p12 vibrato frequency b, Hz
    {PRead::kAtStart, 0},    // p13 vibrato depth, Hz
    {PRead::kAtStart, 200},  // p14 update period, samples (0 means 200)
    {PRead::kAtStart, 0},    // p15 pan
};
}  // namespace

class VFRET1 : public FeedbackFret {
public:
    VFRET1() { declare(kFields); }

    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        if (takeFeedbackNote(p) == -1) return -1;
        _pan = static_cast<float>(p[15]);
        initPhraseCurve(static_cast<float>(p[1]));
        if (initVibrato(p[11], p[12], p[13]) == -1) return -1;
        _period = periodOf(p[14], 200);
        return static_cast<int>(nSamps());
    }
};

Instrument *makeVFRET1() {
    VFRET1 *inst = new VFRET1;
    inst->set_bus_config("VFRET1");
    return inst;
}
