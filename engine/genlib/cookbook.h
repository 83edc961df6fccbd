// The Audio EQ Cookbook biquad design shared by the single-precision
// `Oequalizer` and the double-precision `Equalizer`: one check of the
// settings and one set of formulas, instantiated at each class's precision.
//
// Type codes (both classes' enums use them): 0 lowpass, 1 highpass,
// 2 bandpass with skirt gain (peak gain Q), 3 bandpass with a 0 dB peak,
// 4 notch, 5 allpass, 6 peaking, 7 low shelf, 8 high shelf.
#pragma once

#include <cmath>
#include <type_traits>

namespace cookbook {

enum class Refusal {
    kNone = 0,
    kType,       // outside 0 .. 8
    kQ,          // not a finite number above 0
    kFrequency,  // not finite
    kGain,       // not finite
    kOverflow    // the settings are finite but a coefficient is not
};

// The text a class that reports refusals gives for `r` (other than kType,
// which names the type).
inline const char *reason(Refusal r) {
    switch (r) {
    case Refusal::kNone:
        return "";
    case Refusal::kType:
        return "invalid filter type";
    case Refusal::kQ:
        return "Q must be a finite number above 0";
    case Refusal::kFrequency:
        return "the frequency must be a finite number";
    case Refusal::kGain:
        return "the gain must be a finite number";
    case Refusal::kOverflow:
    default:
        return "these settings give no finite filter coefficients";
    }
}

// The settings a design accepts. The gain is checked for every type, even
// those that ignore it, so that a bad value is caught wherever it appears.
template <typename T>
Refusal check(int type, T freq, T Q, T gain) {
    if (type < 0 || type > 8) return Refusal::kType;
    if (!(Q > T(0)) || !std::isfinite(Q)) return Refusal::kQ;
    if (!std::isfinite(freq)) return Refusal::kFrequency;
    if (!std::isfinite(gain)) return Refusal::kGain;
    return Refusal::kNone;
}

// Normalised coefficients: everything already divided by a0.
template <typename T>
struct Coefficients {
    T b0, b1, b2, a1, a2;

    void store(T &B0, T &B1, T &B2, T &A1, T &A2) const {
        B0 = b0;
        B1 = b1;
        B2 = b2;
        A1 = a1;
        A2 = a2;
    }
};

// freq: Hz; Q: > 0; gain: dB, used by types 6 to 8 only. On a refusal
// `out` is left alone, so a caller keeps its working response.
//
// Arithmetic is in T except where a step says double: the angle and its
// sine and cosine, and the shelf gain A, are taken in double and rounded
// to T; in double precision those roundings vanish.
template <typename T>
Refusal design(int type, T rate, T freq, T Q, T gain, Coefficients<T> *out) {
    const Refusal r = check(type, freq, Q, gain);
    if (r != Refusal::kNone) return r;
    constexpr double kTwoPi = 6.283185307179586;
    const T w = static_cast<T>(static_cast<double>(freq / rate) * kTwoPi);
    const T sn = static_cast<T>(std::sin(static_cast<double>(w)));
    const T cs = static_cast<T>(std::cos(static_cast<double>(w)));
    const T alpha = sn / (T(2) * Q);
    T A = T(1), beta = T(0);
    if (type >= 6) {
        A = static_cast<T>(std::pow(10.0, static_cast<double>(gain) / 40.0));
        // The two classes have always rounded sqrt(A) / Q differently; each
        // keeps its own order so that neither's output moves.
        if constexpr (std::is_same<T, float>::value)
            beta = sn * static_cast<float>(std::sqrt(static_cast<double>(A)) / Q);
        else
            beta = sn * std::sqrt(A) / Q;
    }

    T b0, b1, b2;
    T a0 = T(1) + alpha, a1 = T(-2) * cs, a2 = T(1) - alpha;
    switch (type) {
    case 0:  // lowpass
        b0 = (T(1) - cs) / T(2);
        b1 = T(1) - cs;
        b2 = (T(1) - cs) / T(2);
        break;
    case 1:  // highpass
        b0 = (T(1) + cs) / T(2);
        b1 = -(T(1) + cs);
        b2 = (T(1) + cs) / T(2);
        break;
    case 2:  // bandpass, skirt gain
        b0 = sn / T(2);
        b1 = T(0);
        b2 = -sn / T(2);
        break;
    case 3:  // bandpass, 0 dB peak
        b0 = alpha;
        b1 = T(0);
        b2 = -alpha;
        break;
    case 4:  // notch
        b0 = T(1);
        b1 = T(-2) * cs;
        b2 = T(1);
        break;
    case 5:  // allpass
        b0 = T(1) - alpha;
        b1 = T(-2) * cs;
        b2 = T(1) + alpha;
        break;
    case 6:  // peaking
        b0 = T(1) + alpha * A;
        b1 = T(-2) * cs;
        b2 = T(1) - alpha * A;
        a0 = T(1) + alpha / A;
        a2 = T(1) - alpha / A;
        break;
    case 7:  // low shelf
        b0 = A * ((A + T(1)) - (A - T(1)) * cs + beta);
        b1 = T(2) * A * ((A - T(1)) - (A + T(1)) * cs);
        b2 = A * ((A + T(1)) - (A - T(1)) * cs - beta);
        a0 = (A + T(1)) + (A - T(1)) * cs + beta;
        a1 = T(-2) * ((A - T(1)) + (A + T(1)) * cs);
        a2 = (A + T(1)) + (A - T(1)) * cs - beta;
        break;
    default:  // 8, high shelf
        b0 = A * ((A + T(1)) + (A - T(1)) * cs + beta);
        b1 = T(-2) * A * ((A - T(1)) + (A + T(1)) * cs);
        b2 = A * ((A + T(1)) + (A - T(1)) * cs - beta);
        a0 = (A + T(1)) - (A - T(1)) * cs + beta;
        a1 = T(2) * ((A - T(1)) - (A + T(1)) * cs);
        a2 = (A + T(1)) - (A - T(1)) * cs - beta;
        break;
    }
    const Coefficients<T> c = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    // An extreme gain or a vanishing Q can overflow even from finite settings.
    if (!std::isfinite(c.b0) || !std::isfinite(c.b1) || !std::isfinite(c.b2) || !std::isfinite(c.a1) ||
        !std::isfinite(c.a2))
        return Refusal::kOverflow;
    *out = c;
    return Refusal::kNone;
}

}  // namespace cookbook
