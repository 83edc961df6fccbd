// Frame stabilisation against polynomials whose roots are known: built from
// chosen roots, or solved by Cardano's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "stabilize.h"

namespace {

using cd = std::complex<double>;

// The frame (4 head values, then the coefficients) of the filter whose poles
// are `roots`: z^n - a(1) z^(n-1) - ... - a(n) = prod (z - root), and
// coefficient k = a(n - k).
std::vector<float> frameFromRoots(const std::vector<cd> &roots) {
    const int n = static_cast<int>(roots.size());
    std::vector<cd> poly(n + 1, cd(0));
    poly[0] = 1;
    for (int r = 0; r < n; ++r)
        for (int i = r + 1; i >= 1; --i) poly[i] -= poly[i - 1] * roots[r];
    std::vector<float> frame(4 + n, 7.0f);
    for (int d = 1; d <= n; ++d) frame[4 + n - d] = static_cast<float>(-poly[d].real());
    return frame;
}

std::vector<cd> reflected(std::vector<cd> roots) {
    for (cd &z : roots)
        if (std::abs(z) >= 1.0) z = std::polar(1.0 / std::abs(z), std::arg(z));
    return roots;
}

void expectCoefs(const std::vector<float> &want, const std::vector<float> &got, double tol,
                 const char *what) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(want[k], got[k], tol * std::fmax(1.0, std::fabs(want[k]))) << what << " value " << k;
}

TEST(Stabilize, HandWorkedFrames) {
    struct Case {
        const char *what;
        std::vector<float> in, out;
        int result;
    } cases[] = {
        {"all zero", {1, 2, 3, 4, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0}, 1},
        {"pole 0.5", {1, 2, 3, 4, 0.5f}, {1, 2, 3, 4, 0.5f}, 1},
        {"pole 2", {1, 2, 3, 4, 2.0f}, {1, 2, 3, 4, 0.5f}, 0},
        {"pole -4", {1, 2, 3, 4, -4.0f}, {1, 2, 3, 4, -0.25f}, 0},
        // (z - 2)(z - 0.5) = z^2 - 2.5 z + 1 becomes (z - 0.5)^2.
        {"poles 2, 0.5", {1, 2, 3, 4, -1.0f, 2.5f}, {1, 2, 3, 4, -0.25f, 1.0f}, 0},
        // A pole on the unit circle is its own reflection.
        {"pole 1", {1, 2, 3, 4, 1.0f}, {1, 2, 3, 4, 1.0f}, 0},
    };
    for (const Case &c : cases) {
        std::vector<float> f = c.in;
        EXPECT_EQ(c.result, stabilize(f.data(), static_cast<int>(f.size()) - 4)) << c.what;
        expectCoefs(c.out, f, 1e-6, c.what);
    }
}

TEST(Stabilize, ComplexPairOutsideComesInside) {
    // r e^(+-j t), r = 1.25: z^2 - 2 r cos t z + r^2, back at 1 / r.
    const double t = 0.7;
    std::vector<float> f = {
        0, 0, 0, 0, static_cast<float>(-1.25 * 1.25), static_cast<float>(2.5 * std::cos(t))};
    EXPECT_EQ(0, stabilize(f.data(), 2));
    EXPECT_NEAR(-0.64, f[4], 1e-6);
    EXPECT_NEAR(1.6 * std::cos(t), f[5], 1e-6);
}

TEST(Stabilize, AStartOnAFlatPointIsAbandonedNotFatal) {
    // z^3 - 3z - 3: the first start, z = 1, has a zero derivative. Cardano:
    // the real root is phi^(2/3) + phi^(-2/3); the pair sums to minus it and
    // their product with it is 3.
    std::vector<float> f = {0, 0, 0, 0, 3.0f, 3.0f, 0.0f};
    EXPECT_EQ(0, stabilize(f.data(), 3));
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    const double r1 = std::pow(phi, 2.0 / 3.0) + std::pow(phi, -2.0 / 3.0);
    const double re = -r1 / 2.0, mag2 = 3.0 / r1;
    const cd w(re, std::sqrt(mag2 - re * re));
    const std::vector<float> want = frameFromRoots(reflected({cd(r1), w, std::conj(w)}));
    for (int k = 4; k < 7; ++k) EXPECT_NEAR(want[k], f[k], 1e-5) << k;
}

TEST(Stabilize, AFrameThatCannotBeFactoredIsLeftAlone) {
    std::vector<float> f = {0, 0, 0, 0, INFINITY, 1.0f};
    const std::vector<float> before = f;
    stabilize(f.data(), 2);
    EXPECT_EQ(before, f);
}

TEST(Stabilize, RandomFramesOfEveryOrder) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> angle(0.05, 3.09), inside(0.1, 0.85), outside(1.1, 1.8);
    for (int order = 1; order <= 64; ++order) {
        std::vector<cd> roots;
        while (static_cast<int>(roots.size()) + 2 <= order) {
            const cd z = std::polar(inside(rng), angle(rng));
            roots.push_back(z);
            roots.push_back(std::conj(z));
        }
        if (static_cast<int>(roots.size()) < order)
            roots.push_back(cd(inside(rng) * (order % 4 == 1 ? -1 : 1)));
        std::vector<float> f = frameFromRoots(roots);
        const std::vector<float> stable = f;
        EXPECT_EQ(1, stabilize(f.data(), order)) << "order " << order;
        EXPECT_EQ(stable, f) << "order " << order;
    }
    // Unstable frames: one or two poles moved outside, the rest well apart.
    for (int order = 1; order <= 12; ++order) {
        std::vector<cd> roots;
        const int pairs = order / 2;
        for (int p = 0; p < pairs; ++p) {
            const double a = 0.2 + 2.8 * (p + 0.5) / pairs;  // spread angles: simple roots
            const cd z = std::polar(p == 0 ? outside(rng) : inside(rng), a);
            roots.push_back(z);
            roots.push_back(std::conj(z));
        }
        if (order % 2) roots.push_back(cd(order % 4 == 1 ? -outside(rng) : outside(rng)));
        std::vector<float> f = frameFromRoots(roots);
        const std::vector<float> want = frameFromRoots(reflected(roots));
        EXPECT_EQ(0, stabilize(f.data(), order)) << "order " << order;
        expectCoefs(want, f, 1e-5, "unstable");
    }
}

}  // namespace
