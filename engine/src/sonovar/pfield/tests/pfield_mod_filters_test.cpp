// Modifier fields (makefilter, makeconverter) and the table lookups under
// them, against values worked out independently of the engine.
#include <cmath>

#include "Instrument.h"
#include "pfield_modifiers.h"
#include "pfield_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
    }
};

// Each value is checked against the nearest multiple of |q| with halves rounded away from zero:
// 0.375 by 0.25 is 1.5 steps, which rounds to 2 and gives 0.5, and -0.375 gives -0.5.
TEST_F(Filters, QuantizeRoundsHalvesAwayFromZero) {
    // std::round rounds halves away from zero: the independent reference.
    for (double q : {0.25, 0.1, 3.0, -0.5}) {
        for (double v : {0.375, -0.375, 0.3, 0.125, -0.125, 7.5, -7.5, 1e-9, 12.0}) {
            H src(constant(v));
            H f(make(makefilter, {src.h, "quantize", q}));
            ASSERT_TRUE(f);
            // Multiples of -q are those of q.
            EXPECT_NEAR(std::round(v / std::fabs(q)) * std::fabs(q), f(0.5), 1e-12) << v << " by " << q;
        }
    }
    // No grid: the source passes unchanged.
    H src(constant(0.3));
    H f(make(makefilter, {src.h, "quantize", 0}));
    EXPECT_EQ(0.3, f(0));
}

TEST_F(Filters, ClipFitInvertConstrain) {
    H lo(constant(-0.5)), hi(constant(2));
    // With only a minimum, clip raises -0.5 to 0 and leaves 2 alone; adding a maximum of 1 caps 2
    // at 1.
    EXPECT_EQ(0, H(make(makefilter, {lo.h, "clip", 0}))(0));
    EXPECT_EQ(2, H(make(makefilter, {hi.h, "clip", 0}))(0));
    EXPECT_EQ(1, H(make(makefilter, {hi.h, "clip", 0, 1}))(0));

    H half(constant(0.5)), zero(constant(0)), minus(constant(-1));
    // A unipolar source spans 0..1, so 0.5 lands at 100 + 0.5 * 100 = 150; with "bipolar" the
    // source spans -1..1, so 0 gives 150 and -1 gives 100.
    EXPECT_EQ(150, H(make(makefilter, {half.h, "fitrange", 100, 200}))(0));
    EXPECT_EQ(150, H(make(makefilter, {zero.h, "fitrange", 100, 200, "bipolar"}))(0));
    EXPECT_EQ(100, H(make(makefilter, {minus.h, "fitrange", 100, 200, "bipolar"}))(0));

    H c(constant(0.2));
    // A constant is inverted as 1 - 0.2; a table is reflected about its own centre 5, so its
    // middle element 2 becomes 8.
    EXPECT_DOUBLE_EQ(0.8, H(make(makefilter, {c.h, "invert"}))(0));
    H t(table({0, 2, 10}));  // centre (0 + 10) / 2
    H inv(make(makefilter, {t.h, "invert"}));
    EXPECT_DOUBLE_EQ(8, inv.at(1));

    H grid(table({0, 1, 2}));
    H a(constant(1.4)), b(constant(1.5));
    // At strength 1 the source snaps to the nearest grid value; at 0.5 it moves half the way, 1.4
    // + 0.5 * (1 - 1.4) = 1.2.
    EXPECT_EQ(1, H(make(makefilter, {a.h, "constrain", grid.h, 1}))(0));
    EXPECT_EQ(1, H(make(makefilter, {b.h, "constrain", grid.h, 1}))(0));  // first of equals
    EXPECT_DOUBLE_EQ(1.2, H(make(makefilter, {a.h, "constrain", grid.h, 0.5}))(0));
}

