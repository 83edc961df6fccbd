// HOLO on an impulse written by sox: the two filters' rows on the two
// outputs, the crosstalk factor, and the stereo-only refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

class Holo : public SoxInputTest {
protected:
    // An impulse of 30,000 on channel 0 alone.
    void prepare() override { open(dir.wave("impulse.wav", click(4410, 30000, 2), 2)); }
    void TearDown() override { bus_config_reset_for_tests(); }
};

TEST_F(Holo, ImpulseOnChannelZeroGivesTheRowsOfBothFilters) {
    ASSERT_EQ(0, parse("bus_config(\"HOLO\", \"in 0-1\", \"out 0-1\")"));
    const double same[] = {0.00027003, -0.00030861, 0.00069436, -0.00150446, 0.00277746, -0.00204452};
    const double opposite[] = {0.00003858, -0.00011573, -0.00027003, 0.0001543, 0.00003858, 0.00007715};
    // Amplitude 100: the first taps well above the 16-bit step (the output
    // truncates toward zero, hence the tolerance of one).
    const Stereo loud = playStereo("HOLO(0, 0, 0.05, 100, 1)", 6);
    ASSERT_GE(loud.left.size(), 600u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(3e6 * same[k], loud.left[512 + k], 1.0) << k;
        EXPECT_NEAR(3e6 * opposite[k], loud.right[512 + k], 1.0) << k;
    }
    // Amplitude 1: the same side's peak of 1.0 sixteen frames on, the
    // opposite side's largest tap at twenty.
    const Stereo s = playStereo("HOLO(0, 0, 0.05, 1, 1)", 6);
    EXPECT_EQ(30000.0, s.left[512 + 16]);
    EXPECT_NEAR(-0.6105775 * 30000, s.right[512 + 20], 1.0);
    for (int k = 6; k < 154; ++k) {
        EXPECT_LE(std::fabs(s.left[512 + k]), 30000.0) << k;
        EXPECT_LE(std::fabs(s.right[512 + k]), 0.6105775 * 30000 + 1.0) << k;
    }
}

TEST_F(Holo, CrosstalkFactorWeighsTheOppositeSideAndZeroCountsAsOne) {
    ASSERT_EQ(0, parse("bus_config(\"HOLO\", \"in 0-1\", \"out 0-1\")"));
    struct Case {
        const char *factor;
        double weight;
    } cases[] = {{"1", 1.0}, {"0", 1.0}, {"0.5", 0.5}};
    for (const Case &c : cases) {
        const Stereo s = playStereo(std::string("HOLO(0, 0, 0.05, 1, ") + c.factor + ")", 6);
        EXPECT_NEAR(-0.6105775 * 30000 * c.weight, s.right[512 + 20], 1.0) << c.factor;
        EXPECT_EQ(30000.0, s.left[512 + 16]) << c.factor;
    }
}

TEST_F(Holo, MonoInputOrOutputIsRefused) {
    struct Case {
        const char *in, *out, *message;
    } cases[] = {
        {"in 0", "out 0-1", "Input must be stereo."},
        {"in 0-1", "out 0", "Output must be stereo."},
    };
    for (const Case &c : cases) {
        bus_config_reset_for_tests();
        ASSERT_EQ(0,
                  parse((std::string("bus_config(\"HOLO\", \"") + c.in + "\", \"" + c.out + "\")").c_str()));
        reset_print();
        parse("HOLO(0, 0, 0.05, 1, 1)");
        EXPECT_TRUE(said(c.message)) << c.in << " " << c.out << "\n" << allMessages();
    }
}

}  // namespace
