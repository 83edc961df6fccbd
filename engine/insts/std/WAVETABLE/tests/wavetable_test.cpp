// WAVETABLE through score text: pitch and purity of its default sine, the
// control countdown and pan on a constant table, the slot-1 envelope, the
// advisory and the oscillator's table limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "sonovar_api.h"
#include "spectrum.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

class Wavetable : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        bus_config_reset_for_tests();
        get_print();
        reset_print();
    }
    void TearDown() override {
        Option::print(2);
        Option::fastUpdate(false);
    }
};

// Mean spacing of upward zero crossings in x[begin, end), located between
// samples by linear interpolation.
double zeroCrossingPeriod(const std::vector<double> &x, size_t begin, size_t end) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = begin; i + 1 < end; ++i)
        if (x[i] < 0 && x[i + 1] >= 0) {
            const double t = i + x[i] / (x[i] - x[i + 1]);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    return count > 1 ? (last - first) / (count - 1) : 0.0;
}

int countSaid(const std::string &text) {
    int n = 0;
    for (const std::string &m : messages()) n += m.find(text) != std::string::npos;
    return n;
}

TEST_F(Wavetable, PitchClassAndHzGiveA440WithPureHarmonics) {
    for (const char *freq : {"8.09", "440"}) {
        const Stereo s = render(std::string("WAVETABLE(0, 1.1, 20000, ") + freq + ", 0)", 100);
        ASSERT_GT(s.right.size(), static_cast<size_t>(kFirst + 44100));
        const std::vector<double> x(s.right.begin() + kFirst, s.right.begin() + kFirst + 44100);
        // 44,100 / 440 frames per cycle.
        EXPECT_NEAR(100.227, zeroCrossingPeriod(x, 0, x.size()), 0.001) << freq;
        // One second holds exactly 440 cycles: no leakage between the bins.
        const double fundamental = measure::magnitude(x, 440, 44100);
        EXPECT_NEAR(20000.0 * 44100 / 2, fundamental, 20000.0 * 44100 / 2 * 0.001);
        for (int k = 2; k <= 10; ++k)
            EXPECT_LT(20 * std::log10(measure::magnitude(x, 440.0 * k, 44100) / fundamental), -60.0)
                << "harmonic " << k;
    }
}

TEST_F(Wavetable, PanSplitsExactlyAndUpdatesFallEvery44FramesAcrossBlocks) {
    // A table of ones: the sample is the amplitude itself.
    ASSERT_EQ(0, parse("ones = maketable(\"literal\", \"nonorm\", 4, 1, 1, 1, 1)"));
    Stereo s = render("WAVETABLE(0, 0.1, 10000, 440, 0.25, ones)", 4);
    EXPECT_EQ(2500, s.left[kFirst + 100]);
    EXPECT_EQ(7500, s.right[kFirst + 100]);

    // A rising amplitude from a note starting inside a block (frame 13,742
    // of the output, 430 frames into its block): the level steps every 44
    // frames from the note's first frame.
    ASSERT_EQ(0, parse("rise = maketable(\"line\", \"nonorm\", 1000, 0, 0, 1, 30000)"));
    s = render("WAVETABLE(0.3, 0.1, rise, 440, 1, ones)", 40);
    const int start = 13230 + 512;
    ASSERT_NE(0, start % 512);
    ASSERT_GT(s.left.size(), static_cast<size_t>(start + 4410));
    EXPECT_EQ(0, s.left[start - 1]);
    int steps = 0;
    for (int k = 1; k < 4410; ++k) {
        if (k % 44 == 0) {
            EXPECT_GT(s.left[start + k], s.left[start + k - 1]) << k;
            ++steps;
        } else {
            EXPECT_EQ(s.left[start + k], s.left[start + k - 1]) << k;
        }
    }
    EXPECT_EQ(4410 / 44, steps);
}

TEST_F(Wavetable, AdvisesOnceAtPrintLevelFourWhenItBuildsItsSine) {
    Option::print(4);
    ASSERT_EQ(0, parse("WAVETABLE(0, 0.01, 1000, 440)"));
    EXPECT_EQ(1, countSaid("WAVETABLE:  No wavetable specified, so using sine wave."));
    Option::print(3);
    get_print();
    reset_print();
    ASSERT_EQ(0, parse("WAVETABLE(0, 0.01, 1000, 440)"));
    EXPECT_EQ(0, countSaid("No wavetable specified"));
}

TEST_F(Wavetable, TablesUpTo32767PointsPlayLongerOnesAreRefused) {
    Stereo s = render("WAVETABLE(0, 0.1, 20000, 440, 0, maketable(\"wave\", 32767, 1))", 10);
    EXPECT_FALSE(said("fewer than 32768"));
    ASSERT_GT(s.right.size(), static_cast<size_t>(kFirst + 3000));
    EXPECT_NEAR(20000, measure::peak(std::vector<double>(s.right.begin(), s.right.end())), 20);
    EXPECT_NEAR(100.227,
                zeroCrossingPeriod(std::vector<double>(s.right.begin() + kFirst, s.right.end()), 0, 3000),
                0.01);

    s = render("WAVETABLE(0, 0.1, 20000, 440, 0, maketable(\"wave\", 32768, 1))", 10);
    EXPECT_TRUE(said("*** FATAL ERROR [WAVETABLE]:  wavetable must have fewer than 32768 samples.\n"));
    EXPECT_EQ(0, measure::peak(s.right));
}

TEST_F(Wavetable, MoreThanTwoOutputsAreRefusedOneIgnoresPan) {
    ASSERT_EQ(0, parse("bus_config(\"WAVETABLE\", \"aux 0-2 out\")"));
    parse("WAVETABLE(0, 0.1, 1000, 440)");
    EXPECT_TRUE(said("*** FATAL ERROR [WAVETABLE]:  Can't handle more than 2 output channels.\n"));
    ASSERT_EQ(0, parse("bus_config(\"WAVETABLE\", \"out 1\")"));
    ASSERT_EQ(0, parse("ones = maketable(\"literal\", \"nonorm\", 4, 1, 1, 1, 1)"));
    const Stereo s = render("WAVETABLE(0, 0.1, 10000, 440, 0.25, ones)", 4);
    EXPECT_EQ(0, s.left[kFirst + 10]);
    EXPECT_EQ(10000, s.right[kFirst + 10]);  // the whole signal, not 3/4 of it
}

TEST_F(Wavetable, SlotOneShapesTheAmplitudeAndFastUpdateFreezesTheRest) {
    ASSERT_EQ(0, parse("ones = maketable(\"literal\", \"nonorm\", 4, 1, 1, 1, 1)"));
    ASSERT_EQ(0, parse("makegen(1, 24, 1000, 0, 0, 1, 1)"));  // a rise from 0 to 1 over the note
    Stereo s = render("WAVETABLE(0, 1, 20000, 440, 0, ones)", 90);
    for (int k : {0, 4400, 22000, 44000}) EXPECT_NEAR(20000.0 * k / 44099, s.right[kFirst + k], 20) << k;

    // fast_update: amplitude still follows slot 1, but a moving pan is
    // read once, at the start.
    Option::fastUpdate(true);
    s = render("WAVETABLE(0, 1, 20000, 440, maketable(\"line\", 1000, 0, 0, 1, 1), ones)", 90);
    EXPECT_EQ(0, measure::peak(s.left));
    EXPECT_NEAR(20000.0 * 22000 / 44099, s.right[kFirst + 22000], 20);
    Option::fastUpdate(false);
    ASSERT_EQ(0, parse("makegen(1, 24, 1000, 0, 1, 1, 1)"));
}

}  // namespace