// Through the identity table with the default input range every input comes back unchanged; with
// the range 0..10 the input 5 reads position 0.5 and comes back as 5.
TEST_F(Filters, MapThroughATransferTable) {
    H ident(table({0, 1}));
    H ramp(table({0, 0.5, 0.75, 1}));
    for (double x : {0.0, 0.3, 0.77, 1.0}) {
        H s(constant(x));
        EXPECT_DOUBLE_EQ(x, H(make(makefilter, {s.h, "map", ident.h}))(0));
    }
    H five(constant(5));
    EXPECT_DOUBLE_EQ(5, H(make(makefilter, {five.h, "map", ident.h, 0, 10}))(0));
    // Inputs outside the range read the table's ends, never past them.
    H neg(constant(-3)), big(constant(30));
    EXPECT_DOUBLE_EQ(0, H(make(makefilter, {neg.h, "map", ramp.h, 0, 10}))(0));
    EXPECT_DOUBLE_EQ(10, H(make(makefilter, {big.h, "map", ramp.h, 0, 10}))(0));
    // An empty input range maps everything onto its one value.
    EXPECT_EQ(4, H(make(makefilter, {five.h, "map", ramp.h, 4, 4}))(0));
}

// For x = 2.5 (i = 2, f = 0.5) the basis gives 4 * 0.375 + 1 * 0.75 - 5 * 0.125 = 1.625, which the
// lookup must match.
TEST_F(Filters, SecondOrderLookupIsTheLagrangeParabola) {
    const std::vector<double> y = {3, -1, 4, 1, 5};
    for (double x : {0.0, 0.25, 0.5, 1.7, 2.5, 2.99}) {
        const int i = static_cast<int>(x);
        auto at = [&](int k) { return y[std::min<int>(k, y.size() - 1)]; };
        // Lagrange basis through (0, y0), (1, y1), (2, y2) at f.
        const double f = x - i;
        const double l =
            at(i) * (f - 1) * (f - 2) / 2 - at(i + 1) * f * (f - 2) + at(i + 2) * f * (f - 1) / 2;
        EXPECT_NEAR(l, TablePField::Interpolate2ndOrder(y.data(), 5, x), 1e-12) << x;
    }
}

// Positions below the start, NaN and past the end all read an end element: -0.5 and NaN read 2, 7
// reads 8, and index -4 reads 2.
TEST_F(Filters, TableLookupsHoldPositionsInRange) {
    H t(table({2, 4, 8}));
    EXPECT_EQ(2, t(-0.5));
    EXPECT_EQ(2, t(std::nan("")));
    EXPECT_EQ(8, t(7));
    EXPECT_EQ(2, t.at(-4));
    for (auto fn :
         {TablePField::Truncate, TablePField::Interpolate1stOrder, TablePField::Interpolate2ndOrder}) {
        const double v[] = {2, 4, 8};
        EXPECT_EQ(2, fn(v, 3, -1.5));
        EXPECT_EQ(2, fn(v, 3, std::nan("")));
    }
}

TEST_F(Filters, SmoothFollowsTheOnePoleRecursion) {
    H src(constant(1));
    // The source holds 1 and the filter starts from 3 with a lag of 50, so every reading moves the
    // output part of the way from 3 towards 1.
    H s(make(makefilter, {src.h, "smooth", 50, 3}));
    ASSERT_TRUE(s);
    // y' = b y + a x with a = 1 - b: the distance to the input shrinks by b
    // each step, so (y2 - 1) / (y1 - 1) is the same b as (y1 - 1) / (3 - 1).
    const double y1 = s(0), y2 = s(0), y3 = s(0);
    // The first step shrinks the starting gap of 3 - 1 = 2 by b, so y1 - 1 = 2b.
    const double b = (y1 - 1) / (3 - 1);
    EXPECT_GT(b, 0);
    EXPECT_LT(b, 1);
    EXPECT_NEAR(b, (y2 - 1) / (y1 - 1), 1e-5);
    EXPECT_NEAR(b, (y3 - 1) / (y2 - 1), 1e-5);
}

