// Numbered function tables: makegen, its generators, floc and fsize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine_fixture.h"
#include "ftable.h"
#include "gen/gen.h"
#include "table_test_support.h"

using table_test::call;

namespace {

using sonovar_test::said;
using table_test::slot;

class FunctionTables : public table_test::Fixture {
protected:
    static double peak(const std::vector<double> &v) {
        double p = 0;
        for (double x : v) p = std::max(p, std::fabs(x));
        return p;
    }
};

TEST_F(FunctionTables, SumsOfSines) {
    // sin x + 0.5 sin 3x peaks at 1.07583 (cos x = -1.5 cos 3x).
    EXPECT_EQ(call(makegen, {-1, 10, 1024, 1, 0, 0.5}), 0);
    EXPECT_NEAR(peak(slot(1)), 1.07583, 1e-4);
    EXPECT_EQ(call(makegen, {1, 10, 1024, 1, 0, 0.5}), 0);
    const std::vector<double> t = slot(1);
    EXPECT_NEAR(peak(t), 1.0, 1e-12);
    for (int i = 0; i < 1024; ++i) {
        const double x = 6.2831853 * i / 1024;
        ASSERT_NEAR(t[i], (std::sin(x) + 0.5 * std::sin(3 * x)) / 1.07583, 1e-4);
    }
    // Three whole cycles: both ends of the wrap sit near zero.
    call(makegen, {2, 10, 1000, 0, 0, 1});
    const std::vector<double> three = slot(2);
    EXPECT_NEAR(three[0], 0, 1e-6);
    EXPECT_NEAR(three[999], std::sin(-6.2831853 * 3 / 1000), 1e-6);
    EXPECT_LT(three[999], 0);
}

TEST_F(FunctionTables, PartialsWithPhase) {
    // Partial 1 at phase 90 is a cosine; partial 0 adds a constant.
    call(makegen, {-3, 9, 8, 1, 1, 90, 0, 0.5, 90});
    const std::vector<double> t = slot(3);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(t[i], std::cos(2 * M_PI * i / 8) + 0.5, 1e-6);
}

TEST_F(FunctionTables, Windows) {
    call(makegen, {1, 25, 4, 1});
    const double hann[] = {0, 0.5, 1, 0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(slot(1)[i], hann[i], 1e-15);
    call(makegen, {-1, 25, 16, 2});
    const std::vector<double> t = slot(1);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(t[i], 0.54 - 0.46 * std::cos(2 * M_PI * i / 16), 1e-12);
    EXPECT_EQ(call(makegen, {1, 25, 4, 3}), -1);
    EXPECT_TRUE(said("don't know about window type 3"));
}

TEST_F(FunctionTables, ValuesAreStoredAsGiven) {
    EXPECT_EQ(call(makegen, {4, 2, 4, 1, 2, 3, 4, 5}), 4);
    EXPECT_EQ(slot(4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(call(makegen, {4, 2, 6, 1, 2}), 2);
    EXPECT_EQ(slot(4), (std::vector<double>{1, 2, 0, 0, 0, 0}));
}

TEST_F(FunctionTables, ChebyshevPolynomials) {
    // Only T2: 2x^2 - 1 over x from -1 to 1.
    call(makegen, {5, 17, 10, 1, 0, 1});
    const std::vector<double> t = slot(5);
    for (int i = 0; i < 10; ++i) {
        const double x = i / 4.5 - 1;
        EXPECT_NEAR(t[i], 2 * x * x - 1, 1e-12);
    }
}

TEST_F(FunctionTables, Segments) {
    // gen 7: straight segments by count, no tail: zeros stay.
    call(makegen, {-6, 7, 8, 0, 4, 1});
    EXPECT_EQ(slot(6), (std::vector<double>{0, 0.25, 0.5, 0.75, 0, 0, 0, 0}));
    // gen 5: exponential segments.
    call(makegen, {-6, 5, 4, 1, 2, 4, 2, 16});
    EXPECT_EQ(slot(6), (std::vector<double>{1, 2, 4, 8}));
    // gen 4 with curvature 0 is straight, sharing end slots.
    call(makegen, {-6, 4, 5, 0, 0, 0, 1, 1, 0, 2, 0});
    const std::vector<double> c = slot(6);
    const double expected[] = {0, 0.5, 1, 0.5, 0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(c[i], expected[i], 1e-6);
    // gen 24: straight lines by time from slot 0.
    call(makegen, {-6, 24, 4, 0, 0, 1, 4});
    const std::vector<double> l = slot(6);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(l[i], i * 4.0 / 5.0, 1e-6);
    // gen 18 through the line routine, not normalised: the line spreads the
    // span over all 5 slots, so its end value lies one slot past the table.
    EXPECT_EQ(call(makegen, {6, 18, 5, 0, 0, 1, 8}), 0);
    const std::vector<double> s = slot(6);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(s[i], 8.0 * i / 5, 1e-6);
}

// Generator 4 lays its segments end to end from slot 0, whatever its first
// time: times scaled by (length - 1) / last time = 1 here, each segment over
// round(x[k+1]) - round(x[k]) + 1 slots. Values worked by hand (curvature a:
// (1 - e^(a u)) / (1 - e^a)), zeros after the last segment.
TEST_F(FunctionTables, CurvesStartAtSlotZero) {
    const double g1[] = {0, 0.1652962, 0.3775407, 0.6500680, 1};  // a = 1 at u = m / 4
    const struct {
        std::initializer_list<table_test::V> args;
        std::vector<double> expected;
    } cases[] = {
        {{-1, 4, 11, 5, 0, 0, 10, 1}, {0, 0.2, 0.4, 0.6, 0.8, 1, 0, 0, 0, 0, 0}},
        // from -5 to 10: 16 slots, of which the first 11 fit
        {{-1, 4, 11, -5, 0, 0, 10, 1},
         {0, 1 / 15.0, 2 / 15.0, 3 / 15.0, 4 / 15.0, 5 / 15.0, 6 / 15.0, 7 / 15.0, 8 / 15.0, 9 / 15.0,
          10 / 15.0}},
        // 2 to 6 with curvature 1, 6 to 10 back down with -1 (its mirror)
        {{-1, 4, 11, 2, 0, 1, 6, 1, -1, 10, 0},
         {g1[0], g1[1], g1[2], g1[3], g1[4], g1[3], g1[2], g1[1], g1[0], 0, 0}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(call(makegen, c.args), 0);
        const std::vector<double> t = slot(1);
        ASSERT_EQ(t.size(), c.expected.size());
        for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.expected[i], 1e-6) << "slot " << i;
    }
}

// Generators 18 and 6 draw a line that starts before time 0 from its own
// steps: step 0.2, 10 points from (int)(-5 + 0.5) = -4, so slot 0 holds 4/10.
TEST_F(FunctionTables, LinesBeforeTimeZeroKeepTheirSlope) {
    const double expected[] = {0.4, 0.5, 0.6, 0.7, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8};
    for (int generator : {18, 6}) {
        ASSERT_EQ(call(makegen, {-1, generator, 10, -1, 0, 1, 1}), 0);
        const std::vector<double> t = slot(1);
        ASSERT_EQ(t.size(), 10u);
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(t[i], expected[i], 1e-9) << generator << " slot " << i;
    }
    // A last time of -0 leaves no step: refused at once, the slot kept.
    call(makegen, {2, 2, 3, 7, 8, 9});
    for (int generator : {18, 6}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(makegen, {2, generator, 1000, 0, 0, 1, 1, -0.0, 0}), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), " confusion on phrase card\n");
        EXPECT_EQ(slot(2), (std::vector<double>{7, 8, 9}));
    }
}

// Generators 6 and 18 step (end - start) / size per slot, generator 24 (by
// time, the last time 1) (end - start) / (size + 1): none writes the last
// point's value.
TEST_F(FunctionTables, LinesNeverWriteTheLastPointsValue) {
    const struct {
        int slot, gen;
        double from, to, expected[5];
    } cases[] = {
        {1, 6, 1, 0, {1, 0.8, 0.6, 0.4, 0.2}},
        {1, 18, 0, 1, {0, 0.2, 0.4, 0.6, 0.8}},
        {-1, 24, 0, 1, {0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gen);
        ASSERT_EQ(call(makegen, {c.slot, c.gen, 5, 0, c.from, 1, c.to}), 0);
        const std::vector<double> t = slot(1);
        ASSERT_EQ(t.size(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(t[i], c.expected[i], 1e-6) << i;
    }
}

TEST_F(FunctionTables, RandomValuesRepeatWithTheirSeed) {
    call(makegen, {7, 20, 64, 4, 1, -2, 3});
    const std::vector<double> a = slot(7);
    call(makegen, {7, 20, 64, 4, 1, -2, 3});
    EXPECT_EQ(a, slot(7));
    for (double v : a) {
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 3);
    }
    EXPECT_EQ(call(makegen, {7, 20, 64, 0, 1, 2}), -1);
    EXPECT_TRUE(said("usage: makegen(x, 20, size, dist_type[, seed[, min, max]])"));
}

// Each distribution against its analytic moments over 40,000 draws: uniform
// (mean 1/2, variance 1/12), the lower and the higher of two (means 1/3 and
// 2/3), the mean of two (variance 1/24), twelve summed and scaled by 1/6
// (a near-normal of standard deviation 1/6), and a Cauchy of scale
// 0.00628338 about 1/2 (quartiles at 1/2 +- 0.00628). Every value lies
// within min and max, given in either order.
TEST_F(FunctionTables, RandomDistributionsHaveTheirMoments) {
    struct Case {
        int distribution;
        double mean, sd, meanTol, sdTol;
    } cases[] = {
        {0, 0.5, std::sqrt(1.0 / 12), 0.005, 0.005},
        {1, 1.0 / 3, std::sqrt(1.0 / 18), 0.005, 0.005},
        {2, 2.0 / 3, std::sqrt(1.0 / 18), 0.005, 0.005},
        {3, 0.5, std::sqrt(1.0 / 24), 0.005, 0.005},
        {4, 0.5, 1.0 / 6, 0.005, 0.005},
    };
    constexpr int kSize = 40000;
    for (const Case &c : cases) {
        ASSERT_EQ(call(makegen, {8, 20, kSize, static_cast<double>(c.distribution), 3}), 0);
        const std::vector<double> v = slot(8);
        double sum = 0, sq = 0;
        for (double x : v) {
            ASSERT_GE(x, 0.0);
            ASSERT_LE(x, 1.0);
            sum += x;
            sq += x * x;
        }
        const double mean = sum / kSize, sd = std::sqrt(sq / kSize - mean * mean);
        EXPECT_NEAR(mean, c.mean, c.meanTol) << c.distribution;
        EXPECT_NEAR(sd, c.sd, c.sdTol) << c.distribution;
    }
    ASSERT_EQ(call(makegen, {8, 20, kSize, 5, 3}), 0);
    std::vector<double> v = slot(8);
    std::sort(v.begin(), v.end());
    EXPECT_NEAR(v[kSize / 2], 0.5, 0.001);
    EXPECT_NEAR(v[3 * kSize / 4] - v[kSize / 4], 2 * 0.00628338, 0.001);

    ASSERT_EQ(call(makegen, {8, 20, 1000, 0, 5, 10, -10}), 0);
    for (double x : slot(8)) {
        ASSERT_GE(x, -10.0);
        ASSERT_LE(x, 10.0);
    }
    EXPECT_EQ(call(makegen, {8, 20, 10, 6, 1}), -1);
    EXPECT_TRUE(said("don't know about distribution 6"));
    EXPECT_EQ(call(makegen, {8, 20, 10, 0, 1, 2, 2}), -1);
    EXPECT_TRUE(said("<min> must be lower than <max>"));
}

TEST_F(FunctionTables, RefusalsLeaveTheSlotAlone) {
    struct Case {
        std::initializer_list<table_test::V> args;
        const char *message;
    } cases[] = {
        {{300, 10, 100, 1}, "No more simultaneous function tables available!"},
        {{1, 8, 100, 1}, "There is no gen8."},
        {{8, 10, 0, 1}, "Table size must be at least 1."},
        {{8, 10, -5, 1}, "Table size must be at least 1."},
        {{8, 25, 4, 9}, "don't know about window type 9"},
        {{8, 4, 10, 0, 0, 0, 0, 1}, "the last time must be greater than zero"},
        {{8, 7, 10, 0, -3, 1}, "Counts must not be negative."},
        // a count below 1, as "expbrk" refuses it
        {{8, 5, 10, 1, 0.5, 2}, "Bad time argument."},
        {{8, 5, 10, 1, 3, 2, 0, 4}, "Bad time argument."},
        {{8, 1, 1, "/nonexistent-folder/file.wav", 0},
         "Can't open input file: \"/nonexistent-folder/file.wav\"!"},
    };
    for (const Case &c : cases) {
        reset_print();
        table_test::Legacy l(c.args);
        EXPECT_EQ(makegen(l.p.data(), l.n, l.pp.data()), -1) << c.message;
        EXPECT_TRUE(said(c.message)) << c.message;
        EXPECT_EQ(floc(8), nullptr) << c.message;
    }
}

TEST_F(FunctionTables, NewTableReplacesTheOld) {
    call(makegen, {9, 2, 2, 1, 1});
    const double *first = floc(9);
    call(makegen, {9, 2, 3, 2, 2, 2});
    EXPECT_NE(floc(9), first);
    EXPECT_EQ(fsize(9), 3);
}

TEST_F(FunctionTables, EmptySlots) {
    EXPECT_EQ(floc(15), nullptr);
    EXPECT_EQ(fsize(15), -1);
    EXPECT_TRUE(said("You haven't allocated function 15 yet!"));
    EXPECT_EQ(floc(-1), nullptr);
    EXPECT_EQ(floc(300), nullptr);
}

TEST_F(FunctionTables, AllZeroTableStaysZero) {
    call(makegen, {10, 10, 8, 0});
    for (double v : slot(10)) EXPECT_EQ(v, 0);
}

}  // namespace
