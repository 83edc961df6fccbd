#include "Ostrum.h"

#include <algorithm>
#include <cmath>

#include "BufferTally.h"
#include "Ooscil.h"
#include "genlib_report.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Loop gain per period for a decay of `seconds` to -20 dB at `freq`. A decay
// time of 0 or less (or NaN) means the partial dies at once: gain 0 rather
// than the 0/0 and the growing loop that 0 and negative times would give.
double periodgain(float seconds, float freq) {
    if (!(seconds > 0.0f)) return 0.0;
    return std::pow(0.1, 1.0 / static_cast<double>(seconds * freq));
}
}  // namespace

Ostrum::Ostrum(float rate, float freq, int squish, float fundDecay, float nyqDecay)
    : fundDecayTime(fundDecay),
      nyqDecayTime(nyqDecay),
      _rate(rate),
      _maxfreq(rate * 0.333333f),
      _len(1),
      _loop(1),
      _pos(0),
      _buf(nullptr),
      _c0(0.0f),
      _c1(0.0f),
      _c2(0.0f),
      _c3(0.0f),
      _hpgain(1.0f),
      _hpzero(-1.0f),
      _hppole(1.0f),
      _hpstate(0.0f) {
    const double n = static_cast<double>(rate) * 0.05 + 0.5;
    // At least four samples so that the loop and its taps always fit.
    _len = (n >= 4.0 && n < 1e8) ? static_cast<int>(n) : 4;
    _buf = tallyNewRaw<float>(static_cast<std::size_t>(_len));
    sset(freq, fundDecay, nyqDecay);
    _pos = _loop;  // next() wraps it, even when the loop fills the buffer
    randfill();
    Ostrum::squish(_buf, _loop, squish);
}

void Ostrum::squish(float *line, int loop, int passes) {
    if (passes <= 0 || loop <= 0) return;
    passes = std::min(passes, kMaxSquish);
    // Makes the three-point sum pass the loop's fundamental at unit gain.
    float kf =
        static_cast<float>(std::fabs(1.0 / (2.0 * std::cos(kTwoPi / static_cast<double>(loop)) + 1.0)));
    kf = std::min(0.5f, kf);
    const int L = loop;
    for (int pass = 0; pass < passes; ++pass) {
        for (int m = 0; m < L; ++m) {
            const int m1 = (m - 1 + L) % L;
            const int m2 = (m - 2 + 2 * L) % L;
            line[m] = kf * (line[m2] + line[m] + line[m1]);
        }
    }
}

int Ostrum::squishField(const char *inst, int field, double v) {
    if (!std::isfinite(v))
        return genlib_fatal(inst, "Smoothing passes (p%d) must be a finite number.", field);
    if (!(v > 0.0)) return 0;
    return v < kMaxSquish ? static_cast<int>(v) : kMaxSquish;
}

Ostrum::~Ostrum() { delete[] _buf; }

// next(0) with the loop's state in locals over the block.
void Ostrum::next(float *out, int count) {
    float *buf = _buf;
    const int len = _len, loop = _loop;
    const float c0 = _c0, c1 = _c1, c2 = _c2, c3 = _c3;
    const float hpzero = _hpzero, hppole = _hppole, hpgain = _hpgain;
    float state = _hpstate;
    int pos = _pos;
    for (int k = 0; k < count; ++k)
        out[k] = tick(buf, len, loop, c0, c1, c2, c3, hpzero, hppole, hpgain, state, pos, 0.0f);
    _pos = pos;
    _hpstate = state;
}

void Ostrum::randfill() {
    for (int i = 0; i < _len; ++i) _buf[i] = 0.0f;
    Orand noise;
    float sum = 0.0f;
    for (int i = 0; i < _loop; ++i) {
        _buf[i] = noise.rand();
        sum += _buf[i];
    }
    const float mean = sum / static_cast<float>(_loop);
    for (int i = 0; i < _loop; ++i) _buf[i] -= mean;
}

void Ostrum::sset(float f, float fundDecay, float nyqDecay) {
    if (!(f >= 20.0f)) f = 20.0f;  // also catches NaN
    if (f > _maxfreq) f = _maxfreq;
    const float p = _rate / f;
    // The angle is f / (2 pi rate), not 2 pi f / rate: the tuning and loss
    // filters below are designed at that scaled angle.
    const double w = static_cast<double>(f) / (kTwoPi * static_cast<double>(_rate));

    const double whole = std::floor(static_cast<double>(p - 1.0f));
    _loop = whole < 1.0 ? 1 : (whole > _len ? _len : static_cast<int>(whole));

    StrumLoop c;
    design(_rate, f, p, _loop, w, fundDecay, nyqDecay, c);
    _c0 = c.c0;
    _c1 = c.c1;
    _c2 = c.c2;
    _c3 = c.c3;
    _hpgain = c.hpgain;
    _hpzero = c.hpzero;
    _hppole = c.hppole;
}

void Ostrum::design(float rate, float f, float p, int loop, double w, float fundDecay, float nyqDecay,
                    StrumLoop &out) {
    const float g0 = static_cast<float>(periodgain(fundDecay, f));
    const float gn = static_cast<float>(periodgain(nyqDecay, f));

    // Two-tap tuning filter (d, e) that supplies the fraction of the period.
    const float t =
        static_cast<float>(std::tan(static_cast<double>(static_cast<float>(loop) - p + 1.0f) * w));
    const float cw = static_cast<float>(std::cos(w));
    const float sw = static_cast<float>(std::sin(w));
    const float d =
        static_cast<float>(static_cast<double>(-sw - t * cw) / (static_cast<double>(t) * (1.0f - cw) - sw));
    const float e = 1.0f - d;

    const double re = static_cast<double>((1.0f - cw) * d + cw);
    const float mag = static_cast<float>(std::sqrt(re * re + static_cast<double>(e * e * sw * sw)));
    const float a = g0 / mag;
    const float q = std::fabs(2.0f * d - 1.0f);
    const float h = q > 0.0f ? gn / q : 1e10f;

    // Symmetric three-tap loss filter (s, ji, s).
    float i = static_cast<float>((2.0f * a - (1.0f - cw) * h) / (cw + 1.0f));
    float j = static_cast<float>((h / i + 1.0) * 0.5);
    if (i == 0.0f) {
        // Both ends decay at once (zero decay times): a silent loop, not 0/0.
        j = 1.0f;
    } else if (j < 0.5f) {
        j = 0.5f;
        i = a / static_cast<float>(cw * 0.5 + 0.5);
    } else if (j > 1.0f) {
        j = 1.0f;
        i = a;
    }
    const float s = static_cast<float>((1.0 - j) * 0.5) * i;
    const float ji = j * i;

    out.c0 = d * s;
    out.c1 = d * ji + s * e;
    out.c2 = ji * e + d * s;
    out.c3 = s * e;

    // DC-blocking highpass inside the loop, cutting below about f / 18.
    const float k = static_cast<float>(static_cast<double>(f) / 18.0 / static_cast<double>(rate) * kPi);
    out.hpgain = static_cast<float>(1.0 / (k + 1.0));
    out.hpzero = -out.hpgain;
    out.hppole = static_cast<float>((1.0 - k) * out.hpgain);
}
