// maketable and its breakpoint types, against analytic values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "table_test_support.h"
#include "tables.h"

using table_test::Args;
using table_test::Table;

namespace {

using sonovar_test::said;

// make passes the Args' array and count straight to maketable.
class MakeTable : public table_test::Fixture {
protected:
    static Handle make(const Args &a) { return maketable(a.data(), a.n); }
};

TEST_F(MakeTable, ApplicationLineFallsFromOneToZero) {
    // The 999 gaps between 1000 slots span times 0 to 1, so slot b holds 1 - b/999 and the last
    // slot is exactly 0.
    Table t(make({"line", 1000, 0, 1, 1, 0}));
    ASSERT_TRUE(t.h);
    ASSERT_EQ(t.size(), 1000);
    for (int b = 0; b < 999; ++b) ASSERT_NEAR(t[b], 1.0 - b / 999.0, 1e-12) << b;
    EXPECT_EQ(t[999], 0.0);
    // Linear lookup by default: position 0.5 is halfway between 499 and 500.
    EXPECT_NEAR(t.field()->doubleValue(0.5), (t[499] + t[500]) / 2, 1e-12);
}

TEST_F(MakeTable, TypeNumberSixIsLine) {
    Table byName(make({"line", 10, 0, 1, 1, 0}));
    Table byCode(make({6, 10, 0, 1, 1, 0}));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(byName[i], byCode[i]);
}

TEST_F(MakeTable, EqualTimesMakeAJump) {
    // Time 1 falls at slot 499.5 of 999 gaps over times 0 to 2, rounded to 500. The rise takes 500
    // steps, so slot 499 holds 499/500, and slot 500 takes the second pair's value, 0.
    Table t(make({"line", "nonorm", 1000, 0, 0, 1, 1, 1, 0, 2, 1}));
    EXPECT_NEAR(t[499], 499.0 / 500.0, 1e-12);
    EXPECT_EQ(t[500], 0.0);
    EXPECT_EQ(t[999], 1.0);
}

TEST_F(MakeTable, LinestepHoldsEachValue) {
    // Each value is held until the next time, with no ramp between.
    Table t(make({"linestep", "nonorm", 10, 0, 1, 1, 2, 2, 3}));
    // Segment ends at slots 0, 5 (4.5 rounds up) and 9.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i], 1.0);
    for (int i = 5; i < 9; ++i) EXPECT_EQ(t[i], 2.0);
    EXPECT_EQ(t[9], 3.0);
}

TEST_F(MakeTable, Refusals) {
    struct Case {
        Args args;
        const char *message;
    } cases[] = {
        {{"line", 1000}, "usage: table = maketable"},
        {{"line", 1000, 0, 1}, "Times must be in ascending order."},
        {{"line", 1000, 0, 1, 2, 0, 1, 1}, "Times must be in ascending order."},
        {{"line", 1000, 0, 1, 1}, "Incomplete <time, value> pair."},
        {{"line", 1, 0, 1, 1, 0}, "Table length must be at least 2."},
        {{"line", 0, 0, 1, 1, 0}, "Table length must be at least 2."},
        {{"line", -3, 0, 1, 1, 0}, "Negative table size."},
        {{"line", "sideways", 10, 0, 1, 1, 0}, "Invalid string option \"sideways\"."},
        {{"wiggle", 10, 0, 1, 1, 0}, "Invalid table type string \"wiggle\""},
        {{18, 10, 0, 1, 1, 0}, "Invalid table type."},
        {{24, 10, 0, 1, 1, 0}, "Invalid table type."},
        {{"datafile", 10, "/nonexistent-folder/x"}, "Can't open file."},
        {{"soundfile", 10, "/nonexistent-folder/x"}, "\"/nonexistent-folder/x\": No such file or directory"},
        {{"linebrk", 10, 0, -2, 1}, "Counts must not be negative."},
        {{"curve", 10, 0, 0, 0, 0, 1}, "The last time must be greater than zero."},
        {{"curve", 10, 1, 0, 0, 2, 1}, "First time must be zero."},
        {{"curve", 10, 0, 0, 0, 2}, "Usage: table = maketable(\"curve\""},
        {{"expbrk", 10, 1, 0, 2}, "Bad time argument."},
        {{"spline", 10, 0, 0, 0, 1, 1}, "Need at least 3 <time, value> pairs."},
        {{"spline", 10, 0, 0, 0, 1, 1, 1, 0}, "Times must be ascending."},
        {{"line", "dynamic", 5, 0, 1, 1, 0}, "at least 8"},
    };
    // The buffer is reset before each case, so said() sees only that case's messages.
    for (const Case &c : cases) {
        reset_print();
        EXPECT_EQ(make(c.args), nullptr) << c.message;
        EXPECT_TRUE(said(c.message)) << c.message << " / " << sonovar_test::allMessages();
    }
}

TEST_F(MakeTable, OverlongLengthIsClamped) {
    // A length over 1,000,000 is clamped to 1,000,000 with a warning, not refused.
    Table t(make({"line", 2000000, 0, 1, 1, 0}));
    EXPECT_TRUE(said("Requesting larger than maximum table length.  Setting to 1000000."));
    EXPECT_EQ(t.size(), 1000000);
}

// A sound file's table holds the file's samples however many there are,
// up to 57,600,000 values in whole frames, with the same warning as an
// overlong length: a sparse file claiming billions of samples fills a
// table only to that bound.
TEST_F(MakeTable, SoundFileTablesStopAtTheLimitWhateverTheHeaderClaims) {
    struct Case {
        int channels;
        uint32_t dataBytes;
        int channel;  // -1: all, interleaved
        int size;
        bool warned;
    } cases[] = {
        {1, 2000, -1, 1000, false},
        {1, 16u << 20, -1, 8388608, false},
        {2, 16u << 20, -1, 8388608, false},
        {2, 16u << 20, 1, 4194304, false},
        {7, 7u * 0x20000000u, -1, 57599997, true},  // whole frames of seven
    };
    for (const Case &c : cases) {
        // The file is unlinked as soon as the table is made, so every case starts with a new file.
        const std::string path = table_test::sparseWav(c.channels, c.dataBytes);
        ASSERT_FALSE(path.empty());
        reset_print();
        Args args = c.channel < 0 ? Args{"soundfile", 0, path.c_str()}
                                  : Args{"soundfile", 0, path.c_str(), 0, 0, c.channel};
        Table t(make(args));
        unlink(path.c_str());
        const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.dataBytes);
        // All channels interleaved gives every sample (16 MiB of 2-byte samples is 8,388,608); one
        // channel of two gives half.
        EXPECT_EQ(t.size(), c.size) << what << sonovar_test::allMessages();
        EXPECT_EQ(said("Requesting larger than maximum table length.  Setting to"), c.warned) << what;
    }
}

