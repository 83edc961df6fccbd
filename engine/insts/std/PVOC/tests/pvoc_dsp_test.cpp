// The vocoder's transforms and analysis tools against independent
// computations: a direct DFT, the overlap-add sum of the windows, a
// Toeplitz system solved by elimination, and the envelope evaluated with
// complex exponentials.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "pvoc_dsp.h"

namespace {

using cd = std::complex<double>;

TEST(Rfft, MatchesADirectTransformWithItsSignScaleAndPacking) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int N = 8; N <= 4096; N *= 2) {
        std::vector<float> x(N);
        for (float &v : x) v = u(rng);
        std::vector<float> X = x;
        rfft(X.data(), N / 2, 1);
        double worst = 0.0, peak = 0.0;
        for (int k = 0; k <= N / 2; ++k) {
            cd sum = 0.0;
            for (int n = 0; n < N; ++n)
                sum += static_cast<double>(x[n]) * std::polar(1.0, 2.0 * M_PI * k * n / N);
            sum /= N;
            const cd got = k == 0 ? cd(X[0], 0.0) : k == N / 2 ? cd(X[1], 0.0) : cd(X[2 * k], X[2 * k + 1]);
            worst = std::max(worst, std::abs(got - sum));
            peak = std::max(peak, std::abs(sum));
        }
        EXPECT_LT(worst / peak, 1e-5) << "N = " << N;
        rfft(X.data(), N / 2, 0);
        double back = 0.0;
        for (int n = 0; n < N; ++n) back = std::max(back, static_cast<double>(std::fabs(X[n] - x[n])));
        EXPECT_LT(back, 1e-5) << "N = " << N;
    }
}

TEST(Makewindows, AnalysisTimesSynthesisOverlapsToOne) {
    const int Nw = 1024, N = 1024, I = 256;
    std::vector<float> plain(Nw), analysis(Nw), synthesis(Nw);
    makewindows(plain.data(), analysis.data(), synthesis.data(), Nw, N, I);
    for (int offset = 0; offset < I; ++offset) {
        double sum = 0.0;
        for (int i = offset; i < Nw; i += I) sum += analysis[i] * synthesis[i];
        EXPECT_NEAR(1.0, sum, 1e-4) << offset;
    }
    // The plain window is Hamming's.
    EXPECT_NEAR(0.08, plain[0], 1e-6);
    EXPECT_NEAR(1.0, std::max(plain[511], plain[512]), 1e-5);
}

// The normal equations R a = -r of the autocorrelation method, solved by
// Gaussian elimination with partial pivoting.
std::vector<double> yuleWalker(const std::vector<double> &r, int M) {
    std::vector<std::vector<double>> A(M, std::vector<double>(M + 1));
    for (int i = 0; i < M; ++i) {
        for (int j = 0; j < M; ++j) A[i][j] = r[std::abs(i - j)];
        A[i][M] = -r[i + 1];
    }
    for (int c = 0; c < M; ++c) {
        int p = c;
        for (int i = c + 1; i < M; ++i)
            if (std::fabs(A[i][c]) > std::fabs(A[p][c])) p = i;
        std::swap(A[c], A[p]);
        for (int i = c + 1; i < M; ++i) {
            const double f = A[i][c] / A[c][c];
            for (int j = c; j <= M; ++j) A[i][j] -= f * A[c][j];
        }
    }
    std::vector<double> a(M);
    for (int i = M - 1; i >= 0; --i) {
        double s = A[i][M];
        for (int j = i + 1; j < M; ++j) s -= A[i][j] * a[j];
        a[i] = s / A[i][i];
    }
    return a;
}

TEST(Lpa, SolvesTheAutocorrelationEquations) {
    // A two-pole resonance in a little noise: well conditioned at every order.
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 1.0);
    const int n = 1024;
    std::vector<float> x(n);
    double y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double y = g(rng) + 1.6 * y1 - 0.8 * y2;
        x[i] = static_cast<float>(y);
        y2 = y1;
        y1 = y;
    }
    std::vector<double> r(26, 0.0);
    for (int j = 0; j < 26; ++j)
        for (int i = 0; i + j < n; ++i) r[j] += static_cast<double>(x[i]) * x[i + j];
    for (int M = 1; M <= 24; ++M) {
        std::vector<float> coef(M + 1);
        const float e = lpa(x.data(), n, coef.data(), M);
        const std::vector<double> a = yuleWalker(r, M);
        EXPECT_EQ(1.0f, coef[0]);
        double err = r[0];
        for (int k = 1; k <= M; ++k) {
            EXPECT_NEAR(a[k - 1], coef[k], 2e-3 * (1.0 + std::fabs(a[k - 1]))) << "order " << M << " k " << k;
            err += a[k - 1] * r[k];
        }
        EXPECT_NEAR(err, e, 1e-3 * r[0]) << "order " << M;

        // The envelope: sqrt(E) over |A(e^jw)|, at 50 frequencies.
        for (int f = 0; f < 50; ++f) {
            const double w = M_PI * f / 50.0;
            cd A = 1.0;
            for (int k = 1; k <= M; ++k) A += static_cast<double>(coef[k]) * std::polar(1.0, k * w);
            EXPECT_NEAR(std::sqrt(e) / std::abs(A), lpamp(static_cast<float>(w), e, coef.data(), M),
                        1e-3 * std::sqrt(e) / std::abs(A));
        }
    }
}

TEST(Lpa, UpdatesTheMiddleCoefficientOnce) {
    // x = (1, a, b) has autocorrelation r0 = 1 + a^2 + b^2, r1 = a + ab,
    // r2 = b; the order-2 predictor solves [[r0, r1], [r1, r0]] c = -(r1, r2).
    const float x[3] = {1.0f, 0.5f, 0.25f};
    const double r0 = 1.3125, r1 = 0.625, r2 = 0.25;
    const double det = r0 * r0 - r1 * r1;
    const double c1 = (-r1 * r0 + r2 * r1) / det, c2 = (-r2 * r0 + r1 * r1) / det;
    float coef[3];
    const float e = lpa(x, 3, coef, 2);
    EXPECT_NEAR(c1, coef[1], 1e-6);
    EXPECT_NEAR(c2, coef[2], 1e-6);
    EXPECT_NEAR(r0 + c1 * r1 + c2 * r2, e, 1e-6);
}

}  // namespace
