// DELAY on a click written by sox: echo spacing and feedback, and the
// amplitude's course over the input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "Instrument.h"
#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Delay : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_EQ(0, parse("bus_config(\"DELAY\", \"in 0\", \"out 0-1\")"));
        open(dir.wave("click.wav", click(44100, 16000)));
    }
};

TEST_F(Delay, EchoesFollowTheDelayAndHalveWithFeedbackOneHalf) {
    // 0.1 s: 4,410 frames; y = input + 0.5 x delayed, written and heard.
    const Stereo s = playStereo("DELAY(0, 0, 0.1, 1, 0.1, 0.5, 0.5, 0, 1)", 80);
    const std::vector<int> at = framesAbove(s.left);
    ASSERT_GE(at.size(), 6u);
    EXPECT_EQ(512, at[0]);
    EXPECT_EQ(16000, s.left[at[0]]);
    for (size_t k = 1; k < 6; ++k) {
        EXPECT_NEAR(4410, at[k] - at[k - 1], 1) << k;
        EXPECT_NEAR(0.5, s.left[at[k]] / s.left[at[k - 1]], 1e-3) << k;
    }
}

TEST_F(Delay, EchoesFallOneFrameShortOfTheDelay) {
    // The interpolating line read at a whole delay takes the sample one step
    // newer, so a click through feedback 0.5 comes back every delay x rate
    // - 1 frames: counted from the click to its first echo and on to the
    // second, at two rates.
    const struct {
        int rate;
        double delay;
        int frames;
    } cases[] = {
        {44100, 0.01, 440}, {44100, 0.1, 4409}, {44100, 0.5, 22049}, {44100, 1, 44099}, {48000, 0.1, 4799},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, maxmsp_rtsetparams(c.rate, 2, 512, nullptr, nullptr));
        flush_sched();
        open(dir.wave("click.wav", click(static_cast<std::size_t>(c.rate) / 50, 16000), 1, c.rate));
        char note[96];
        std::snprintf(note, sizeof note, "DELAY(0, 0, 0.01, 1, %g, 0.5, %g, 0, 1)", c.delay, 2.5 * c.delay);
        const Stereo s = render(note, 2 + static_cast<int>(2.2 * c.delay * c.rate / 512));
        const std::vector<int> at = framesAbove(s.left, 1000.0);
        ASSERT_EQ(3u, at.size()) << note << " at " << c.rate;
        EXPECT_EQ(kFirst, at[0]);
        EXPECT_EQ(c.frames, at[1] - at[0]) << note << " at " << c.rate;
        EXPECT_EQ(c.frames, at[2] - at[1]) << note << " at " << c.rate;
    }
    ASSERT_EQ(0, maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr));
}