TEST_F(MakeTable, LaterOptionWordsWin) {
    // "norm" after "nonorm" scales 4, 2 to 1, 0.5; the reverse order keeps 4.
    Table on(make({"linebrk", "nonorm", "norm", 2, 4, 1, 2}));
    EXPECT_EQ(on[0], 1.0);
    Table off(make({"linebrk", "norm", "nonorm", 2, 4, 1, 2}));
    EXPECT_EQ(off[0], 4.0);
}

TEST_F(MakeTable, NormalisationKeepsSigns) {
    // Dividing by the largest magnitude, 2, turns -2 and 1 into -1 and 0.5. An all-zero table
    // stays zero.
    Table t(make({"linebrk", 2, -2, 1, 1}));
    EXPECT_EQ(t[0], -1.0);
    EXPECT_EQ(t[1], 0.5);
    Table zero(make({"linebrk", 4, 0, 4, 0}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zero[i], 0.0);
}

TEST_F(MakeTable, ListsCountAsTheirElements) {
    Arg args[3];
    args[0] = "linebrk";
    args[1] = 3;
    // The three-element list counts as three data values: 0, rising over 2 slots to 1, gives 0,
    // 0.5, 1.
    ArgArray *list = new ArgArray{3, new double[3]{0, 2, 1}};
    args[2] = list;
    Table t(maketable(args, 3));
    ASSERT_TRUE(t.h);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 0.5);
    EXPECT_EQ(t[2], 1.0);
}

TEST_F(MakeTable, AtMost1023DataValues) {
    for (int count : {1023, 1024}) {
        std::vector<Arg> args(count + 3);
        args[0] = "linebrk";
        args[1] = "nonorm";
        args[2] = 4;
        for (int i = 0; i < count; ++i) args[3 + i] = 0;
        reset_print();
        Handle h = maketable(args.data(), count + 3);
        EXPECT_EQ(h != nullptr, count == 1023);
        // A made table is handed to a Table at once.
        if (h) Table keep(h);
        EXPECT_EQ(said("Exceeded maximum number of arguments (1024)"), count == 1024);
    }
}

TEST_F(MakeTable, LinebrkRisesAndFalls) {
    // linebrk reads value, slot count, value, and so on. 500 + 500 fills the 1000 slots exactly.
    Table t(make({"linebrk", 1000, 0, 500, 1, 500, 0}));
    for (int i = 0; i < 500; ++i) ASSERT_NEAR(t[i], i / 500.0, 1e-12);
    for (int i = 0; i < 500; ++i) ASSERT_NEAR(t[500 + i], 1.0 - i / 500.0, 1e-12);
    // 8 + 8 slots exceed 10, which is warned about; slot 9 is the second segment's first step, 1 -
    // 1/8.
    Table over(make({"linebrk", 10, 0, 8, 1, 8, 0}));
    EXPECT_TRUE(said("The number of points requested exceeds the table size"));
    EXPECT_NEAR(over[9], 1.0 - 1.0 / 8.0, 1e-12);
}

