/*
 * Holds the set-up of the filters declared in Ofilter.h. Each setter works out its coefficients in
 * locals and stores them only when they are finite or, for the equaliser, when the design reports
 * no refusal. A bad setting therefore leaves both the old tuning and the filter history as they
 * were.
 */
#include "Ofilter.h"

#include <algorithm>
#include <cmath>

#include "BufferTally.h"
#include "cookbook.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;

// One-pole coefficients for cutoff f: the feedback b whose -3 dB point is at
// |f| (negative b, a highpass, for f < 0), and a = 1 - |b| for unit gain at
// DC or Nyquist.
void onepole(float rate, float f, float *a, float *b) {
    const double c = std::cos(kTwoPi * std::fabs(static_cast<double>(f)) / rate);
    float bb;
    if (f >= 0.0f) {
        // Lowpass root: f = rate / 4 gives c = 0, t = 2, b = 2 - sqrt(3) ≈ 0.268 and a ≈ 0.732. f
        // = 0 gives b = 1 and a = 0, which holds the last output.
        const double t = 2.0 - c;
        bb = static_cast<float>(t - std::sqrt(t * t - 1.0));
    } else {
        // As a highpass, the same f = rate / 4 gives b ≈ -0.268 and again a ≈ 0.732.
        const double t = 2.0 + c;
        bb = static_cast<float>(std::sqrt(t * t - 1.0) - t);
    }
    if (!std::isfinite(bb)) return;  // a cutoff that is not a number leaves the filter as it was
    *b = bb;
    *a = static_cast<float>(bb > 0.0f ? 1.0 - bb : 1.0 + bb);
}
}  // namespace

Oonepole::Oonepole(float rate, float freq) : _rate(rate), _last(0.0f), _a(1.0f), _b(0.0f) { setfreq(freq); }

void Oonepole::setfreq(float freq) { onepole(_rate, freq, &_a, &_b); }

void OonepoleTrack::setlagfreq(float lag) {
    // Each 1/12 of lag halves the cutoff, so lag 0.5 gives 500 / 64 ≈ 7.8 Hz. The Nyquist cap only
    // matters at rates below 1000 Hz. _lag is stored afterwards, so a later call with an equal lag
    // skips this work.
    const double f = std::min(0.5 * _rate, 500.0 * std::pow(2.0, -12.0 * static_cast<double>(lag)));
    setfreq(static_cast<float>(f));
    _lag = lag;
}

// ---- Oreson ---------------------------------------------------------------------

Oreson::Oreson(float rate, float cf, float bw, Scale scale)
    : _rate(rate), _scale(scale), _c0(1.0f), _c1(0.0f), _c2(0.0f), _y1(0.0f), _y2(0.0f), _last(0.0f) {
    setparams(cf, bw);
}

void Oreson::setparams(float cf, float bw) {
    // c2 is the product of the two poles, their squared radius: bw = 0 gives c2 = 1, a loop with
    // no decay.
    const float c2 = static_cast<float>(std::exp(-kTwoPi * bw / _rate));
    const float c1 =
        static_cast<float>(static_cast<double>(4.0f * c2 / (1.0f + c2)) * std::cos(kTwoPi * cf / _rate));
    float c0 = 1.0f;
    if (_scale == kPeakResponse) {
        // With no pole radius left (an enormous bandwidth) there is no
        // resonance to normalise: unit gain rather than 0/0.
        if (c2 != 0.0f)
            c0 = static_cast<float>(
                static_cast<double>(1.0f - c2) *
                std::sqrt(1.0 + static_cast<double>(c1 * c1) / (static_cast<double>(c2) * -4.0)));
    } else if (_scale != kNoScale) {
        // Every scale other than kNoScale and kPeakResponse takes this RMS form.
        c0 = std::sqrt(((1.0f + c2) * (1.0f + c2) - c1 * c1) * ((1.0f - c2) / (1.0f + c2)));
    }
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2))
        return;  // NaN or infinite settings are refused; the old tuning stays
    _c0 = c0;
    _c1 = c1;
    _c2 = c2;
}

