// The FFT against a direct DFT with the same sign convention, the packed
// layout on known signals, round trips, and refused lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "objlib_fft.h"

namespace {

// 2 pi, used for the angles of the direct transform and of the test signals.
constexpr double kTwoPi = 6.283185307179586;

// X_k = sum x[n] (cos + i sin)(2 pi k n / N), k = 0 .. N/2.
std::vector<std::complex<double>> directDft(const std::vector<float> &x) {
    const size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = std::cos(kTwoPi * i / n);
        s[i] = std::sin(kTwoPi * i / n);
    }
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        size_t idx = 0;
        // idx tracks k*i mod n step by step, so one period of the cos and sin tables serves every
        // bin.
        for (size_t i = 0; i < n; ++i) {
            re += x[i] * c[idx];
            im += x[i] * s[idx];
            idx += k;
            if (idx >= n) idx -= n;
        }
        out[k] = {re, im};
    }
    return out;
}

// The same seed always gives the same signal, so failures repeat.
std::vector<float> randomSignal(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto &v : x) v = dist(gen);
    return x;
}

double maxMagnitude(const std::vector<std::complex<double>> &X) {
    double m = 0.0;
    for (const auto &v : X) m = std::max(m, std::abs(v));
    return m;
}

}  // namespace

TEST(FFTReal, MatchesDirectDftInItsLayout) {
    for (long n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        const auto x = randomSignal(n, static_cast<unsigned>(n));
        const auto X = directDft(x);
        FFTReal fft(n);
        ASSERT_TRUE(fft.valid());
        std::vector<float> f(n);
        fft.do_fft(f.data(), x.data());

        // Rounding error grows with the size of the spectrum, so the tolerance scales with its
        // largest bin.
        const double tol = 1e-5 * maxMagnitude(X);
        EXPECT_NEAR(f[0], X[0].real(), tol);
        // FFTReal's layout puts the real parts of bins 0 .. n/2 in f[0 .. n/2] and the imaginary
        // part of bin k in f[n/2 + k]. For n = 8, f[5..7] hold the imaginary parts of bins 1..3.
        for (long k = 1; k <= n / 2; ++k) ASSERT_NEAR(f[k], X[k].real(), tol) << "real of bin " << k;
        for (long k = 1; k < n / 2; ++k)
            ASSERT_NEAR(f[n / 2 + k], X[k].imag(), tol) << "imaginary of bin " << k;

        // The inverse is unnormalised: N times the signal.
        std::vector<float> back(n);
        fft.do_ifft(f.data(), back.data());
        for (long i = 0; i < n; ++i) ASSERT_NEAR(back[i] / n, x[i], 1e-5) << "sample " << i;
    }
}

TEST(Offt, PackedSpectrumMatchesDirectDftAndRoundTrips) {
    for (int n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        const auto x = randomSignal(n, 1000u + n);
        const auto X = directDft(x);
        Offt fft(n);
        ASSERT_TRUE(fft.valid());
        ASSERT_EQ(fft.size(), n);
        // Offt packs its spectrum scaled by 1/n. buf[0] holds DC, buf[1] the real Nyquist bin, and
        // each bin k from 1 up to n/2 - 1 sits as a (re, im) pair at 2k.
        float *buf = fft.getbuf();
        std::copy(x.begin(), x.end(), buf);
        fft.r2c();

        const double tol = 1e-5 * maxMagnitude(X) / n;
        EXPECT_NEAR(buf[0], X[0].real() / n, tol);
        EXPECT_NEAR(buf[1], X[n / 2].real() / n, tol);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(buf[2 * k], X[k].real() / n, tol) << "bin " << k;
            ASSERT_NEAR(buf[2 * k + 1], X[k].imag() / n, tol) << "bin " << k;
        }

        fft.c2r();
        // c2r undoes the 1/n scaling, so the round trip needs no division here.
        for (int i = 0; i < n; ++i) ASSERT_NEAR(buf[i], x[i], 2e-6) << "sample " << i;
    }
}

TEST(Offt, PackedLayoutOfKnownSignals) {
    struct Case {
        const char *name;
        float (*signal)(int);
        int index;  // the one non-zero element of the packed spectrum
        float value;
    };
    // For n = 8, a cosine at bin 1 sums to 4, and 4/8 = 0.5 in buf[2]. Under the + sign convention
    // the sine gives +0.5 in buf[3]. The constant gives 8/8 in buf[0], and the alternating signal
    // gives 1 in buf[1].
    const Case cases[] = {
        {"cosine at bin 1", [](int i) { return (float) std::cos(kTwoPi * i / 8); }, 2, 0.5f},
        {"sine at bin 1", [](int i) { return (float) std::sin(kTwoPi * i / 8); }, 3, 0.5f},
        {"constant", [](int) { return 1.0f; }, 0, 1.0f},
        {"alternating", [](int i) { return (i & 1) ? -1.0f : 1.0f; }, 1, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Offt fft(8);
        float *buf = fft.getbuf();
        for (int i = 0; i < 8; ++i) buf[i] = c.signal(i);
        fft.r2c();
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(buf[i], i == c.index ? c.value : 0.0f, 1e-6) << "element " << i;
    }
}

TEST(Offt, RefusesLengthsThatAreNotPowersOfTwo) {
    for (int n : {-8, 0, 1, 3, 6, 12, 100, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(FFTReal::isValidLength(n));
        FFTReal raw(n);
        EXPECT_FALSE(raw.valid());

        Offt fft(n);
        EXPECT_FALSE(fft.valid());
        // For positive lengths the buffer is allocated even though the transform is refused.
        if (n > 0) {
            // The buffer still holds n samples, and transforms leave it alone.
            float *buf = fft.getbuf();
            ASSERT_NE(buf, nullptr);
            for (int i = 0; i < n; ++i) buf[i] = static_cast<float>(i);
            fft.r2c();
            fft.c2r();
            for (int i = 0; i < n; ++i) EXPECT_EQ(buf[i], static_cast<float>(i));
        } else {
            EXPECT_EQ(fft.getbuf(), nullptr);
            fft.r2c();
            fft.c2r();
        }
    }
    // Powers of two up to 65536 are accepted.
    for (long n : {2L, 4L, 8L, 1024L, 65536L}) EXPECT_TRUE(FFTReal::isValidLength(n)) << n;
}
