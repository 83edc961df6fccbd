// PANECHO: a ping-pong echo. One line carries output channel 0 to channel 1,
// the other carries channel 1 back to channel 0 under a feedback gain.
#include <algorithm>

#include "Odelay.h"
#include "InputSpans.h"
#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude, over the input
    {PRead::kChanges, 0},  // p4 delay to the right, s
    {PRead::kChanges, 0},  // p5 delay back to the left, s
    {PRead::kChanges, 0},  // p6 feedback
    {PRead::kAtStart, 0},  // p7 ring-down, s
    {PRead::kAtStart, 0},  // p8 input channel
};

class PANECHO : public InputSpans {
public:
    PANECHO() { declare(kFields); }
    ~PANECHO() override {
        delete _toRight;
        delete _toLeft;
    }

    int init(double p[], int n) override {
        _nargs = n;
        if (initRingDownInput(p, channelOf(field(p, 8)), p[7], _inputFrames) == -1) return -1;
        if (checkOutputs(Outputs::kStereo) == -1) return -1;
        if (!(p[4] > 0.0) || !(p[5] > 0.0)) return die(name(), "Illegal delay times");
        if (capDelay("Delay time (p4)", p[4]) == -1) return -1;
        if (capDelay("Delay time (p5)", p[5]) == -1) return -1;
        // Each line for its own delay's longest; both held as one.
        const LineSize rightSize{4, LineField::kDelay, p[4], startLength(p[4]), 0};
        const LineSize leftSize{5, LineField::kDelay, p[5], startLength(p[5]), 0};
        const long right = lineSize(rightSize);
        const long left = lineSize(leftSize);
        if (holdLine(static_cast<double>(right + left)) == -1) return -1;
        _toRight = makeLine(right, rightSize);
        _toLeft = makeLine(left, leftSize);
        if (_toRight->length() == 0 || _toLeft->length() == 0)
            return die(name(), "Can't allocate delay line memory.");
        initAmpEnvelope(static_cast<float>(p[2]));
        return static_cast<int>(nSamps());
    }

    int configure() override { return configureInput(); }

    int run() override {
        takeLongerLines();
        return renderInput(
            _inputFrames, [this] { doupdate(); },
            [this](const float *x, int count) {
                float out[2 * kSpanFrames];
                Odelayi *toRight = _toRight, *toLeft = _toLeft;
                const double rightDelay = _rightDelay, leftDelay = _leftDelay;
                const float amp = _amp, feedback = _feedback;
                for (int i = 0; i < count; ++i) {
                    const float l = x[i] * amp + feedback * toLeft->Odelayi::getsamp(leftDelay);
                    const float r = toRight->Odelayi::getsamp(rightDelay);
                    toRight->putsamp(l);
                    toLeft->putsamp(r);
                    out[2 * i] = l;
                    out[2 * i + 1] = r;
                }
                emitFrames(out, count);
            });
    }

private:
    // (int)(seconds x rate + 0.5) samples; no longer than a line can be.
    long startLength(double seconds) const {
        return static_cast<long>(std::min(seconds * SR + 0.5, static_cast<double>(Odelay::kMaxLength)));
    }

    void doupdate() {
        // The amplitude's course spans the input and holds through the tail:
        // it is read apart from the other changing fields.
        double p[7];
        update(p, 7, changingFields() & ~(1u << 3));
        _amp = formAmp(update(3, _inputFrames));
        const float right = static_cast<float>(p[4]), left = static_cast<float>(p[5]);
        if (right != _lastRight) {
            _lastRight = right;
            _rightDelay = SR * p[4];
        }
        if (left != _lastLeft) {
            _lastLeft = left;
            _leftDelay = SR * p[5];
        }
        _feedback = static_cast<float>(p[6]);
    }

    Odelayi *_toRight = nullptr;  // channel 0 -> channel 1
    Odelayi *_toLeft = nullptr;   // channel 1 -> channel 0
    double _rightDelay = 0.0, _leftDelay = 0.0;
    float _lastRight = -1e9f, _lastLeft = -1e9f;
    float _feedback = 0.0f;
    FRAMETYPE _inputFrames = 0;
};

}  // namespace

Instrument *makePANECHO() {
    Instrument *inst = new PANECHO;
    inst->set_bus_config("PANECHO");
    return inst;
}
