// MULTICOMB rings a click made by sox through its combs: the loop time, the
// decay per loop for the reverb time, the stereo spread, and the refusal of
// frequencies that give no loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Multicomb : public SoxInputTest {
protected:
    void prepare() override { open(dir.wave("click.wav", click(4410, 10000))); }
};

TEST_F(Multicomb, EqualFrequenciesRingAsOneCombSpreadEvenly) {
    const Stereo s = playStereo("MULTICOMB(0, 0, 0.1, 1, 220, 220, 1)", 100);
    ASSERT_GE(s.left.size(), 512u + 48000);
    // The pans 0, 1/3, 2/3, 1 add to the same on both sides.
    for (size_t n = 512; n < 512 + 48000; ++n) ASSERT_EQ(s.left[n], s.right[n]) << n;
    // Pulses: the frames where the output is not 0.
    std::vector<size_t> at;
    std::vector<double> level;
    for (size_t n = 512; n < 512 + 48000; ++n)
        if (std::fabs(s.left[n]) > 0.5 && (at.empty() || n - at.back() > 100)) {
            at.push_back(n);
            level.push_back(s.left[n]);
        }
    ASSERT_GT(at.size(), 200u);
    const double perLoop = std::pow(0.001, 1.0 / 220);  // 0.969089
    for (size_t i = 1; i < 20; ++i) {
        EXPECT_GE(at[i] - at[i - 1], 200u) << i;
        EXPECT_LE(at[i] - at[i - 1], 201u) << i;
        EXPECT_NEAR(perLoop, level[i] / level[i - 1], 0.002) << i;
    }
    // 60 dB down after about a second (220 loops).
    EXPECT_NEAR(0.001, level[220] / level[0], 0.0002);
}

TEST_F(Multicomb, FrequenciesWithoutALoopAreRefused) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"MULTICOMB(0, 0, 0.1, 1, 0, 0, 1)", "Comb frequencies must be greater than 0 Hz."},
        {"MULTICOMB(0, 0, 0.1, 1, -100, -50, 1)", "Comb frequencies must be greater than 0 Hz."},
        {"MULTICOMB(0, 0, 0.1, 1, 220, 220, 1, 1)", "You asked for channel 1 of a 1-channel file."},
        {"MULTICOMB(0, 0, 0.1, 1, 220, 220, 1, -1)", "You asked for channel -1 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
    ASSERT_EQ(0, parse("bus_config(\"MULTICOMB\", \"in 0\", \"out 0\")"));
    reset_print();
    parse("MULTICOMB(0, 0, 0.1, 1, 220, 220, 1)");
    EXPECT_TRUE(said("Output must be stereo.")) << allMessages();
}

}  // namespace
