// MULTICOMB: one input channel rung through four combs tuned at random
// between two frequencies and spread across the stereo field.
#include <cmath>

#include "Odelay.h"
#include "InputSpans.h"
#include "message.h"
#include "ugens.h"

namespace {

// MULTICOMB reads one channel of its input, runs it through four comb filters at once, and mixes
// them into a stereo output scaled by amplitude. The init step picks each comb's frequency,
// whole-sample loop length and fixed pan. The control-update step refreshes amplitude and reverb
// time. The span step sums the combs into interleaved frames.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 frequency a, Hz
    {PRead::kAtStart, 0},  // p5 frequency b, Hz
    {PRead::kChanges, 0},  // p6 reverb time, s
    {PRead::kAtStart, 0},  // p7 input channel
    {PRead::kAtStart, 0},  // p8 ring-down, s (absent: p6)
};

class MULTICOMB : public InputSpans {
public:
    MULTICOMB() { declare(kFields); }
    // Entries start null, so deleting them is harmless when init stopped before filling every
    // slot.
    ~MULTICOMB() override {
        for (Ocomb *c : _combs) delete c;
    }

    int init(double p[], int n) override {
        _nargs = n;
        // The ring-down falls back to the reverb time when p8 is absent; initRingDownInput also
        // sets _inputFrames, which run later uses.
        const double ringdown = has(8) ? p[8] : p[6];
        if (initRingDownInput(p, channelOf(field(p, 7)), ringdown, _inputFrames) == -1) return -1;
        if (checkOutputs(Outputs::kStereo) == -1) return -1;
        initAmpEnvelope(static_cast<float>(p[2]));
        const float a = static_cast<float>(p[4]), b = static_cast<float>(p[5]);
        _reverbTime = static_cast<float>(p[6]);
        for (int i = 0; i < kCombs; ++i) {
            // The offset scales with (b - a), so equal frequencies give every comb the same pitch:
            // 220 and 220 make four 220 Hz combs.
            const float hz = a + (rrand() + 2.0f) * (b - a) * 0.5f;
            // A loop of 1 / 0 Hz would ask for the longest line there is.
            if (!(hz > 0.0f) || !std::isfinite(hz))
                return die(name(), "Comb frequencies must be greater than 0 Hz.");
            if (capPeriod("Comb frequencies (p4, p5)", hz) == -1 || holdLine(SR / hz + 2.0) == -1) return -1;
            sonovar_advise(name(), "comb number %d: %g Hz", i, static_cast<double>(hz));
            // At 44100 Hz and 220 Hz: 200.45 + 0.5 = 200.95, floored to 200 samples.
            _delays[i] = std::floor(SR / hz + 0.5f);  // whole samples, rounded
            _combs[i] = new Ocomb(SR, 1.0f / hz, _reverbTime);
            if (_combs[i]->frequency() == 0.0f) return die(name(), "Comb delay allocation failed.");
            // Pans are 0, 1/3, 2/3 and 1, so identical combs add up to the same level on both
            // sides.
            _pans[i] = static_cast<float>(i) / 3.0f;
        }
        return static_cast<int>(nSamps());
    }

    int configure() override { return configureInput(); }

    int run() override {
        return renderInput(
            _inputFrames, [this] { doupdate(); },
            [this](const float *x, int count) {
                // These start at zero for each span because the four combs are summed into them.
                float left[kSpanFrames] = {}, right[kSpanFrames] = {};
                for (int c = 0; c < kCombs; ++c) {
                    float y[kSpanFrames];
                    _combs[c]->next(x, _delays[c], y, count);
                    const float pan = _pans[c];
                    for (int i = 0; i < count; ++i) {
                        left[i] += pan * y[i];
                        right[i] += (1.0f - pan) * y[i];
                    }
                }
                // The output is interleaved: frame i goes to out[2i] (left) and out[2i+1] (right).
                float out[2 * kSpanFrames];
                const float amp = _amp;
                for (int i = 0; i < count; ++i) {
                    out[2 * i] = left[i] * amp;
                    out[2 * i + 1] = right[i] * amp;
                }
                emitFrames(out, count);
            });
    }

private:
    static constexpr int kCombs = 4;

    void doupdate() {
        double p[7];
        // Only p0 to p6 are refreshed here; the channel and ring-down are read once at init.
        updateDeclared(p, 7);
        float amp = static_cast<float>(p[3]);
        if (_ampEnv.present())
            amp *= sonovar_table(static_cast<int>(_currentFrame < 0x7fffffff ? _currentFrame : 0x7fffffff),
                                 _ampEnv.table, _ampEnv.record);
        _amp = amp;
        const float reverbTime = static_cast<float>(p[6]);
        // Combs are retuned only when the reverb time actually changes.
        if (reverbTime != _reverbTime) {
            _reverbTime = reverbTime;
            for (Ocomb *c : _combs) c->setReverbTime(reverbTime);
        }
    }

    Ocomb *_combs[kCombs] = {};
    float _delays[kCombs] = {};
    float _pans[kCombs] = {};
    float _reverbTime = 0.0f;
    FRAMETYPE _inputFrames = 0;
};

}  // namespace

Instrument *makeMULTICOMB() {
    Instrument *inst = new MULTICOMB;
    inst->set_bus_config("MULTICOMB");
    return inst;
}
