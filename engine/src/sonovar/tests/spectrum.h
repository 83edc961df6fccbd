// Measuring rendered output: one DFT bin at any frequency, and a
// fundamental by autocorrelation.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace measure {

// The fundamental of x[begin, begin + n), Hz at rate sr: the first lag whose
// normalised autocorrelation comes within 10 % of the best between lowHz
// and highHz, refined to its local peak and between samples by a parabola.
// x must hold the longest lag's samples past the window.
inline double pitch(const std::vector<double> &x, std::size_t begin, std::size_t n, double sr,
                    double lowHz = 50.0, double highHz = 2000.0) {
    const int lo = static_cast<int>(sr / highHz), hi = static_cast<int>(sr / lowHz);
    std::vector<double> r(hi + 2, 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag) {
        double s = 0.0, e0 = 0.0, e1 = 0.0;
        for (std::size_t i = begin; i < begin + n; ++i) {
            s += x[i] * x[i + lag];
            e0 += x[i] * x[i];
            e1 += x[i + lag] * x[i + lag];
        }
        r[lag] = e0 > 0 && e1 > 0 ? s / std::sqrt(e0 * e1) : 0.0;
    }
    double best = 0.0;
    for (int lag = lo; lag <= hi; ++lag) best = std::fmax(best, r[lag]);
    int lag = lo;
    while (lag < hi && r[lag] < 0.9 * best) ++lag;
    while (lag < hi && r[lag + 1] > r[lag]) ++lag;
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return sr / (lag + shift);
}

// The DFT of x[begin, end) at frequency hz, at rate sr.
inline std::complex<double> bin(const std::vector<double> &x, double hz, double sr, std::size_t begin = 0,
                                std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    const double w = 2.0 * M_PI * hz / sr;
    const std::complex<double> step(std::cos(w), -std::sin(w));
    std::complex<double> rot(1.0, 0.0), sum(0.0, 0.0);
    for (std::size_t n = begin; n < end; ++n) {
        sum += x[n] * rot;
        rot *= step;
        if ((n & 1023) == 0) rot /= std::abs(rot);  // keep the rotation on the unit circle
    }
    return sum;
}

inline double magnitude(const std::vector<double> &x, double hz, double sr) {
    return std::abs(bin(x, hz, sr));
}

inline double peak(const std::vector<double> &x) {
    double m = 0.0;
    for (double v : x) m = std::fmax(m, std::fabs(v));
    return m;
}

}  // namespace measure
