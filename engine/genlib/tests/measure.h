// Measuring helpers shared by the unit-generator tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace measure {

constexpr double kPi = 3.141592653589793;

// Steady-state gain of a per-sample process at `freq` Hz: drives it with a
// unit sine, lets `settle` samples pass, then correlates a whole number of
// cycles of the output with sine and cosine.
inline double gainat(const std::function<float(float)> &process, double freq, double rate,
                     int settle = 44100) {
    const double w = 2.0 * kPi * freq / rate;
    int n = 0;
    for (; n < settle; ++n) process(static_cast<float>(std::sin(w * n)));
    const int cycles = std::max(1, static_cast<int>(freq * 0.5));  // about half a second
    const int count = static_cast<int>(std::lround(cycles * rate / freq));
    double s = 0.0, c = 0.0;
    for (int k = 0; k < count; ++k, ++n) {
        const double y = process(static_cast<float>(std::sin(w * n)));
        s += y * std::sin(w * n);
        c += y * std::cos(w * n);
    }
    return 2.0 * std::sqrt(s * s + c * c) / count;
}

inline double db(double gain) { return 20.0 * std::log10(gain); }

// Frequency of a periodic signal from its upward zero crossings, with the
// crossing instants interpolated linearly between samples.
inline double zerocrossfreq(const std::vector<float> &x, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = (i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Fundamental from the autocorrelation peak nearest the expected period,
// refined by a parabola through the peak and its neighbours.
inline double autocorrfreq(const std::vector<float> &x, double rate, double expected) {
    const int guess = static_cast<int>(rate / expected);
    const int lo = static_cast<int>(guess * 0.8), hi = static_cast<int>(guess * 1.2) + 2;
    const int n = static_cast<int>(x.size()) - hi - 1;
    std::vector<double> r(hi + 2, 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
        for (int i = 0; i < n; ++i) r[lag] += static_cast<double>(x[i]) * x[i + lag];
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (r[lag] > r[best]) best = lag;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return rate / (best + shift);
}

inline std::vector<double> sinetable(int length) {
    std::vector<double> t(length);
    for (int i = 0; i < length; ++i) t[i] = std::sin(2.0 * kPi * i / length);
    return t;
}

}  // namespace measure
