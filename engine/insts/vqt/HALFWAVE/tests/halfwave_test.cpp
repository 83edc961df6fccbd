// HALFWAVE through score text: two half-cycle tables at an even split make
// one sine; two full cycles make the octave; an uneven split gives each
// table its share of the period; the split is kept off 0 and 1; wavetable
// p-fields must be tables the oscillator can read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "sonovar_api.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

constexpr double kFull = 20000.0 * 44100 / 2;  // the bin of a 20000 sine over one second

class Halfwave : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        ASSERT_EQ(0, parse("up = maketable(\"wave3\", 1000, 0.5, 1, 0)"));
        ASSERT_EQ(0, parse("down = maketable(\"wave3\", 1000, 0.5, -1, 0)"));
        ASSERT_EQ(0, parse("full = maketable(\"wave\", 1000, 1)"));
        get_print();
        reset_print();
    }
};

double db(double ratio) { return 20 * std::log10(ratio); }

TEST_F(Halfwave, HalfCyclesAtAnEvenSplitMakeASine) {
    const std::vector<double> x = oneSecond("HALFWAVE(0, 1.1, 441, 20000, up, down, 0.5, 0)");
    ASSERT_EQ(44100u, x.size());
    const double fundamental = measure::magnitude(x, 441, 44100);
    EXPECT_NEAR(1.0, fundamental / kFull, 0.01);
    for (int k = 2; k <= 8; ++k)
        EXPECT_LT(db(measure::magnitude(x, 441.0 * k, 44100) / fundamental), -40) << k;
}

TEST_F(Halfwave, FullCyclesAtAnEvenSplitMakeTheOctave) {
    const std::vector<double> x = oneSecond("HALFWAVE(0, 1.1, 441, 20000, full, full, 0.5, 0)");
    ASSERT_EQ(44100u, x.size());
    EXPECT_NEAR(1.0, measure::magnitude(x, 882, 44100) / kFull, 0.01);
    EXPECT_LT(db(measure::magnitude(x, 441, 44100) / kFull), -40);
}

TEST_F(Halfwave, AQuarterSplitGivesTheFirstTableAQuarterOfThePeriod) {
    // 100 frames a period: the positive hump lasts 25 frames, the negative 75.
    const std::vector<double> x = oneSecond("HALFWAVE(0, 1.1, 441, 20000, up, down, 0.25, 0)");
    ASSERT_EQ(44100u, x.size());
    for (int period = 10; period < 20; ++period) {
        int positive = 0, negative = 0;
        for (int i = 0; i < 100; ++i) {
            const double v = x[period * 100 + i];
            positive += v > 500;
            negative += v < -500;
        }
        EXPECT_NEAR(25 - 2, positive, 2) << period;  // less the frames near zero
        EXPECT_NEAR(75 - 4, negative, 3) << period;
    }
}

TEST_F(Halfwave, SplitAtTheEndsIsKeptInsideAndStillPlays) {
    for (const char *split : {"0", "1", "-3", "7"}) {
        const std::vector<double> x =
            oneSecond(std::string("HALFWAVE(0, 1.1, 441, 20000, up, down, ") + split + ", 0)");
        ASSERT_EQ(44100u, x.size()) << split;
        EXPECT_GT(measure::peak(x), 1000) << split;
    }
}

TEST_F(Halfwave, WavetableFieldsMustBeReadableTables) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"HALFWAVE(0, 0.1, 441, 20000, 3, down, 0.5, 0)", "Wavetable p-field p4 is not a table."},
        {"HALFWAVE(0, 0.1, 441, 20000, up, 0, 0.5, 0)", "Wavetable p-field p5 is not a table."},
        {"HALFWAVE(0, 0.1, 441, 20000, up)", "Wavetable p-field p5 is not a table."},
        {"HALFWAVE(0, 0.1, 441, 20000, up, maketable(\"wave\", 32768, 1), 0.5, 0)",
         "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        get_print();
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(std::string("*** FATAL ERROR [HALFWAVE]:  ") + c.message + "\n")) << c.score;
    }
}

}  // namespace
