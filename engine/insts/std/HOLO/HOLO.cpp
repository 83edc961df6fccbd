#include "HOLO.h"

#include <array>

namespace {

using Coeffs = std::array<float, HOLO::kTaps>;

// The canceller is built around a symmetric head path: the sound of one
// speaker reaches the far ear g times as loud, four samples later than the
// near one. Cancelling that crosstalk, and the crosstalk of the cancelling
// signal in turn, gives a series whose terms alternate between the sides
// every four samples: same side g^2m at 16 + 8m, opposite side -g^(2m+1) at
// 20 + 8m. The first six taps of each side shape the onset.
constexpr double kHeadGain = 0.6105775;

constexpr Coeffs makeSameSide() {
    Coeffs c{0.00027003f, -0.00030861f, 0.00069436f, -0.00150446f, 0.00277746f, -0.00204452f};
    double g = 1.0;
    for (int k = 16; k < HOLO::kTaps; k += 8, g *= kHeadGain * kHeadGain) c[k] = static_cast<float>(g);
    return c;
}

constexpr Coeffs makeOppositeSide() {
    Coeffs c{0.00003858f, -0.00011573f, -0.00027003f, 0.0001543f, 0.00003858f, 0.00007715f};
    double g = kHeadGain;
    for (int k = 20; k < HOLO::kTaps; k += 8, g *= kHeadGain * kHeadGain) c[k] = static_cast<float>(-g);
    return c;
}

constexpr Coeffs sameSideCoeffs = makeSameSide();
constexpr Coeffs oppositeSideCoeffs = makeOppositeSide();

// The taps that are not zero, in order: skipping the others leaves each sum
// as it is (adding a zero product changes nothing) at a seventh of the work.
struct Taps {
    int count = 0;
    int at[HOLO::kTaps] = {};
    float coeff[HOLO::kTaps] = {};
};

constexpr Taps nonzero(const Coeffs &c) {
    Taps t;
    for (int k = 0; k < HOLO::kTaps; ++k)
        if (c[k] != 0.0f) {
            t.at[t.count] = k;
            t.coeff[t.count] = c[k];
            ++t.count;
        }
    return t;
}

constexpr Taps sameSideTaps = nonzero(sameSideCoeffs);
constexpr Taps oppositeSideTaps = nonzero(oppositeSideCoeffs);

// The sum over k of history[(index + k) mod kTaps] x coeffs[k], from k = 0.
float convolve(const float *history, const Taps &taps, int index) {
    float sum = 0.0f;
    for (int i = 0; i < taps.count; ++i) {
        int j = index + taps.at[i];
        if (j >= HOLO::kTaps) j -= HOLO::kTaps;
        sum += history[j] * taps.coeff[i];
    }
    return sum;
}

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 1},  // p4 crosstalk factor; 0 counts as 1
};

}  // namespace

HOLO::HOLO() { declare(kFields); }

int HOLO::init(double p[], int /*n*/) {
    if (checkStereoInput() == -1) return -1;
    if (checkOutputs(Outputs::kStereo) == -1) return -1;
    if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
    // The input opened may have fewer channels than the routing.
    if (checkStereoInput() == -1) return -1;
    _inChannels = inputChannels();
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    _amp = static_cast<float>(p[3]);
    _xtalk = p[4] == 0.0 ? 1.0f : static_cast<float>(p[4]);
    _index = 0;
    return static_cast<int>(nSamps());
}

void HOLO::doupdate() {
    double p[5];
    updateDeclared(p, 5);
    _amp = static_cast<float>(p[3]);
    _xtalk = p[4] == 0.0 ? 1.0f : static_cast<float>(p[4]);
}

int HOLO::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           float out[2 * kSpanFrames];
                           const float *in = _in + static_cast<size_t>(offset) * _inChannels;
                           const int stride = _inChannels;
                           const float xtalk = _xtalk, amp = _amp;
                           int index = _index;
                           for (int f = 0; f < count; ++f) {
                               const float x[2] = {in[0], in[1]};
                               in += stride;
                               for (int c = 0; c < 2; ++c) {
                                   _own[c][index] = x[c];
                                   _opposite[c][index] = x[1 - c];
                                   const float y = convolve(_own[c], sameSideTaps, index) +
                                                   convolve(_opposite[c], oppositeSideTaps, index) * xtalk;
                                   out[2 * f + c] = y * amp;
                               }
                               index = index == 0 ? kTaps - 1 : index - 1;
                           }
                           _index = index;
                           emitFrames(out, count);
                       });
}

Instrument *makeHOLO() {
    HOLO *inst = new HOLO();
    inst->set_bus_config("HOLO");
    return inst;
}
