// VSTART1: START1 with vibrato at a rate drawn at random, again after each
// vibrato cycle.
#include "StrumNote.h"
#include "numeric.h"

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
    {PRead::kAtStart, 0},    // p11 smoothing passes over the pluck
    {PRead::kAtStart, 0},    // p12 vibrato frequency a, Hz
    {PRead::kAtStart, 0},    // p13 vibrato frequency b, Hz
    {PRead::kAtStart, 0},    // p14 vibrato depth, Hz
    {PRead::kAtStart, 0},    // p15 seed of the shared generator
    {PRead::kAtStart, 200},  // p16 update period, samples (0 means 200)
    {PRead::kAtStart, 0},    // p17 pan
};
}  // namespace

class VSTART1 : public StrumNote {
public:
    VSTART1() { declare(kFields); }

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
