// COMBIT on a click written by sox: the comb's echo spacing and decay, and
// its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Combit : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_EQ(0, parse("bus_config(\"COMBIT\", \"in 0\", \"out 0-1\")"));
        open(dir.wave("click.wav", click(44100, 16000)));
    }
};

TEST_F(Combit, EchoesAHundredFramesApartLosingSixtyDecibelsInTheReverbTime) {
    // 441 Hz at 44.1 kHz: a 100-sample loop; 1 s to fall 60 dB, so each
    // pass keeps 10^(-3/441) = 0.984458 of the last.
    const Stereo s = playStereo("COMBIT(0, 0, 0.1, 1, 441, 1, 0, 1, 0.5)", 40);
    const std::vector<int> at = framesAbove(s.left, 50.0);
    ASSERT_GT(at.size(), 100u);
    // Checked against the click's level times 0.984458^k: the 16-bit
    // output's steps are too coarse for echo-to-echo ratios.
    for (size_t k = 0; k < 100; ++k) {
        if (k > 0) {
            EXPECT_EQ(100, at[k] - at[k - 1]) << k;
        }
        EXPECT_NEAR(16000.0 * std::pow(0.984458, k), s.left[at[k]], 2.0) << k;
    }
    // pan 1: nothing on channel 1.
    EXPECT_TRUE(framesAbove(s.right, 0.0).empty());
}

TEST_F(Combit, NonPositiveFrequencyOrReverbTimeMidNoteKeepsTheComb) {
    // Both fields drop to 0 half way through the input; the comb rings on
    // as it was tuned.
    ASSERT_EQ(0, parse("f = maketable(\"literal\", \"nonorm\", \"nointerp\", 2, 441, 0) "
                       "r = maketable(\"literal\", \"nonorm\", \"nointerp\", 2, 1, 0)"));
    const Stereo s = playStereo("COMBIT(0, 0, 0.2, 1, f, r, 0, 1, 0.2)", 40);
    const std::vector<int> at = framesAbove(s.left, 50.0);
    ASSERT_GT(at.size(), 150u);
    for (size_t k = 0; k < 150; ++k) {
        if (k > 0) {
            EXPECT_EQ(100, at[k] - at[k - 1]) << k;
        }
        EXPECT_NEAR(16000.0 * std::pow(0.984458, k), s.left[at[k]], 2.0) << k;
    }
}

TEST_F(Combit, RefusesWhatCannotMakeAComb) {
    struct Case {
        const char *note;
        const char *message;
    } cases[] = {
        {"COMBIT(0, 0, 0.1, 1, 0, 1)", "Invalid frequency value!"},
        {"COMBIT(0, 0, 0.1, 1, -441, 1)", "Invalid frequency value!"},
        {"COMBIT(0, 0, 0.1, 1, 441, 0)", "Invalid reverb time!"},
        {"COMBIT(0, 0, 0.1, 1, 441, -1, 0, 0, 0.1)", "Invalid reverb time!"},
        {"COMBIT(0, 0, 0.1, 1, 441, 1, 1)", "You asked for channel 1 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.note);
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
}

TEST_F(Combit, SevenFieldsPanToChannelOneAndRingForTheReverbTime) {
    // No pan given: 0, everything on channel 1; the note lasts p2 + p5.
    const Stereo s = playStereo("COMBIT(0, 0, 0.1, 1, 441, 0.5, 0)", 120);
    ASSERT_GT(s.right.size(), 512u + 26460u);
    EXPECT_TRUE(framesAbove(s.left, 0.0).empty());
    const std::vector<int> at = framesAbove(s.right, 0.0);
    ASSERT_FALSE(at.empty());
    EXPECT_LT(at.back(), 512 + static_cast<int>(0.6 * 44100) + 1);
    EXPECT_GT(at.back(), 512 + static_cast<int>(0.5 * 44100));
}

}  // namespace
