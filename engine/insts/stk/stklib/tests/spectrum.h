// Measuring rendered toolkit output: one DFT bin at any frequency.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace measure {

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