// ---- Oequalizer -------------------------------------------------------------------

Oequalizer::Oequalizer(float rate, OeqType type)
    : _rate(rate),
      _type(type),
      _b0(0.0f),
      _b1(0.0f),
      _b2(0.0f),
      _a1(0.0f),
      _a2(0.0f),
      _x1(0.0f),
      _x2(0.0f),
      _y1(0.0f),
      _y2(0.0f),
      _offset(1e-18f) {}

bool Oequalizer::setparams(float freq, float Q, float gain) {
    cookbook::Coefficients<float> c;
    // The design goes into a local, so a refused design writes nothing.
    if (cookbook::design<float>(_type, _rate, freq, Q, gain, &c) != cookbook::Refusal::kNone) return false;
    c.store(_b0, _b1, _b2, _a1, _a2);
    return true;
}

// ---- Orms, Obalance -------------------------------------------------------------

Orms::Orms(float rate, int window)
    : _count(0), _window(window), _value(0.0f), _offset(1e-18f), _filter(rate, 10.0f) {}

Obalance::Obalance(float rate, int window)
    : _count(0),
      _window(window < 1 ? 1 : window),
      _step(0.0f),
      _last(0.0f),
      _gain(0.0f),
      _sigrms(rate, _window),
      _comprms(rate, _window) {
    // Gain and step start at 0, so the first window + 2 outputs are 0. With window 4, call 6 first
    // sets a step and call 7 is the first output it affects.
    _count = _window + 1;
}

// Both trackers restart, so each takes a fresh RMS value on its next call.
void Obalance::setwindow(int window) {
    if (window <= 0) window = 1;
    _window = window;
    _count = window + 1;
    _sigrms.setwindow(window);
    _comprms.setwindow(window);
}

// ---- Obucket ------------------------------------------------------------------------

Obucket::Obucket(int length, Callback callback, void *context)
    : _len(length < 1 ? 1 : length),
      _pos(0),
      _callback(callback),
      _context(context),
      _buf(tallyNewRaw<float>(static_cast<std::size_t>(_len))) {}

Obucket::~Obucket() { delete[] _buf; }

// The unused tail is padded, so the callback always receives _len samples.
void Obucket::flush(float pad) {
    if (_pos <= 0) return;
    for (int i = _pos; i < _len; ++i) _buf[i] = pad;
    _callback(_buf, _len, _context);
    _pos = 0;
}

// ---- Odistort ------------------------------------------------------------------------

float Odistort::SoftClip(float x, float) {
    // The clamp equals the cubic's own value at ±1, so the curve meets it without a step. For
    // example, x = 0.5 gives about 0.458.
    if (x >= 1.0f) return 0.6666667f;
    if (x <= -1.0f) return -0.6666667f;
    const double d = x;
    return static_cast<float>(d - static_cast<double>(0.33333334f) * d * d * d);
}

// gain is unused. The curve's lowest value is -0.25, reached at x = -0.5.
float Odistort::SimpleTube(float x, float) {
    const float s = x + 0.5f;
    return s * s - 0.25f;
}

// The sign comes from sin(x) alone. With gain 1, x = 1 gives atan(1) x sin(1) ≈ 0.785 x 0.841 ≈
// 0.661.
float Odistort::VariableClip(float x, float gain) {
    const double k = gain;
    return static_cast<float>(std::pow(std::atan(std::pow(std::fabs(static_cast<double>(x)), k)), 1.0 / k) *
                              std::sin(static_cast<double>(x)));
}

float Odistort::WaveShape(float x, float gain) {
    const float ax = std::fabs(x);
    const float num = x * (ax + gain);
    const float x2 = x * x;
    return static_cast<float>(static_cast<double>(num) /
                              (static_cast<double>(x2) + (static_cast<double>(gain) - 1.0) * ax + 1.0));
}