TEST_F(Filters, DelayIsCountedInControlPeriods) {
    // The expected lags assume 1,000 evaluations per second, so this guard fails first if that
    // rate differs.
    ASSERT_EQ(1000, resetval);
    // A table read by index steps one element per evaluation.
    std::vector<double> v(2000);
    for (int i = 0; i < 2000; ++i) v[i] = i;
    H t(table(v));
    H d(make(makefilter, {t.h, "delay", 0.5}));
    ASSERT_TRUE(d);
    std::vector<double> out;
    for (int i = 0; i < 2000; ++i) out.push_back(d.at(i));
    // Until the delay line has filled, the output repeats the source's first value, 0.
    EXPECT_EQ(0, out[100]);  // filled with the source's first value
    // Half a second at 1,000 per second: about 500 evaluations late.
    EXPECT_NEAR(1000 - 500, out[1000], 1.0);
    EXPECT_NEAR(1500 - 500, out[1500], 1.0);
}

// The tolerance is relative, 1e-4 of the expected output; octmidi gives 8.75 for both 69.9 and 69
// + 256.
TEST_F(Filters, Converters) {
    struct Case {
        const char *type;
        double in, out;
    } cases[] = {
        {"ampdb", 0, 1},       {"ampdb", 20, 10},     {"ampdb", -40, 0.01},    {"cpsoct", 8.75, 440},
        {"octcps", 440, 8.75}, {"cpspch", 8.09, 440}, {"octmidi", 69.9, 8.75}, {"octmidi", 69 + 256, 8.75},
    };
    for (const Case &c : cases) {
        H src(constant(c.in));
        H f(make(makeconverter, {src.h, c.type}));
        ASSERT_TRUE(f) << c.type;
        EXPECT_NEAR(c.out, f(0), c.out * 1e-4) << c.type << " " << c.in;
    }
}

// The sum has values but lends no array, so map and constrain refuse it as a table; a plain number
// in place of a handle is refused as well.
TEST_F(Filters, Refusals) {
    H src(constant(1));
    H tab(table({1, 2}));
    H sum(createPFieldHandle(new AddPField(new ConstPField(1), tab.f())));  // values 2, no array
    struct Case {
        Args args;
        const char *said;
    } cases[] = {
        {{src.h, "bogus"}, "Unsupported filter type \"bogus\"."},
        {{src.h, "quantize"}, "Usage: filt = makefilter(pfield, \"quantize\", quantum)"},
        {{src.h, "clip", "x"}, "Usage: filt = makefilter(pfield, \"clip\", min[, max])"},
        {{src.h, "map", sum.h},
         "Usage: filt = makefilter(pfield, \"map\", transferTable[, inputMin, inputMax])"},
        {{src.h, "constrain", sum.h, 1}, "Usage: filt = makefilter(pfield, \"constrain\", table, strength)"},
        {{src.h, "smooth", 10, "x"}, "Usage: filt = makefilter(pfield, \"smooth\", lag [, initval])"},
        {{1, "clip", 0}, "usage: filt = makefilter(pfield, \"clip\", min[, max])"},
    };
    for (const Case &c : cases) {
        // Clearing the messages before each case keeps an earlier case's text from satisfying the
        // search.
        reset_print();
        EXPECT_EQ(nullptr, makefilter(c.args.data(), c.args.n));
        EXPECT_NE(std::string::npos, allMessages().find(c.said)) << allMessages();
    }
    reset_print();
    EXPECT_EQ(nullptr, make(makeconverter, {src.h, "xyz"}));
    EXPECT_NE(std::string::npos, allMessages().find("Invalid converter type \"xyz\"."));
    reset_print();
    // With the type string missing, the converter is refused with its own message rather than a
    // usage line.
    EXPECT_EQ(nullptr, make(makeconverter, {src.h}));
    EXPECT_NE(std::string::npos, allMessages().find("Second argument must be a string"));
    reset_print();
    EXPECT_EQ(nullptr, make(makeconverter, {2, "ampdb"}));
    EXPECT_NE(std::string::npos, allMessages().find("First argument must be a valid pfield handle."));
}

}  // namespace
