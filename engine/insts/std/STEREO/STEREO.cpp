// STEREO: every channel of the input mixed onto two outputs, each at its own
// pan, under one amplitude.
#include <vector>

#include "StdInstrument.h"
#include "message.h"

namespace {

// p4 on: the pan of each input channel in turn, all re-read at updates.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 pan of input channel 0
};

class STEREO : public StdInstrument {
public:
    STEREO() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        double dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (n < 5) return die(name(), "You need at least one channel assignment.");
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
        _inChannels = inputChannels();
        if (checkOutputs(Outputs::kStereo) == -1) return -1;
        initamp(static_cast<float>(dur), p, 3, 1);
        _pans.assign(static_cast<size_t>(_inChannels > 0 ? _inChannels : 1), -1.0f);
        _p.assign(static_cast<size_t>(n), 0.0);
        if (_fastUpdate) setPans(p);
        return static_cast<int>(nSamps());
    }

    int configure() override { return configureInput(); }

    int run() override {
        readInput();
        return renderSpans([this] { doupdate(); },
                           [this](int offset, int count) {
                               float out[2 * kSpanFrames];
                               const float amp = _amp;
                               const float *pans = _pans.data();
                               for (int i = 0; i < count; ++i) {
                                   float left = 0.0f, right = 0.0f;
                                   for (int c = 0; c < _inChannels; ++c) {
                                       const float pan = pans[c];
                                       if (pan < 0.0f) continue;
                                       const float x = inputSample(offset + i, c);
                                       left += pan * x * amp;
                                       right += amp * (1.0f - pan) * x;
                                   }
                                   out[2 * i] = left;
                                   out[2 * i + 1] = right;
                               }
                               emitFrames(out, count);
                           });
    }

private:
    void doupdate() {
        if (fastUpdateAmp()) return;
        // Every field: the pans past p4 are not declared, so the declared
        // changing fields alone would leave them out.
        update(_p.data(), _nargs);
        _amp = formAmp(_p[3]);
        setPans(_p.data());
    }

    // A pan above 1 is used as 1 (warned once per note); a negative pan,
    // or no pan field for the channel, leaves the channel out.
    void setPans(const double p[]) {
        for (int c = 0; c < _inChannels; ++c) {
            float pan = has(4 + c) ? static_cast<float>(p[4 + c]) : -1.0f;
            if (pan > 1.0f) {
                pan = 1.0f;
                if (!_warned) {
                    sonovar_warn(name(), "One or more pan values were greater than 1.");
                    _warned = true;
                }
            }
            _pans[c] = pan;
        }
    }

    bool _warned = false;
    std::vector<float> _pans;
    std::vector<double> _p;
};

}  // namespace

Instrument *makeSTEREO() {
    Instrument *inst = new STEREO;
    inst->set_bus_config("STEREO");
    return inst;
}
