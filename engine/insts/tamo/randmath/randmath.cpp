// The draws come from the C library's drand48, which nothing seeds: every
// run of the engine repeats the same sequence, and no other part of the
// engine draws from it.
#include "randmath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A missing argument reads 0.
double arg(const double *pp, int n, int i) { return i < n ? pp[i] : 0.0; }
float argf(const float *p, int n, int i) { return i < n ? p[i] : 0.0f; }

double draw() { return drand48(); }

// Bounds on the rejection loops of prob: a mid far outside its bounds, or a
// tightness that throws every draw out, would otherwise never end.
constexpr int kMaxProbDraws = 10000;

double limit(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

double signedDeviation(double exponent, double spread) {
    const double sign = draw() <= 0.5 ? -1.0 : 1.0;
    return std::pow(draw(), exponent) * spread * sign;
}

}  // namespace

double m_sin(float *, int n, double *pp) { return std::sin(arg(pp, n, 0)); }

double m_cos(float *, int n, double *pp) { return std::cos(arg(pp, n, 0)); }

double m_lowrand(float *, int, double *) {
    const double a = draw(), b = draw();
    return std::min(a, b);
}

double m_highrand(float *, int, double *) {
    const double a = draw(), b = draw();
    return std::max(a, b);
}

double m_trirand(float *, int, double *) {
    const double a = draw(), b = draw();
    return 0.5 * (a + b);
}

double m_gaussrand(float *, int, double *) {
    // Polar method; deviates beyond 5 sigma are drawn again, so 0.5 + 0.1 g
    // stays within 0 to 1.
    for (;;) {
        double u, v, s;
        do {
            u = 2.0 * draw() - 1.0;
            v = 2.0 * draw() - 1.0;
            s = u * u + v * v;
        } while (s > 1.0 || s == 0.0);
        const double g = v * std::sqrt(-2.0 * std::log(s) / s);
        if (g >= -5.0 && g <= 5.0) return 0.5 + 0.1 * g;
    }
}

double m_prob(float *p, int n, double *pp) {
    if (n == 4) {
        // The middle value is read in single precision.
        const double mid = argf(p, n, 1);
        double low = arg(pp, n, 0), high = arg(pp, n, 2);
        const double tightness = arg(pp, n, 3);
        if (low > high) std::swap(low, high);
        if (std::isnan(low) || std::isnan(mid) || std::isnan(high) || std::isnan(tightness))
            return limit(mid, low, high);
        const double spread = std::max(high - mid, mid - low);
        for (int i = 0; i < kMaxProbDraws; ++i) {
            const double result = signedDeviation(tightness, spread) + mid;
            if (result >= low && result <= high) return result;
        }
        return limit(mid, low, high);
    }

    const double mid = argf(p, n, 0);
    const double tightness = arg(pp, n, 1);
    if (std::isnan(mid) || std::isnan(tightness)) return limit(mid, 0.0, 1.0);
    if (tightness <= 0.0) return 0.0;
    if (tightness >= 1.0) return arg(pp, n, 0);
    // A tightness of 0.5 gives exponent 1, an even spread.
    const double exponent = std::log(0.5) / std::log(tightness);
    const double spread = mid > 0.5 ? mid : 1.0 - mid;
    for (int i = 0; i < kMaxProbDraws; ++i) {
        const double result = signedDeviation(exponent, spread) + mid;
        if (result >= 0.0 && result <= 1.0) return result;
    }
    return limit(mid, 0.0, 1.0);
}

double m_constrain(float *, int n, double *pp) {
    const double value = arg(pp, n, 0), a = arg(pp, n, 1), b = arg(pp, n, 2);
    return std::min(std::max(value, std::min(a, b)), std::max(a, b));
}

double m_map(float *, int n, double *pp) {
    const double value = arg(pp, n, 0);
    if (n < 4) {
        const double a = arg(pp, n, 1), b = arg(pp, n, 2);
        return a + (b - a) * value;
    }
    const double inLow = arg(pp, n, 1), inHigh = arg(pp, n, 2);
    const double outLow = arg(pp, n, 3), outHigh = arg(pp, n, 4);
    // An empty input range has no position in it: the start of the output.
    if (inHigh == inLow) return outLow;
    return outLow + (outHigh - outLow) * (value - inLow) / (inHigh - inLow);
}