TEST_F(Delay, FeedbackZeroGivesNoEchoAndOneKeepsTheLevel) {
    const Stereo none = playStereo("DELAY(0, 0, 0.1, 1, 0.1, 0, 0.5, 0, 1)", 80);
    EXPECT_EQ(1u, framesAbove(none.left).size());
    const Stereo full = playStereo("DELAY(0, 0, 0.1, 1, 0.1, 1, 0.5, 0, 1)", 80);
    const std::vector<int> at = framesAbove(full.left);
    ASSERT_GE(at.size(), 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(16000, full.left[at[k]]) << k;
}

TEST_F(Delay, ShortDelayGrowsItsLineAndBadDelaysAreRefusedOrKept) {
    // 1 ms gets a 100-sample line, and a delay that rises to 0.05 s
    // mid-note a line for that from the start.
    ASSERT_EQ(0, parse("d = maketable(\"literal\", \"nonorm\", \"nointerp\", 2, 0.001, 0.05)"));
    const Stereo s = playStereo("DELAY(0, 0, 0.02, 1, d, 1, 0.2, 0, 1)", 30);
    const std::vector<int> at = framesAbove(s.left);
    ASSERT_GE(at.size(), 3u);
    EXPECT_NEAR(44, at[1] - at[0], 1);
    // A delay that turns 0 mid-note keeps the last one.
    ASSERT_EQ(0, parse("z = maketable(\"literal\", \"nonorm\", \"nointerp\", 2, 0.1, 0)"));
    const Stereo t = playStereo("DELAY(0, 0, 0.1, 1, z, 1, 0.5, 0, 1)", 80);
    const std::vector<int> zt = framesAbove(t.left);
    ASSERT_GE(zt.size(), 6u);
    for (size_t k = 1; k < 6; ++k) EXPECT_NEAR(4410, zt[k] - zt[k - 1], 1) << k;
    reset_print();
    parse("DELAY(0, 0, 0.1, 1, 0, 1, 0.5)");
    EXPECT_TRUE(said("Invalid delay time (0)")) << allMessages();
}

TEST_F(Delay, ADelayThatJumpsLongerReadsTheWholePast) {
    // A click circulates at 0.07 s (3,087 frames) with feedback 1, so
    // y(t) = x(t) + y(t - d(t)); at a third of the 3 s note (frame 44,100,
    // between the clicks at 43,218 and 46,305) the delay becomes 1.6 s
    // (70,560 frames). From then on y(t) = y(t - 70,560): the fifteen clicks
    // made before the jump come back, 70,560 frames after each, and nothing
    // else sounds.
    ASSERT_EQ(0, parse("d = maketable(\"literal\", \"nonorm\", \"nointerp\", 4, 0.07, 1.6, 1.6, 1.6)"));
    const Stereo s = playStereo("DELAY(0, 0, 0.1, 1, d, 1, 2.9, 0, 1)", 262);
    const int start = 512, jump = 44100;
    std::vector<int> after;
    for (int f : framesAbove(s.left, 100.0))
        if (f > start + jump) after.push_back(f);
    ASSERT_EQ(15u, after.size());
    EXPECT_NEAR(start + 70560, after[0], 1);
    for (int k = 0; k < 15; ++k) {
        if (k > 0) {
            EXPECT_NEAR(3087, after[k] - after[k - 1], 1) << k;
        }
        EXPECT_NEAR(16000, s.left[after[k]], 1) << k;
    }
}

// At 768 kHz a delay of 50 s is a line of 38,400,000 samples: the echo
// comes back one frame short of them, and the note holds the line's bytes
// (4 a sample, and the two samples beyond the delay). 500 s there, a line
// of 1,536,000,008 bytes, passes the budget of 1 GB and is refused.
TEST_F(Delay, LongDelaysPlayAtTheHighestRate) {
    constexpr int kRate = 768000, kBlock = 512;
    ASSERT_EQ(0, maxmsp_rtsetparams(kRate, 2, kBlock, nullptr, nullptr));
    flush_sched();
    open(dir.wave("click.wav", click(kRate / 50, 16000), 1, kRate));
    const long long before = Instrument::heldBytesTotal();
    ASSERT_EQ(0, parse("DELAY(0, 0, 0.01, 1, 50, 0.5, 51, 0, 1)"));
    EXPECT_FALSE(said("FATAL")) << allMessages();
    EXPECT_EQ(Instrument::heldBytesTotal() - before, (50LL * kRate + 2) * 4);
    std::vector<long> at;
    std::vector<short> block(2 * kBlock);
    for (long b = 0; b < 51L * kRate / kBlock; ++b) {
        pullTraverse(nullptr, block.data());
        for (int f = 0; f < kBlock; ++f)
            if (std::abs(block[2 * f]) > 1000) at.push_back(b * kBlock + f);
    }
    ASSERT_EQ(2u, at.size());
    EXPECT_EQ(50L * kRate - 1, at[1] - at[0]);

    flush_sched();
    reset_print();
    parse("DELAY(0, 0, 0.01, 1, 500, 0.5, 1, 0, 1)");
    EXPECT_TRUE(said("the note needs 1536000008 bytes")) << allMessages();
    ASSERT_EQ(0, maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr));
}

TEST_F(Delay, AmplitudeRampRunsItsCourseOverTheInputPortion) {
    // A constant 10,000 input for 0.2 s through a ramp 0 -> 1: the ramp
    // spans the input, not the whole note with its 0.3 s ring-down.
    std::vector<int16_t> dc(44100, 10000);
    const std::string p = dir.wave("dc.wav", dc);
    ASSERT_EQ(0, parse(("rtinput(\"" + p + "\")").c_str()));
    const Stereo s =
        playStereo("DELAY(0, 0, 0.2, maketable(\"line\", 1000, 0,0, 1,1), 0.01, 0, 0.3, 0, 1)", 60);
    const int start = 512, inputFrames = 8820;
    EXPECT_NEAR(0.0, s.left[start + 10], 100.0);
    EXPECT_NEAR(5000.0, s.left[start + inputFrames / 2], 150.0);
    EXPECT_NEAR(10000.0, s.left[start + inputFrames - 50], 150.0);
}

}  // namespace
