// AM through score text, on a constant input fed through an aux bus: the
// output is the modulator itself at the input's level; p4 = 0 follows the
// slot-3 curve or is refused without it; the input channel is checked both
// ways; the modulator's table is found and limited.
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

constexpr double kHalfSecond = 22050;

class Am : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        bus_config_reset_for_tests();
        // WAVETABLE over a table of ones writes a constant 10000 to aux 0.
        ASSERT_EQ(0, parse("bus_config(\"WAVETABLE\", \"aux 0 out\")"));
        ASSERT_EQ(0, parse("bus_config(\"AM\", \"aux 0 in\", \"out 0-1\")"));
        ASSERT_EQ(0, parse("ones = maketable(\"literal\", \"nonorm\", 4, 1, 1, 1, 1)"));
        get_print();
        reset_print();
    }
    void TearDown() override { Option::print(2); }
    // The AM note `am` over the constant input, for `blocks` blocks; the
    // right channel from the note's first frame.
    std::vector<double> play(const std::string &am, int blocks = 50) {
        const Stereo s = render("WAVETABLE(0, 1, 10000, 440, 0, ones) " + am, blocks);
        if (s.right.size() < static_cast<size_t>(kFirst)) return {};
        return std::vector<double>(s.right.begin() + kFirst, s.right.end());
    }
};

TEST_F(Am, ConstantInputTimesTheModulatorIsTheModulator) {
    // Half a second holds exactly 250 cycles of 500 Hz.
    const std::vector<double> x = play("AM(0, 0, 0.6, 1.5, 500, 0, 0)");
    ASSERT_GE(x.size(), static_cast<size_t>(kHalfSecond));
    const std::vector<double> w(x.begin(), x.begin() + static_cast<long>(kHalfSecond));
    EXPECT_NEAR(15000, measure::peak(w), 15);
    EXPECT_NEAR(15000 * kHalfSecond / 2, measure::magnitude(w, 500, 44100), 15000 * kHalfSecond / 2 * 0.002);
    EXPECT_LT(measure::magnitude(w, 1000, 44100), 15000 * kHalfSecond / 2 * 0.001);
}

TEST_F(Am, ZeroModulatorFrequencyNeedsTheSlotThreeCurve) {
    parse("AM(0, 0, 0.5, 1, 0, 0, 0)");
    EXPECT_TRUE(
        said("*** FATAL ERROR [AM]:  If p4 is zero, old-style gen table 3 must contain modulator "
             "frequency curve.\n"));
    // From 100 Hz to 300 Hz over the note (unscaled: slot -3).
    ASSERT_EQ(0, parse("makegen(-3, 24, 1000, 0, 100, 1, 300)"));
    const std::vector<double> x = play("AM(0, 0, 1, 1, 0, 0, 0)", 90);
    ASSERT_GE(x.size(), 44100u);
    struct Probe {
        int at;
        double hz;
    } probes[] = {{2000, 112.5}, {22050, 203.4}, {40000, 284.8}};  // at the window's middle
    for (const Probe &p : probes)
        EXPECT_NEAR(p.hz, measure::pitch(x, p.at, 1500, 44100, 60, 1000), p.hz * 0.03) << p.at;
}

TEST_F(Am, InputChannelOutsideTheInputIsRefused) {
    for (const char *ch : {"1", "-1"}) {
        get_print();
        reset_print();
        parse((std::string("AM(0, 0, 0.1, 1, 500, ") + ch + ", 0)").c_str());
        EXPECT_TRUE(said(std::string("*** FATAL ERROR [AM]:  You asked for channel ") + ch +
                         " of a 1-channel file.\n"))
            << ch;
    }
}

TEST_F(Am, ModulatorWavetableFromTheFieldOrASineAndLimited) {
    Option::print(4);
    parse("AM(0, 0, 0.1, 1, 500, 0, 0)");
    EXPECT_TRUE(said("AM:  No modulator wavetable specified, so using sine wave."));
    Option::print(2);
    // A square of ones and minus ones in p7.
    const std::vector<double> x =
        play("AM(0, 0, 0.5, 1, 500, 0, 0, maketable(\"literal\", \"nonorm\", 2, 1, -1))");
    ASSERT_GT(x.size(), 1000u);
    EXPECT_NEAR(10000, measure::peak(x), 1);
    parse("AM(0, 0, 0.1, 1, 500, 0, 0, maketable(\"wave\", 32768, 1))");
    EXPECT_TRUE(said("*** FATAL ERROR [AM]:  wavetable must have fewer than 32768 samples.\n"));
}

}  // namespace
