// The random and mapping score functions through score text: the moments of
// each distribution over 100,000 draws, and the worked values of the ranges.
#include <gtest/gtest.h>

#include <string>

#include "score_value.h"

using tamo_test::value;

namespace {

class RandMath : public ::testing::Test {
protected:
    void SetUp() override { sonovar_test::startEngine(); }
};

struct Moments {
    double mean, variance, low, high;
};

// Draws `count` values of `call` inside the score and reads back their
// mean, variance and extremes.
Moments drawInScore(const std::string &call, int count) {
    const std::string score = "n = " + std::to_string(count) +
                              "\ns = 0\nq = 0\nlo = 1000\nhi = -1000\n"
                              "for (i = 0; i < n; i += 1) {\n  x = " +
                              call +
                              "\n  s += x\n  q += x * x\n  if (x < lo) lo = x\n  if (x > hi) hi = x\n}\n";
    sonovar_test::parse(score.c_str());
    Moments m;
    m.mean = value("s / n");
    m.variance = value("q / n - (s / n) * (s / n)");
    m.low = value("lo");
    m.high = value("hi");
    return m;
}

TEST_F(RandMath, DistributionsHaveTheirMoments) {
    // Minimum and maximum of two uniforms are Beta(1, 2) and Beta(2, 1); their
    // mean is Irwin-Hall n = 2 scaled by 1/2; gaussrand is N(0.5, 0.1).
    struct Case {
        const char *call;
        double mean, variance;
    } cases[] = {
        {"lowrand()", 1.0 / 3, 1.0 / 18},
        {"highrand()", 2.0 / 3, 1.0 / 18},
        {"trirand()", 0.5, 1.0 / 24},
        {"gaussrand()", 0.5, 0.01},
    };
    // Standard errors at 100,000 draws are below 8e-4 (mean) and 2.5e-4
    // (variance); the bounds allow about five of them.
    for (const Case &c : cases) {
        const Moments m = drawInScore(c.call, 100000);
        EXPECT_NEAR(m.mean, c.mean, 0.004) << c.call;
        EXPECT_NEAR(m.variance, c.variance, 0.0012) << c.call;
        EXPECT_GE(m.low, 0.0) << c.call;
        EXPECT_LE(m.high, 1.0) << c.call;
    }
}

TEST_F(RandMath, ProbWithBoundsSpreadsEvenlyAtTightnessOne) {
    // Uniform on 0..10: mean 5, variance 100/12. Bounds given high first are
    // the same bounds.
    for (const char *call : {"prob(0, 5, 10, 1)", "prob(10, 5, 0, 1)"}) {
        const Moments m = drawInScore(call, 20000);
        EXPECT_NEAR(m.mean, 5.0, 0.12) << call;
        EXPECT_NEAR(m.variance, 100.0 / 12, 0.3) << call;
        EXPECT_GE(m.low, 0.0) << call;
        EXPECT_LE(m.high, 10.0) << call;
        EXPECT_GT(m.high - m.low, 9.9) << call;
    }
}

TEST_F(RandMath, ProbOnTheUnitIntervalSpreadsEvenlyAtHalfTightness) {
    // Tightness 0.5 with mid 0.5: uniform on 0..1.
    const Moments m = drawInScore("prob(0.5, 0.5)", 20000);
    EXPECT_NEAR(m.mean, 0.5, 0.012);
    EXPECT_NEAR(m.variance, 1.0 / 12, 0.003);
    EXPECT_GE(m.low, 0.0);
    EXPECT_LE(m.high, 1.0);
}

TEST_F(RandMath, WorkedValues) {
    struct Case {
        const char *expr;
        double expected;
    } cases[] = {
        {"sin(0.5235987755982988)", 0.5},  // sin(pi/6)
        {"cos(1.0471975511965976)", 0.5},  // cos(pi/3)
        {"constrain(5, 3, 1)", 3},
        {"constrain(0, 3, 1)", 1},
        {"constrain(2, 1, 3)", 2},
        {"map(0.25, 10, 20)", 12.5},
        {"map(5, 0, 10, 100, 200)", 150},
        {"map(5, 10, 0, 100, 200)", 150},
        {"prob(0.5, 1)", 0.5},
        {"prob(0.3, 0)", 0},
        {"prob(0.3, -2)", 0},
        // Equal input bounds: no position in an empty range; the output's start.
        {"map(5, 2, 2, 7, 9)", 7},
        // Missing arguments read 0.
        {"cos()", 1},
        {"map(0.5)", 0},
        {"map(1, 0, 2, 8)", 4},
        {"constrain(5)", 0},
        {"prob()", 0},
    };
    for (const Case &c : cases) EXPECT_NEAR(value(c.expr), c.expected, 1e-10) << c.expr;
}

TEST_F(RandMath, ProbGivesUpOnImpossibleBoundsWithMidLimited) {
    // Every draw lands outside the bounds: mid - 50 / draw is below 0, and
    // mid + 50 / draw above 1; a mid of 1e9 on the unit interval would need
    // a draw within 1e-9 of 1.
    EXPECT_EQ(value("prob(0, 50, 1, -1)"), 1);
    EXPECT_EQ(value("prob(0, -50, 1, -1)"), 0);
    EXPECT_EQ(value("prob(1000000000, 0.5)"), 1);
}

TEST_F(RandMath, ProbWithANaNArgumentGivesMidLimited) {
    sonovar_test::parse("nan = ln(-1)");
    ASSERT_TRUE(std::isnan(value("nan")));
    EXPECT_EQ(value("prob(0, 5, 10, nan)"), 5);
    EXPECT_EQ(value("prob(0, 50, 10, nan)"), 10);
    EXPECT_EQ(value("prob(0.25, nan)"), 0.25);
}

}  // namespace
