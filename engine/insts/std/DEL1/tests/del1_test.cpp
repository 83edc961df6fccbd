// DEL1 on a click written by sox: the dry click on channel 0, the delayed
// one on channel 1, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "instrument_fixture.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

class Del1 : public SoxInputTest {
protected:
    void prepare() override { open(dir.wave("click.wav", click(44100, 16000))); }
    void TearDown() override { bus_config_reset_for_tests(); }
};

TEST_F(Del1, ClickComesBackOnChannelOneAfterTheDelay) {
    ASSERT_EQ(0, parse("bus_config(\"DEL1\", \"in 0\", \"out 0-1\")"));
    // Dry at 0.5, delayed at level 0.25 (p3 does not reach the delayed side).
    const Stereo s = playStereo("DEL1(0, 0, 0.1, 0.5, 0.25, 0.25)", 30);
    const std::vector<int> dry = framesAbove(s.left), wet = framesAbove(s.right);
    ASSERT_EQ(1u, dry.size());
    ASSERT_EQ(1u, wet.size());
    EXPECT_EQ(512, dry[0]);
    EXPECT_EQ(8000, s.left[dry[0]]);
    EXPECT_NEAR(11025, wet[0] - dry[0], 1);
    EXPECT_EQ(4000, s.right[wet[0]]);
    // Level 0: channel 1 silent.
    const Stereo t = playStereo("DEL1(0, 0, 0.1, 0.5, 0.25, 0)", 30);
    EXPECT_TRUE(framesAbove(t.right).empty());
}

TEST_F(Del1, TheDelayedSideFallsOneFrameShortOfTheDelay) {
    // As in DELAY, the interpolating line read at a whole delay takes the
    // sample one step newer: the click reaches the right channel delay x
    // rate - 1 frames after the left.
    const struct {
        int rate;
        double delay;
        int frames;
    } cases[] = {{44100, 0.1, 4409}, {44100, 0.25, 11024}, {48000, 0.1, 4799}};
    for (const auto &c : cases) {
        ASSERT_EQ(0, maxmsp_rtsetparams(c.rate, 2, 512, nullptr, nullptr));
        flush_sched();
        ASSERT_EQ(0, parse("bus_config(\"DEL1\", \"in 0\", \"out 0-1\")"));
        open(dir.wave("click.wav", click(static_cast<std::size_t>(c.rate) / 50, 16000), 1, c.rate));
        char note[96];
        std::snprintf(note, sizeof note, "DEL1(0, 0, 0.01, 1, %g, 1, 0, %g)", c.delay, 2 * c.delay);
        const Stereo s = render(note, 2 + static_cast<int>(1.2 * c.delay * c.rate / 512));
        const std::vector<int> dry = framesAbove(s.left, 1000.0), wet = framesAbove(s.right, 1000.0);
        ASSERT_EQ(1u, dry.size()) << note << " at " << c.rate;
        ASSERT_EQ(1u, wet.size()) << note << " at " << c.rate;
        EXPECT_EQ(kFirst, dry[0]);
        EXPECT_EQ(c.frames, wet[0] - dry[0]) << note << " at " << c.rate;
    }
    ASSERT_EQ(0, maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr));
}

TEST_F(Del1, RefusesMonoOutputAndDelaysThatLeaveNoLine) {
    ASSERT_EQ(0, parse("bus_config(\"DEL1\", \"in 0\", \"out 0-1\")"));
    struct Case {
        const char *note;
        const char *message;
    } cases[] = {
        {"DEL1(0, 0, 0.1, 1, 0, 1)", "Illegal delay time (0)."},
        {"DEL1(0, 0, 0.1, 1, -0.5, 1, 0, 0.1)", "Illegal delay time (-0.5)."},
        // Under half a sample: the line would round to nothing.
        {"DEL1(0, 0, 0.1, 1, 0.00001, 1)", "Illegal delay time (1e-05)."},
        {"DEL1(0, 0, 0.1, 1, 0.1, 1, 2)", "You asked for channel 2 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.note);
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
    reset_print();
    parse("DEL1(0, 0, 0.1, 1, 0.00002, 1)");  // 0.88 samples rounds to one
    EXPECT_FALSE(said("Illegal delay time"));
    bus_config_reset_for_tests();
    ASSERT_EQ(0, parse("bus_config(\"DEL1\", \"in 0\", \"out 0\")"));
    reset_print();
    parse("DEL1(0, 0, 0.1, 1, 0.1, 1)");
    EXPECT_TRUE(said("Output must be stereo.")) << allMessages();
}

}  // namespace