TEST_F(MakeTable, ExpbrkSegmentsAreGeometric) {
    // In the tail case, 1 falls towards 0.00001 over 2 slots, so slot 1 is the square root of
    // 0.00001 and the slots after the end hold 0.
    Table t(make({"expbrk", "nonorm", 8, 1, 4, 16, 4, 0}));
    // 1 .. 16 over 4 slots: ratio 2; then 16 towards 0.00001; no tail left.
    EXPECT_NEAR(t[0], 1, 1e-12);
    EXPECT_NEAR(t[1], 2, 1e-12);
    EXPECT_NEAR(t[3], 8, 1e-12);
    EXPECT_NEAR(t[4], 16, 1e-12);
    EXPECT_NEAR(t[5], 16 * std::pow(0.00001 / 16, 0.25), 1e-9);
    Table tail(make({"expbrk", "nonorm", 4, 1, 2, 0}));
    EXPECT_NEAR(tail[1], std::sqrt(0.00001), 1e-12);
    EXPECT_EQ(tail[2], 0.0);
    EXPECT_EQ(tail[3], 0.0);
}

TEST_F(MakeTable, CurveFollowsItsShape) {
    // curve reads time, value, shape triplets. A shape of 0 is a straight line; otherwise a
    // segment follows (1 - e^(alpha·x)) / (1 - e^alpha).
    Table straight(make({"curve", "nonorm", 11, 0, 0, 0, 1, 1}));
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(straight[i], i / 10.0, 1e-12);
    const double alpha = 3;
    Table bent(make({"curve", "nonorm", 11, 0, 0, alpha, 1, 1}));
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(bent[i], (1 - std::exp(alpha * i / 10)) / (1 - std::exp(alpha)), 1e-12);
    Table two(make({"curve", "nonorm", 21, 0, 0, 0, 1, 2, -2, 2, 0}));
    EXPECT_NEAR(two[10], 2, 1e-12);
    // Slot 15 is halfway through the second segment, which falls from 2 with shape -2, so x = 0.5
    // and alpha = -2.
    EXPECT_NEAR(two[15], 2 - 2 * (1 - std::exp(-1.0)) / (1 - std::exp(-2.0)), 1e-12);
    EXPECT_NEAR(two[20], 0, 1e-12);
}

// The natural cubic spline through (0,0), (1,1), (2,0) is 1.5x - 0.5x^3 on
// [0, 1], mirrored on [1, 2].
TEST_F(MakeTable, OpenSplineIsTheNaturalSpline) {
    const int L = 1000;
    Table t(make({"spline", "nonorm", L, 0, 0, 0, 1, 1, 2, 0}));
    for (int s = 0; s < L; ++s) {
        // Slot s maps to x = 2s/(L-1) and is folded back past 1, so both halves are checked
        // against the same cubic.
        double x = 2.0 * s / (L - 1);
        if (x > 1) x = 2 - x;
        ASSERT_NEAR(t[s], 1.5 * x - 0.5 * x * x * x, 0.01) << s;
    }
    EXPECT_NEAR(t[L - 1], 0, 1e-6);
}

// Closed through (0,0), (1,1), (2,0): the periodic spline is 3x^2 - 2x^3.
TEST_F(MakeTable, ClosedSplineIsPeriodic) {
    const int L = 1000;
    Table t(make({"spline", "nonorm", L, "closed", 99, 0, 0, 1, 1, 2, 0}));
    for (int s = 0; s < L; ++s) {
        double x = 2.0 * s / (L - 1);
        if (x > 1) x = 2 - x;
        ASSERT_NEAR(t[s], 3 * x * x - 2 * x * x * x, 0.01) << s;
    }
    // Five points: a wave whose periodic spline is again 1.5x - 0.5x^3 on
    // each quarter.
    Table wave(make({"spline", "nonorm", 1000, "closed", 0, 0, 0, 1, 1, 2, 0, 3, -1, 4, 0}));
    for (int s = 0; s < 250; ++s) {
        const double x = 4.0 * s / 999;
        ASSERT_NEAR(wave[s], 1.5 * x - 0.5 * x * x * x, 0.01) << s;
    }
}

TEST_F(MakeTable, DynamicRecord) {
    Table t(make({"line", "dynamic", 10, 0, 1, "level", 0}));
    ASSERT_TRUE(t.h);
    // The stored record is checked slot by slot, not against a curve.
    const double expected[] = {0.787878, 6, 4, 10, 0, 1, 0.787878, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t[i], expected[i]) << i;
    // Read by element: position 0.5 is slot 4 exactly, not a blend.
    EXPECT_EQ(t.field()->doubleValue(0.55), 0.0);
}

}  // namespace
