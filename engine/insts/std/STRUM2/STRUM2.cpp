// STRUM2: a plucked string of the note's own, whose amplitude, pitch and pan
// follow their p-fields at control rate.
#include <algorithm>

#include "OwnStrumNote.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 pitch: Hz, or octave.pitch-class below 15
    {PRead::kAtStart, 0},    // p4 smoothing passes over the pluck
    {PRead::kAtStart, 0},    // p5 decay, s (held at 0.001 and above)
    {PRead::kChanges, 0.5},  // p6 pan
};
}  // namespace

class STRUM2 : public OwnStrumNote {
public:
    STRUM2() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
        const double decay = std::max(0.001, p[5]);
        if (pluck(p[3], 4, p[4], decay, decay * 0.1) == -1) return -1;
        return static_cast<int>(nSamps());
    }

    int run() override {
        return renderSpans([this] { doupdate(); },
                           [this](int, int count) {
                               float x[kSpanFrames];
                               _strum->next(x, count);
                               const float amp = _amp;
                               for (int i = 0; i < count; ++i) x[i] *= amp;
                               emit(x, count, _pan);
                           });
    }

private:
    void doupdate() {
        double p[7];
        updateDeclared(p, 7);
        _amp = static_cast<float>(p[2]);
        followPitch(p[3]);
        _pan = static_cast<float>(field(p, 6));
    }
};

Instrument *makeSTRUM2() {
    STRUM2 *inst = new STRUM2;
    inst->set_bus_config("STRUM2");
    return inst;
}
