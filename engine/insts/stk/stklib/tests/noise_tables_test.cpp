// The noise source's statistics and the reed and jet tables' transfers.
#include <gtest/gtest.h>

#include <algorithm>

#include "JetTabl.h"
#include "Noise.h"
#include "ReedTabl.h"

namespace {

TEST(Noise, UniformOverMinusOneToOne) {
    // Uniform on [-1, 1): mean 0, variance 1/3.
    Noise noise;
    const int n = 1000000;
    double sum = 0.0, squares = 0.0, low = 1.0, high = -1.0;
    for (int i = 0; i < n; ++i) {
        const double v = noise.tick();
        ASSERT_LT(v, 1.0);
        sum += v;
        squares += v * v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.003);
    EXPECT_NEAR((squares / n - mean * mean) * 3.0, 1.0, 0.01);
    EXPECT_GE(low, -1.0);
    // Requiring the minimum below -0.999 and the maximum above 0.999 checks that the whole range
    // is reached. With a million uniform draws, missing a 0.0005-wide end is vanishingly unlikely.
    EXPECT_LT(low, -0.999);
    EXPECT_GT(high, 0.999);
}

TEST(ReedTabl, LineLimitedToUnity) {
    ReedTabl reed;
    reed.setOffset(0.7);
    reed.setSlope(-0.3);
    // The expected values fit offset plus slope times input, clipped to ±1: 0 gives 0.7; -1 gives
    // 0.7 + 0.3 = 1.0; 6 gives 0.7 - 1.8 = -1.1, clipped to -1; 1 gives 0.4.
    const struct { double in, out; } cases[] = {{0.0, 0.7}, {-1.0, 1.0}, {6.0, -1.0}, {1.0, 0.4}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(reed.tick(c.in), c.out) << c.in;
        EXPECT_DOUBLE_EQ(reed.lastOut(), c.out) << c.in;
    }
}

TEST(JetTabl, CubicLimitedToUnity) {
    JetTabl jet;
    // The expected values fit x(x² - 1), clipped to ±1: 0.5 gives 0.5 × -0.75 = -0.375; 2 gives 6,
    // clipped to 1; 0 and 1 both give 0.
    const struct {
        double in, out;
    } cases[] = {{0.5, -0.375}, {2.0, 1.0}, {-2.0, -1.0}, {0.0, 0.0}, {1.0, 0.0}};
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(jet.tick(c.in), c.out) << c.in;
}

}  // namespace
