// The spectral processors' FFTs against a direct O(N^2) DFT, worked N = 8
// cases, and forward-inverse round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "QZfft.h"

namespace {

// Direct DFT of n complex values (re, im pairs), kernel e^(-2 pi i k t / n).
std::vector<double> directDft(const std::vector<double> &x, int n) {
    // The kernel is tabulated once per length and indexed by k t mod n below, so every term reads
    // one of n exact points instead of a growing angle.
    std::vector<double> cosines(n), sines(n);
    for (int i = 0; i < n; ++i) {
        cosines[i] = std::cos(-2.0 * M_PI * i / n);
        sines[i] = std::sin(-2.0 * M_PI * i / n);
    }
    std::vector<double> out(2 * n);
    for (int k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            // Reducing k t mod n keeps the index inside the table.
            const long i = (static_cast<long>(k) * t) % n;
            re += x[2 * t] * cosines[i] - x[2 * t + 1] * sines[i];
            im += x[2 * t] * sines[i] + x[2 * t + 1] * cosines[i];
        }
        out[2 * k] = static_cast<double>(re);
        out[2 * k + 1] = static_cast<double>(im);
    }
    return out;
}

// A fixed seed per call gives each length the same samples every run.
std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float &v : x) v = u(gen);
    return x;
}

TEST(QZrfft, MatchesADirectDftDividedByNWithImaginaryPartsNegated) {
    for (int n = 8; n <= 4096; n *= 2) {
        const std::vector<float> x = noise(n, static_cast<unsigned>(n));
        std::vector<double> c(2 * n, 0.0);
        for (int t = 0; t < n; ++t) c[2 * t] = x[t];
        const std::vector<double> ref = directDft(c, n);
        std::vector<float> y = x;
        // Forward transform of n reals as n / 2 pairs: y[0] holds bin 0, y[1] the real part of the
        // Nyquist bin, then the real and imaginary parts of bins 1 to n / 2 - 1.
        QZrfft(y.data(), n / 2, 1);
        EXPECT_NEAR(ref[0] / n, y[0], 1e-5) << n;
        // ref is interleaved, so its bin n / 2 starts at index n.
        EXPECT_NEAR(ref[n] / n, y[1], 1e-5) << n;  // the Nyquist bin's real part
        double worst = 0.0;
        for (int k = 1; k < n / 2; ++k) {
            worst = std::fmax(worst, std::fabs(ref[2 * k] / n - y[2 * k]));
            worst = std::fmax(worst, std::fabs(-ref[2 * k + 1] / n - y[2 * k + 1]));
        }
        EXPECT_LE(worst, 1e-5) << n;
        // The inverse divides by nothing more: forward then inverse gives back the input.
        QZrfft(y.data(), n / 2, 0);
        double back = 0.0;
        for (int t = 0; t < n; ++t) back = std::fmax(back, std::fabs(y[t] - x[t]));
        EXPECT_LE(back, 1e-5) << n;
    }
}

TEST(QZcfft, MatchesADirectDftDividedByTheFloatCountWithImaginaryPartsNegated) {
    // For complex input "imaginary parts negated" is the conjugate of the
    // direct DFT of the conjugate input: the kernel e^(+i w t).
    for (int nc = 4; nc <= 4096; nc *= 2) {
        // All 2 nc floats are noise, real and imaginary parts alike.
        const std::vector<float> x = noise(2 * nc, static_cast<unsigned>(nc) + 7);
        std::vector<double> conj(x.begin(), x.end());
        for (int t = 0; t < nc; ++t) conj[2 * t + 1] = -conj[2 * t + 1];
        const std::vector<double> ref = directDft(conj, nc);
        std::vector<float> y = x;
        QZcfft(y.data(), nc, 1);
        double worst = 0.0;
        for (int k = 0; k < nc; ++k) {
            // Here the divisor is the float count, 2 nc, not the point count.
            worst = std::fmax(worst, std::fabs(ref[2 * k] / (2 * nc) - y[2 * k]));
            worst = std::fmax(worst, std::fabs(-ref[2 * k + 1] / (2 * nc) - y[2 * k + 1]));
        }
        EXPECT_LE(worst, 1e-5) << nc;
        QZcfft(y.data(), nc, 0);
        double back = 0.0;
        for (int t = 0; t < 2 * nc; ++t) back = std::fmax(back, std::fabs(y[t] - x[t]));
        EXPECT_LE(back, 1e-5) << nc;
    }
}

// At N = 8 the direct DFT of the cosine is 4 at bin 1, giving 0.5 at y[2]; the sine's is -4i,
// negated and divided to +0.5 at y[3]; the impulse's is 1 in every bin, 0.125 in each real slot
// and the Nyquist slot.
TEST(QZrfft, WorkedEightPointCases) {
    struct Case {
        const char *what;
        std::vector<float> x;
        std::vector<float> expected;
    };
    std::vector<float> cosine(8), sine(8), impulse(8, 0.0f);
    for (int t = 0; t < 8; ++t) {
        cosine[t] = static_cast<float>(std::cos(2 * M_PI * t / 8));
        sine[t] = static_cast<float>(std::sin(2 * M_PI * t / 8));
    }
    impulse[0] = 1.0f;
    const Case cases[] = {
        {"cosine", cosine, {0, 0, 0.5f, 0, 0, 0, 0, 0}},
        {"sine", sine, {0, 0, 0, 0.5f, 0, 0, 0, 0}},
        {"impulse", impulse, {0.125f, 0.125f, 0.125f, 0, 0.125f, 0, 0.125f, 0}},
    };
    for (const Case &c : cases) {
        std::vector<float> y = c.x;
        QZrfft(y.data(), 4, 1);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(c.expected[i], y[i], 1e-6) << c.what << " " << i;
    }
}

TEST(QZrfft, TheShortestLengthsRoundTrip) {
    // Two samples: bin 0 and the Nyquist bin; one sample: itself.
    float two[2] = {3.0f, 1.0f};
    // One pair: bin 0 is (3 + 1) / 2 = 2 and the Nyquist bin (3 - 1) / 2 = 1.
    QZrfft(two, 1, 1);
    EXPECT_FLOAT_EQ(2.0f, two[0]);
    EXPECT_FLOAT_EQ(1.0f, two[1]);
    QZrfft(two, 1, 0);
    EXPECT_FLOAT_EQ(3.0f, two[0]);
    EXPECT_FLOAT_EQ(1.0f, two[1]);
    float one[2] = {5.0f, 9.0f};
    // The two calls with no pairs together leave both floats as they were.
    QZrfft(one, 0, 1);
    QZrfft(one, 0, 0);
    EXPECT_FLOAT_EQ(5.0f, one[0]);
    EXPECT_FLOAT_EQ(9.0f, one[1]);
}

}  // namespace
